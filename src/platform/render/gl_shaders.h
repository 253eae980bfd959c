#pragma once
// GLSL for the GL back end (version 330 core).

namespace vigil::gl::shaders {

// Variants by #define: WINDOWS (lit window grid on walls), TEXTURED, SHADOW_TAPS (0, 1 or 4), FOG.
// Light is worked out per vertex and held flat across each face: the low-poly look, and
// far cheaper per pixel on a software rasteriser than per-pixel normals. Untextured faces get
// their colours multiplied out per vertex, so a pixel only adds the sun and the fog.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmissive;
layout(location = 9) in vec4 iWindows;
layout(location = 10) in vec4 iWindowColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform int uPointCount;
uniform vec4 uPointPos[8];
uniform vec4 uPointColor[8];
uniform vec3 uCameraPos;
uniform vec3 uCameraForward;
uniform vec2 uFog;
#if FOG
// Fog by depth along the view: linear in the world, so one number per vertex is exact
// across any triangle, and it thickens toward the far plane evenly.
out float vFog;
#endif
#if TEXTURED
out vec2 vUv;
flat out vec4 vBase;  // base colour after the per-object drift
flat out vec3 vShade;  // ambient and point lights
flat out vec3 vSun;    // what the sun adds where it is not shadowed
flat out vec3 vEmissive;
#else
flat out vec4 vLit;     // rgb: base * (ambient and point lights) + emissive, a: alpha
flat out vec3 vSunLit;  // base * what the sun adds where it is not shadowed
#endif
#if SHADOW_TAPS > 0
out vec3 vLight;  // shadow-map coordinates, bias taken off; the sun's view has no perspective
#endif
#if WINDOWS
// Window grid cells across and up the wall: linear on a face, so exact per vertex.
out vec2 vGrid;
flat out vec4 vPanes;  // x, y: the rows that have panes (in grid units), z: lit share, w: seed
flat out vec3 vWindowColor;
flat out vec3 vGlass;     // glass under ambient light (plus its own tint when untextured)
flat out vec3 vGlassSun;  // what the sun adds to the glass
#endif
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
#if FOG
  vFog = (dot(w.xyz - uCameraPos, uCameraForward) - uFog.x) / max(uFog.y - uFog.x, 1e-3);
#endif
  vec3 size = vec3(length(iM0.xyz), length(iM1.xyz), length(iM2.xyz));
  vec3 n = normalize(mat3(m) * (aNormal / max(size * size, vec3(1e-8))));
  float seed = fract(dot(fract(iM3.xyz * vec3(0.1031, 0.1030, 0.0973)), vec3(17.13, 31.7, 11.3)));
  float shade = 1.0 + (seed - 0.5) * 2.0 * iWindows.w;
  vec3 tint = vec3(1.0 + (fract(seed * 7.31) - 0.5) * iWindows.w, 1.0, 1.0 + (fract(seed * 3.17) - 0.5) * iWindows.w);
  vec4 base = vec4(clamp(iColor.rgb * shade * tint, 0.0, 1.0), iColor.a);
  vec3 light = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i].xyz - w.xyz;
    float dist = length(d);
    float fall = clamp(1.0 - dist / uPointPos[i].w, 0.0, 1.0);
    light += uPointColor[i].rgb * fall * fall * max(dot(n, d / max(dist, 1e-4)), 0.0);
  }
  float ndl = max(dot(n, -uSunDir), 0.0);
  vec3 sun = uSunColor * ndl;
#if TEXTURED
  vUv = aUv;
  vBase = base;
  vShade = light;
  vSun = sun;
  vEmissive = iEmissive.rgb;
#else
  vLit = vec4(base.rgb * light + iEmissive.rgb, base.a);
  vSunLit = base.rgb * sun;
#endif
#if SHADOW_TAPS > 0
  vLight = (uLightViewProj * w).xyz * 0.5 + 0.5;
  vLight.z -= 0.0015 + 0.004 * (1.0 - ndl);
#endif
#if WINDOWS
  vec3 facade = aPos * size;
  float across = abs(aNormal.x) > 0.5 ? facade.z : facade.x;
  float up = facade.y + size.y * 0.5;
  // Roofs and floors get no rows at all.
  bool wall = abs(aNormal.y) < 0.5;
  vGrid = vec2((across + 1000.0) * iWindows.x, up * iWindows.y);
  vPanes = vec4(wall ? iWindows.y : 1e9, (size.y - 0.6) * iWindows.y, iWindows.z, seed);
  vWindowColor = iWindowColor.rgb * 1.1;
  vec3 glassTint = vec3(0.06, 0.08, 0.12);
  vGlass = glassTint * light;
  vGlassSun = glassTint * sun;
