#include "platform/render/render_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <stb/stb_image_write.h>

#include "platform/core/log.h"

namespace vigil {

std::uint32_t FramePixels::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Four bytes a pixel, rows without padding: in a picture 4 wide, pixel (1, 2) starts at (2 * 4 +
  // 1) * 4 = 36.
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  // Packed with red in the top byte and alpha in the lowest, whatever the machine's byte order.
  return static_cast<std::uint32_t>(rgba[i]) << 24 | static_cast<std::uint32_t>(rgba[i + 1]) << 16 |
         static_cast<std::uint32_t>(rgba[i + 2]) << 8 | rgba[i + 3];
}

RenderSystem::RenderSystem(Engine& engine, std::unique_ptr<RenderBackend> backend, std::string whyNot)
    : engine_(engine), backend_(std::move(backend)), whyNot_(std::move(whyNot)) {}

RenderSystem::~RenderSystem() = default;

void RenderSystem::SetQualityLevel(int level) { settings_.quality = std::clamp(level, 0, 2); }

float RenderSystem::ParticleScale() const {
  static constexpr float kScale[3] = {0.35f, 0.7f, 1.0f};
  // Indexed without a check: the default of 2 and the clamp in SetQualityLevel keep it within the
  // table.
  return kScale[settings_.quality];
}

bool RenderSystem::SetSize(int width, int height) {
  // A refused size leaves the earlier one in force.
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
  settings_.width = width;
  settings_.height = height;
  return true;
}

bool RenderSystem::RequestScreenshot(std::string path) {
  if (!backend_) {
    screenshotError_ = "cannot take a screenshot to '" + path + "': nothing is drawn (no OpenGL on this machine)";
    Log::Error(*screenshotError_);
    return false;
  }
  pending_.push_back(std::move(path));
  return true;
}

void RenderSystem::RenderNow() {
  if (!backend_) return;
  // Zeroed first so the counts cover one frame and do not add up over the run.
  stats_ = RenderStats{};
  backend_->Render(engine_.GetScene(), settings_, stats_);
  ++framesDrawn_;
}

void RenderSystem::OnRender() {
  if (!backend_) {
    if (!saidNothingDrawn_)
      Log::Error(whyNot_.empty() ? "No OpenGL on this machine: nothing is drawn"
                                 : "No OpenGL on this machine: nothing is drawn (" + whyNot_ + ")");
    saidNothingDrawn_ = true;
    return;
  }
  if (!drawEveryFrame_ && pending_.empty()) return;
  RenderNow();
  // Read before showing: a window's picture may live in the surface that the swap hands over.
  if (!pending_.empty()) WritePending();
  backend_->Present();
}

bool RenderSystem::WritePending() {
  bool ok = true;
  // Read once, so every queued path gets the same picture. The caller must have a back end and
  // have drawn.
  if (!backend_->ReadPicture(scratch_)) {
    screenshotError_ = "cannot read the picture back for a screenshot";
    Log::Error(*screenshotError_);
    // The requests are dropped, not tried again next frame.
    pending_.clear();
    return false;
  }
  for (const std::string& path : pending_) {
    std::string error;
    if (WritePng(scratch_, path, error)) {
      Log::Message("Screenshot written to '" + path + "'");
      screenshotError_.reset();
    } else {
      screenshotError_ = error;
      Log::Error(error);
      // One bad path does not stop the others, but the result is still false.
      ok = false;
    }
  }
  pending_.clear();
  return ok;
}

bool RenderSystem::TakeScreenshot(const std::string& path) {
  // The path joins the queue, so requests made earlier in the frame are written here too and count
  // toward the result.
  if (!RequestScreenshot(path)) return false;
  RenderNow();
  return WritePending();
}

namespace {
// stb's write callback: context is the vector that WritePng passes in.
void AppendToVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

bool WritePng(const FramePixels& picture, const std::string& path, std::string& error) {
  if (picture.width < 1 || picture.height < 1 ||
      picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4) {
    error = "cannot write the screenshot '" + path + "': there is no picture";
    return false;
  }
  std::vector<std::uint8_t> png;
  if (!stbi_write_png_to_func(AppendToVector, &png, picture.width, picture.height, 4, picture.rgba.data(),
                              picture.width * 4)) {
    error = "cannot encode the screenshot '" + path + "'";
    return false;
  }
  // Written whole or not at all: a half PNG would pass for a picture.
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes what is still buffered, so a full disk may show up here; the check has to
    // come after it.
    if (out) out.close();
    if (!out) {
      error = "cannot write the screenshot '" + path + "': " + std::strerror(errno);
      std::remove(temp.c_str());
      return false;
    }
  }
  // The stream's block has ended, so the file is closed before it is renamed. The temporary name
  // sits beside the target, which keeps the rename within one directory.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write the screenshot '" + path + "': " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vigil
