// Writes the city at each quality level as PNG pictures: render_showcase DIR [WxH].
#include <cstdio>
#include <string>

#include "city_scene.h"
#include "platform/core/core.h"
#include "platform/render/gl_backend.h"
#include "platform/render/render_system.h"

int main(int argc, char** argv) {
  using namespace vigil;
  const std::string dir = argc > 1 ? argv[1] : ".";
  int w = 1280, h = 720;
  // Both numbers must be read: "640x360" passes, while "640" alone yields one and exits with 2.
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) return 2;
  Engine engine;
  engine.RegisterScene("City", [](Scene& s) { bench::BuildCity(s); });
  engine.LoadSceneImmediately("City");
  std::string error;
  auto backend = GlBackend::CreateOffscreen(error);
  if (!backend) {
    std::fprintf(stderr, "render_showcase: %s\n", error.c_str());
    return 1;
  }
  auto& render = engine.AddSystem<RenderSystem>(engine, std::move(backend));
  render.SetSize(w, h);
  // Game frames run only here, before the loop, so the walkers are not stepped between pictures
  // and quality is what changes from one to the next.
  engine.RunFrames(2);
  for (int q = 0; q <= 2; ++q) {
    render.SetQualityLevel(q);
    const std::string path = dir + "/city_quality_" + std::to_string(q) + ".png";
    // Stops at the first failure, leaving the higher levels unwritten.
    if (!render.TakeScreenshot(path)) return 1;
    std::printf("%s: %d draw calls, %lld triangles\n", path.c_str(), render.LastFrame().drawCalls,
                static_cast<long long>(render.LastFrame().triangles));
  }
  return 0;
}