#if !TEXTURED
  vGlass += base.rgb * 0.35;
#endif
#endif
  gl_Position = uViewProj * w;
}
)";

// Needs the same four switches as the vertex stage, or the inputs no longer match its outputs.
// Four taps sit one uShadowTexel away on each diagonal: results of 1, 1, 0 and 0 average to 0.5,
// and a strength of 0.8 makes vis 0.6. A pane fills 0.22 to 0.78 of its cell across and 0.28 to
// 0.8 up. On a 10 m wall with 0.3 rows per metre, vPanes limits them to grid heights 0.3 to 2.82;
// a roof's lower limit of 1e9 lets none through. A lit pane replaces the shaded colour, so shadows
// don't darken it, and fog comes last to cover panes too.
inline constexpr const char* kMeshFragment = R"(
#if FOG
in float vFog;
#endif
#if TEXTURED
in vec2 vUv;
uniform sampler2D uTexture;
flat in vec4 vBase;
flat in vec3 vShade;
flat in vec3 vSun;
flat in vec3 vEmissive;
#else
flat in vec4 vLit;
flat in vec3 vSunLit;
#endif
#if SHADOW_TAPS > 0
in vec3 vLight;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform float uShadowStrength;
#endif
#if WINDOWS
in vec2 vGrid;
flat in vec4 vPanes;
flat in vec3 vWindowColor;
flat in vec3 vGlass;
flat in vec3 vGlassSun;
#endif
uniform vec3 uFogColor;
out vec4 fragColor;

void main() {
#if TEXTURED
  vec4 base = vBase * texture(uTexture, vUv);
  vec3 lit = base.rgb * vShade + vEmissive;
  vec3 sunLit = base.rgb * vSun;
  float alpha = base.a;
#else
  vec3 lit = vLit.rgb;
  vec3 sunLit = vSunLit;
  float alpha = vLit.a;
#endif
  float vis = 1.0;
#if SHADOW_TAPS > 0
  vec3 p = vLight;
  // Only where the sun reaches the face and inside the shadow box (outside it everything is
  // sunlit): the lookups are the dearest part of a pixel, and faces turned away skip them.
  if (sunLit.r + sunLit.g + sunLit.b > 0.0 && all(greaterThanEqual(p, vec3(0.0))) && all(lessThanEqual(p, vec3(1.0)))) {
#if SHADOW_TAPS == 1
    float s = texture(uShadowMap, p);
#else
    vec2 o = vec2(uShadowTexel, -uShadowTexel);
    float s = (texture(uShadowMap, p + o.xxy * vec3(1.0, 1.0, 0.0)) + texture(uShadowMap, p + o.xyy * vec3(1.0, 1.0, 0.0)) +
               texture(uShadowMap, p + o.yxy * vec3(1.0, 1.0, 0.0)) + texture(uShadowMap, p + o.yyy * vec3(1.0, 1.0, 0.0))) *
              0.25;
#endif
    vis = mix(1.0, s, uShadowStrength);
  }
#endif
  vec3 color = lit + sunLit * vis;
#if WINDOWS
  // A grid of panes on the walls, some lit from inside. The pane test comes first, so the
  // wall between panes skips the rest.
  vec2 cell = floor(vGrid);
  vec2 f = vGrid - cell;
  if (f.x >= 0.22 && f.x <= 0.78 && f.y >= 0.28 && f.y <= 0.8 && vGrid.y >= vPanes.x && vGrid.y <= vPanes.y) {
    vec3 h3 = fract(vec3(cell.xyx + vPanes.w * 37.0) * vec3(0.1031, 0.1030, 0.0973));
    h3 += dot(h3, h3.yzx + 33.33);
    vec3 glass = vGlass + vGlassSun * vis;
#if TEXTURED
    glass += base.rgb * 0.35;
#endif
    color = fract((h3.x + h3.y) * h3.z) <= vPanes.z ? vWindowColor : glass;
  }
#endif
#if FOG
  color = mix(color, uFogColor, clamp(vFog, 0.0, 1.0));
#endif
  fragColor = vec4(color, alpha);
}
)";

// Reads the position and model matrix from the same locations as the mesh vertex stage, so the
// same vertex layout serves both. uLightViewProj must be the matrix the mesh stage is given, or
// shadows shift off their casters. It must also stay free of perspective, because the mesh stage
// uses the product without dividing by w.
inline constexpr const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

