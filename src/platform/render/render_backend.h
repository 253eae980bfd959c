#pragma once
// What the render system asks of a drawing back end. The GL back end lives in its own
// library; with none (no GL on the machine) the system draws nothing and says so once.
#include <cstdint>
#include <string>
#include <vector>

namespace vigil {

class Scene;

struct RenderStats {
  int drawCalls = 0;
  std::int64_t triangles = 0;
  int visibleRenderers = 0;  // after culling, all cameras
  int culledRenderers = 0;
};

struct RenderSettings {
  int quality = 2;  // 0..2
  int width = 1280;
  int height = 720;
};

// RGBA 8 bits per channel, rows top-down (as a PNG stores them).
struct FramePixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // Pixel (x, y) with y from the top; out of range reads as zero.
  std::uint32_t At(int x, int y) const;
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // A short description for the log ("OpenGL 4.5 (Core Profile) Mesa ..., llvmpipe").
  virtual std::string Describe() const = 0;
  // Draws the scene's cameras and canvases into the back end's picture.
  virtual void Render(const Scene& scene, const RenderSettings& settings, RenderStats& stats) = 0;
  // The last frame drawn. False when there is none.
  virtual bool ReadPicture(FramePixels& out) = 0;
  // Shows the last frame (windowed back ends swap buffers; offscreen ones do nothing).
  virtual void Present() {}
  // Waits until the last frame is really drawn (benchmarks; the GPU may run behind).
  virtual void Finish() {}
};

}  // namespace vigil
