#pragma once
// GLSL for the GL back end (version 330 core).

namespace vigil::gl::shaders {

inline constexpr const char* kMeshVertex = R"(#version 330 core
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
out vec3 vWorld;
out vec2 vUv;
out vec4 vLight;
out vec3 vFacade;
flat out vec3 vLocalNormal;
flat out vec4 vColor;
flat out vec3 vEmissive;
flat out vec4 vWindows;
flat out vec4 vWindowColor;
flat out vec3 vSize;
flat out float vSeed;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vUv = aUv;
  vLight = uLightViewProj * w;
  vSize = vec3(length(iM0.xyz), length(iM1.xyz), length(iM2.xyz));
  vFacade = aPos * vSize;
  vLocalNormal = aNormal;
  vSeed = fract(sin(dot(iM3.xyz, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
  float shade = 1.0 + (vSeed - 0.5) * 2.0 * iWindows.w;
  vec3 tint = vec3(1.0 + (fract(vSeed * 7.31) - 0.5) * iWindows.w, 1.0, 1.0 + (fract(vSeed * 3.17) - 0.5) * iWindows.w);
  vColor = vec4(clamp(iColor.rgb * shade * tint, 0.0, 1.0), iColor.a);
  vEmissive = iEmissive.rgb;
  vWindows = iWindows;
  vWindowColor = iWindowColor;
  gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kMeshFragment = R"(#version 330 core
in vec3 vWorld;
in vec2 vUv;
in vec4 vLight;
in vec3 vFacade;
flat in vec3 vLocalNormal;
flat in vec4 vColor;
flat in vec3 vEmissive;
flat in vec4 vWindows;
flat in vec4 vWindowColor;
flat in vec3 vSize;
flat in float vSeed;
uniform vec3 uCameraPos;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform sampler2DShadow uShadowMap;
uniform int uShadowTaps;
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform int uPointCount;
uniform vec4 uPointPos[8];
uniform vec4 uPointColor[8];
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform sampler2D uTexture;
out vec4 fragColor;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7)) + vSeed * 91.7) * 43758.5453); }

float sunVisibility(vec3 n) {
  if (uShadowTaps == 0) return 1.0;
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float bias = uShadowTexel * 1.5 + 0.0015 * (1.0 - max(dot(n, -uSunDir), 0.0));
  p.z -= bias;
  if (uShadowTaps == 1) return texture(uShadowMap, p);
  float sum = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) sum += texture(uShadowMap, p + vec3(float(x), float(y), 0.0) * uShadowTexel);
  return sum / 9.0;
}

void main() {
  // Flat shading: the face normal from the screen-space slope of the position.
  vec3 n = normalize(cross(dFdy(vWorld), dFdx(vWorld)));
  vec3 toEye = uCameraPos - vWorld;
  if (dot(n, toEye) < 0.0) n = -n;
  vec4 base = vColor;
  if (vWindowColor.w > 0.5) base *= texture(uTexture, vUv);
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  float ndl = max(dot(n, -uSunDir), 0.0);
  float vis = mix(1.0, sunVisibility(n), uShadowStrength);
  vec3 light = ambient + uSunColor * ndl * vis;
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i].xyz - vWorld;
    float dist = length(d);
    float fall = clamp(1.0 - dist / uPointPos[i].w, 0.0, 1.0);
    light += uPointColor[i].rgb * fall * fall * max(dot(n, d / max(dist, 1e-4)), 0.0);
  }
  vec3 color = base.rgb * light + vEmissive;
  // Windows on the walls: a grid of panes, some lit from inside.
  if (vWindows.x > 0.0 && abs(vLocalNormal.y) < 0.5) {
    float across = abs(vLocalNormal.x) > 0.5 ? vFacade.z : vFacade.x;
    vec2 g = vec2((across + 1000.0) * vWindows.x, (vFacade.y + vSize.y * 0.5) * vWindows.y);
    vec2 cell = floor(g);
    vec2 f = fract(g);
    bool pane = f.x > 0.22 && f.x < 0.78 && f.y > 0.28 && f.y < 0.8 && vFacade.y + vSize.y * 0.5 > 1.0 &&
                vFacade.y < vSize.y * 0.5 - 0.6;
    if (pane) {
      float lit = step(hash(cell + vLocalNormal.xz * 17.0), vWindows.z);
      vec3 glass = base.rgb * 0.35 + vec3(0.06, 0.08, 0.12) * light;
      color = mix(glass, vWindowColor.rgb * 1.1, lit);
    }
  }
  float dist = length(toEye);
  float fog = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
  fragColor = vec4(mix(color, uFogColor, fog), base.a);
}
)";

inline constexpr const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

inline constexpr const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

inline constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPos);
  vec3 c;
  if (dir.y >= 0.0) c = mix(uHorizon, uZenith, pow(dir.y, 0.55));
  else c = mix(uHorizon, uGround, clamp(-dir.y * 6.0, 0.0, 1.0));
  float sun = max(dot(dir, -uSunDir), 0.0);
  c += uSunColor * (pow(sun, 600.0) * 1.5 + pow(sun, 12.0) * 0.12);
  fragColor = vec4(c, 1.0);
}
)";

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

inline constexpr const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTexture, vUv); }
)";

}  // namespace vigil::gl::shaders
