// The texture cache: pictures from files by path, interface pictures by the texture that owns
// them, and the white texel that stands in for none.
#include <memory>
#include <string>

#include <stb/stb_image.h>

#include "platform/core/log.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"
#include "platform/ui/graphic.h"

namespace vigil {

void GlBackend::Impl::MakeWhiteTexture() {
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GLuint GlBackend::Impl::TextureForPath(const std::string& path) {
  if (auto it = pathTextures.find(path); it != pathTextures.end()) return it->second;
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load(1);
  unsigned char* pixels = nullptr;
  // Pictures beyond this are refused rather than decoded into a huge allocation.
  if (stbi_info(path.c_str(), &w, &h, &n) && w > 0 && h > 0 && w <= 8192 && h <= 8192)
    pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
  GLuint id = 0;
  if (!pixels) {
    Log::Error("Cannot load the texture '" + path + "'; drawing without it");
  } else {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    stbi_image_free(pixels);
  }
  pathTextures.emplace(path, id);
  return id;
}

GLuint GlBackend::Impl::TextureFor(const std::shared_ptr<const Texture>& texture) {
  if (!texture || texture->rgba.empty()) return whiteTexture;
  auto it = uiTextures.find(texture.get());
  if (it != uiTextures.end() && it->second.owner.lock() == texture) return it->second.id;
  if (texture->width < 1 || texture->height < 1 ||
      texture->rgba.size() != static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height) * 4)
    return whiteTexture;
  GLuint id = 0;
  if (it != uiTextures.end()) {
    id = it->second.id;  // the old picture at this address is gone; reuse its name
  } else {
    glGenTextures(1, &id);
  }
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Interface textures are stored bottom row first, as GL wants them.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texture->rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  uiTextures[texture.get()] = gl::UiTexture{texture, id};
  return id;
}

}  // namespace vigil