// Has no colour output; the depth that rasterising writes is the whole result.
inline constexpr const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

// Builds one triangle from gl_VertexID alone, with no vertex attributes: ids 0, 1 and 2 give
// corners (-1,-1), (3,-1) and (-1,3), which cover the whole screen. Depth comes out as exactly 1,
// the far plane, so a GL_LESS test against a buffer cleared to 1 would reject every pixel.
inline constexpr const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInvViewProj;
out vec4 vFar;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  // The far point is linear in screen space, so it is worked out per corner, not per pixel.
  vFar = uInvViewProj * vec4(p, 1.0, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The divide by vFar.w stays per pixel, since only the undivided point is linear across the
// screen. Both gradients start from uHorizon at dir.y = 0, so they meet without a seam; the lower
// one reaches uGround at dir.y = -1/6, about 10 degrees down. uSunDir points the way the light
// travels, hence the minus. Five degrees from the sun, s^600 has dropped to about 0.10 while s^12
// is still about 0.96, which gives a small disc inside a wide glow.
inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec4 vFar;
uniform vec3 uCameraPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
  vec3 dir = normalize(vFar.xyz / vFar.w - uCameraPos);
  // Products rather than pow where the power is whole: a pow is a log and an exp per pixel.
  vec3 up = mix(uHorizon, uZenith, pow(max(dir.y, 0.0), 0.55));
  vec3 down = mix(uHorizon, uGround, clamp(-dir.y * 6.0, 0.0, 1.0));
  vec3 c = dir.y >= 0.0 ? up : down;
  float s = max(dot(dir, -uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s64 = s16 * s16 * s16 * s16;
  float s512 = s64 * s64 * s64 * s64 * s64 * s64 * s64 * s64;
  c += uSunColor * (s512 * s64 * s16 * s8 * 1.5 + s8 * s4 * 0.12);  // s^600 and s^12
  fragColor = vec4(c, 1.0);
}
)";

// Takes positions already in world space: there is no model matrix, and aPos goes on unchanged as
// the point that fog is measured from.
inline constexpr const char* kColorVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
out vec4 vColor;
out vec2 vUv;
out vec3 vWorld;
void main() {
  vColor = aColor;
  vUv = aUv;
  vWorld = aPos;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// One formula serves both shapes: a line's uv of (0, 0) has length 0 and keeps its full alpha,
// while a particle fades from length 0.6, is at half alpha at 0.8 and is gone by 1, which hides
// the corners of its quad. Fog here goes by straight distance from the camera, not by depth along
// the view as on meshes. It changes the colour only, never the alpha. The 1e-3 floor avoids a
// division by zero when the two fog distances are equal.
inline constexpr const char* kColorFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
in vec3 vWorld;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 fragColor;
void main() {
  float disc = 1.0 - smoothstep(0.6, 1.0, length(vUv));
  float dist = length(uCameraPos - vWorld);
  float fog = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
  fragColor = vec4(mix(vColor.rgb, uFogColor, fog), vColor.a * disc);
}
)";

// The world's picture filtered up to the screen's size: one triangle over the screen. At a
// whole ratio the texture is read nearest, so each world pixel covers n x n screen pixels
// exactly (a pixel centre's coordinate is a quarter texel or more from any texel's edge).
// A plain lookup of interpolated coordinates, written as it is, is the form Mesa's software
// rasteriser runs as a copy: an integer position per pixel (texelFetch) costs more than
// twice as much, and an integer divide in the shader several times that. Writing alpha as 1
// instead takes a fast path of llvmpipe (Mesa 22.3) that swaps red and blue on whole tiles of
// BGRA storage. The world's alpha is carried up unused: reading a picture back makes it
// opaque, and the window asks for no alpha.
inline constexpr const char* kUpscaleVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline constexpr const char* kUpscaleFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv); }
)";

// Maps pixels to clip space with no vertical flip, as both have their origin at the bottom left:
// on a 1920 x 1080 screen (0, 0) becomes (-1, -1) and (960, 540) becomes (0, 0). Everything lands
// at the same depth, so overlap depends on draw order.
inline constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The texture is always sampled, so a plain coloured shape needs a white one bound. For text to
// take the vertex colour, a glyph texture has to read as white with its coverage in alpha.
inline constexpr const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTexture, vUv); }
)";

// Plain colour where the interface has no picture (bars, frames, markers): the same result as
// the white texel, without a filtered lookup per pixel.
inline constexpr const char* kUiColorFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

}  // namespace vigil::gl::shaders
