#pragma once
// Rendering as an engine system: at the end of each frame it hands the scene to its back end
// and keeps the frame's counts. Screenshots asked for during a frame are taken from that
// frame's picture once it is drawn.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/event.h"
#include "platform/render/render_backend.h"

namespace vigil {

class RenderSystem final : public EngineSystem {
 public:
  // Without a back end (null) nothing is drawn; the first frame says so in the log (with
  // `whyNot` when given).
  explicit RenderSystem(Engine& engine, std::unique_ptr<RenderBackend> backend = nullptr, std::string whyNot = {});
  ~RenderSystem() override;

  bool CanDraw() const { return backend_ != nullptr; }
  RenderBackend* Backend() const { return backend_.get(); }

  // 0 no shadows, short draw distance, fewer particles; 1 in between; 2 shadows, full
  // distance, smoothed edges. Values outside 0..2 are clamped.
  void SetQualityLevel(int level);
  int QualityLevel() const { return settings_.quality; }
  // Share of particles emitted at the current quality.
  float ParticleScale() const;

  // The picture's size in pixels; sizes below 1 or above 8192 are refused.
  bool SetSize(int width, int height);
  int Width() const { return settings_.width; }
  int Height() const { return settings_.height; }

  // Headless runs draw only the frames a screenshot is asked for; windows draw every frame.
  void SetDrawEveryFrame(bool every) { drawEveryFrame_ = every; }
  bool DrawsEveryFrame() const { return drawEveryFrame_; }

  // Counts of the last frame drawn.
  const RenderStats& LastFrame() const { return stats_; }
  std::uint64_t FramesDrawn() const { return framesDrawn_; }

  // Asks for a PNG of this frame's picture, written after the frame is drawn. False (and an
  // error line) when nothing can be drawn.
  bool RequestScreenshot(std::string path);
  // Draws the scene now and writes the picture (used at the end of a run). False with a
  // logged reason on failure.
  bool TakeScreenshot(const std::string& path);
  // The reason the last screenshot failed, if it did; cleared by the next success.
  const std::optional<std::string>& ScreenshotError() const { return screenshotError_; }

  // Draws the scene into the picture now, outside the frame loop (tests, benchmarks).
  void RenderNow();
  bool ReadPicture(FramePixels& out) { return backend_ && backend_->ReadPicture(out); }

  void OnRender() override;

 private:
  bool WritePending();
  Engine& engine_;
  std::unique_ptr<RenderBackend> backend_;
  std::string whyNot_;
  RenderSettings settings_;
  RenderStats stats_;
  std::uint64_t framesDrawn_ = 0;
  std::vector<std::string> pending_;
  std::optional<std::string> screenshotError_;
  FramePixels scratch_;
  bool saidNothingDrawn_ = false;
  bool drawEveryFrame_ = true;
};

// Writes a picture as PNG. False with the reason in `error`.
bool WritePng(const FramePixels& picture, const std::string& path, std::string& error);

}  // namespace vigil
