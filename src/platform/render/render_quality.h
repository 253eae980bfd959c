#pragma once
// What each graphics quality level draws: how far, which shadows, how smooth the edges. The
// back end reads this table and nothing else, so the settings screen's three levels are
// exactly these rows.
namespace vigil {

inline constexpr int kQualityLevels = 3;

struct QualitySettings {
  float drawDistance;    // metres; the far plane and the fog come in with it
  float shadowDistance;  // metres of view that receive sun shadows; 0: none
  int shadowMapSize;     // texels a side
  int shadowTaps;        // filtered shadow-map lookups per pixel: 1 hard, 4 a soft tent
  bool shadowFiltered;   // compares blend four texels (dearer on a software rasteriser)
  int msaaSamples;       // 0: no multisampling
  // The world is drawn at this share of the picture's width and height and filtered up;
  // the interface is always drawn at the picture's own size.
  float renderScale;
};

// The row of `quality`, clamped to the levels there are.
const QualitySettings& QualitySettingsFor(int quality);

}  // namespace vigil
