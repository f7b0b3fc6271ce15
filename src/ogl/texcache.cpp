// The texture cache: DDS files through the texture library, published as TEXTURE slots.
#include "ogl/texcache.h"

#include <GL/glew.h>

#include <cstring>
#include <map>
#include <string>

#include "ogl/pi.h"
#include "ogl/texture2d.h"

namespace {

std::map<std::string, ogl::ref_ptr<ogl::Image>>& images()
{
  static std::map<std::string, ogl::ref_ptr<ogl::Image>> m;
  return m;
}

// Keyed by slot handle. The reference held here keeps the Texture2D, and with it the GL texture
// whose name the slot copied, alive until texcacheForget erases the entry.
std::map<int, ogl::ref_ptr<ogl::Texture2D>>& textures()
{
  static std::map<int, ogl::ref_ptr<ogl::Texture2D>> m;
  return m;
}

}  // namespace

ogl::Image* texcacheLoadImage(const char* name, int flags)
{
  if (!name)
    return nullptr;
  auto& cache = images();
  // The key is the name alone: a hit returns the stored image whatever `flags` says, so only the
  // first load decides whether it is flipped.
  auto it = cache.find(name);
  if (it != cache.end())
    return it->second.get();
  ogl::Image* image = strstr(name, ".dds") ? ogl::readDDSImage(name) : nullptr;
  if (image && (flags & TEXCACHE_FLIP))
    image->flipRows();
  cache[name] = image;  // a failed read stays as null and is not read again
  return image;
}

int texcacheLoad(const char* name, int flags)
{
  if (!name)
    return -1;
  std::string base = name;
  // Slots are named without extension, so "wall.dds" is looked up as "wall"; a valid slot found
  // that way gains a reference instead of a second upload.
  size_t dot = base.find('.');
  if (dot != std::string::npos)
    base.resize(dot);
  int found = piFindTexture(base.c_str());
  if (found >= 0 && piIsTextureValid(found, 0) && piAddRefTexture(found))
    return found;
  ogl::ref_ptr<ogl::Image> image = texcacheLoadImage(name, flags);
  if (!image)
    return -1;
  image->setFileName(name);
  ogl::ref_ptr<ogl::Texture2D> texture = new ogl::Texture2D;
  texture->setImage(0, image.get());
  texture->setWrapMode(ogl::Texture::WRAP_S, GL_REPEAT);
  texture->setWrapMode(ogl::Texture::WRAP_T, GL_REPEAT);
  texture->bindAndUpload();
  // The upload comes before the slot is taken, because the size and GL name copied below exist
  // only once bindAndUpload has run.
  int handle = piAllocTexture();
  TEXTURE* t = piGetTextureRecord(handle);
  if (handle < 0 || !t)
    return -1;
  t->kind = strstr(name, ".dds") ? PI_TEXKIND_DDS : PI_TEXKIND_RAW;
  t->cacheOwned = 1;
  ogl::Texture::TextureObject* object = texture->getTextureObject(0);
  t->glName = object ? object->id() : 0;
  // No CPU copy is stored in the slot; level 0 counts as sent, so oglSetTexture just binds the
  // name.
  t->uploaded[0] = 1;
  t->levelCount = 1;
  t->glTarget = int(texture->getTextureTarget());
  t->height[0] = t->paddedHeight[0] = texture->getTextureHeight();
  t->width[0] = t->paddedWidth[0] = texture->getTextureWidth();
  t->bytesPerPixel[0] = int(ogl::Image::componentCount(image->getPixelFormat()));
  t->internalFormat[0] = int(image->getPixelFormat());
  t->byteSize[0] = int(ogl::Image::rowSizeInBytes(image->s(), image->getPixelFormat(),
                                                  image->getDataType(), image->getPacking()) *
                       unsigned(image->t()) * unsigned(image->r()));
  t->uScale[0] = t->vScale[0] = 1.0f;
  t->alphaKind = t->bytesPerPixel[0] == 4 ? 1 : 0;
  size_t n = strlen(name);
  std::string shortName(name, n > 4 ? n - 4 : 0);
  snprintf(t->name, sizeof t->name, "%s", shortName.c_str());
  textures()[handle] = texture;
  return handle;
}

void texcacheForget(TEXTURE* texture)
{
  if (!texture)
    return;
  // identity is the handle plus one.
  textures().erase(texture->identity - 1);
}

void texcacheReset()
{
  // Clearing the textures first makes their destructors hand the GL objects to the manager, whose
  // reset then drops them too.
  textures().clear();
  images().clear();
  ogl::TextureObjectManager::instance()->reset();
}
