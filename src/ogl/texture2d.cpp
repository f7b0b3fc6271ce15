// The texture library's GL textures: Texture2D, the per-context driver capabilities and the
// manager that recycles texture objects by parameter match.
#include "ogl/texture2d.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ogl/oglstate.h"

namespace ogl {

namespace {

// One capability record per context, made by extensionsFor on first request and thrown away by
// TextureObjectManager::reset.
buffered_object<ref_ptr<Texture::Extensions>> gExtensions;

// The manager exists before main runs and lives for the process.
ref_ptr<TextureObjectManager> gManager = new TextureObjectManager;

bool isIntegerFormat(unsigned f)
{
  return (f >= GL_RGBA32UI_EXT && f <= GL_LUMINANCE_ALPHA8I_EXT) ||
         (f >= GL_R8I && f <= GL_RG32UI);
}

bool isFloatFormat(unsigned f)
{
  switch (f) {
    case GL_RGBA32F_ARB: case GL_RGB32F_ARB: case GL_ALPHA32F_ARB: case GL_INTENSITY32F_ARB:
    case GL_LUMINANCE32F_ARB: case GL_LUMINANCE_ALPHA32F_ARB: case GL_RGBA16F_ARB:
    case GL_RGB16F_ARB: case GL_ALPHA16F_ARB: case GL_INTENSITY16F_ARB:
    case GL_LUMINANCE16F_ARB: case GL_LUMINANCE_ALPHA16F_ARB: return true;
    default: return false;
  }
}

bool isCompressedInternal(unsigned f)
{
  return Image::isCompressed(f);
}

// The uncompressed equivalent of a compressed internal format.
unsigned uncompressed(unsigned f)
{
  // Formats not listed, such as DXT3, DXT5 and DXT1 with alpha, go to GL_RGBA so that their alpha
  // is kept.
  switch (f) {
    case GL_COMPRESSED_ALPHA: return GL_ALPHA;
    case GL_COMPRESSED_LUMINANCE: return GL_LUMINANCE;
    case GL_COMPRESSED_LUMINANCE_ALPHA: return GL_LUMINANCE_ALPHA;
    case GL_COMPRESSED_INTENSITY: return GL_INTENSITY;
    case GL_COMPRESSED_RGB:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return GL_RGB;
    default: return GL_RGBA;
  }
}

unsigned compressedSize(unsigned f, int w, int h)
{
  // Blocks cover 4 x 4 texels and a partly used one counts in full. A 10 x 6 DXT1 image takes 3 *
  // 2 * 8 = 48 bytes, and a 1 x 1 level still takes 8.
  unsigned block = (f == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || f == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) ? 8 : 16;
  return unsigned((w + 3) / 4) * unsigned((h + 3) / 4) * block;
}


}  // namespace

// ---- Extensions ----------------------------------------------------------------------------

Texture::Extensions::Extensions(unsigned context)
{
  // Without a current GL context this is null, and the capability fields then keep their initial
  // values.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version)
    return;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // A feature counts as present through its extension or through the GL version that made it part
  // of the core.
  multiTexturing = GLEW_ARB_multitexture || GLEW_VERSION_1_3;
  anisotropic = GLEW_EXT_texture_filter_anisotropic;
  compression = GLEW_ARB_texture_compression || GLEW_VERSION_1_3;
  s3tc = GLEW_EXT_texture_compression_s3tc;
  mirroredRepeat = GLEW_IBM_texture_mirrored_repeat || GLEW_ARB_texture_mirrored_repeat;
  edgeClamp = GLEW_EXT_texture_edge_clamp || GLEW_SGIS_texture_edge_clamp || GLEW_VERSION_1_2;
  borderClamp = GLEW_ARB_texture_border_clamp || GLEW_VERSION_1_3;
  generateMipmap = GLEW_SGIS_generate_mipmap || GLEW_VERSION_1_4;
  shadow = GLEW_ARB_shadow;
  shadowAmbient = GLEW_ARB_shadow_ambient;
  clientStorage = GLEW_APPLE_client_storage;
  npot = npotWithMipmaps = GLEW_ARB_texture_non_power_of_two || GLEW_VERSION_2_0;
  // Must follow the npot line, since it may take npotWithMipmaps back. strstr needs a real string,
  // hence the empty one for null.
  applyRenderer(renderer ? renderer : "");
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  maxTextureSize = size;
  // The variable can lower the driver's limit but not raise it: with 4096 from GL, 2048 takes
  // effect, while 8192, 0 or text that is no number is ignored.
  if (const char* env = getenv("OSG_MAX_TEXTURE_SIZE")) {
    int limit = atoi(env);
    if (limit > 0 && limit < maxTextureSize)
      maxTextureSize = limit;
  }
  numTextureUnits = 1;
  if (multiTexturing) {
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    numTextureUnits = units > 0 ? units : 1;
  }
}

// On these renderers sizes that are not powers of two stay allowed for textures without mipmaps;
// computeSizeAndLevels picks the flag that fits the filter.
void Texture::Extensions::applyRenderer(const char* renderer)
{
  if (strstr(renderer, "Radeon") || strstr(renderer, "RADEON") || strstr(renderer, "GeForce FX"))
    npotWithMipmaps = false;
}

// The first request with `create` asks GL for the capabilities, so a context must be current by
// then. Without `create` the result may be null.
Texture::Extensions* Texture::extensionsFor(unsigned context, bool create)
{
  ref_ptr<Extensions>& e = gExtensions[context];
  if (!e && create)
    e = new Extensions(context);
  return e.get();
}

// ---- TextureObject and manager ---------------------------------------------------------------

void Texture::TextureObject::bind() const
{
  glBindTexture(target_, id_);
  // The bind went past oglSetTexture, whose stage cache would otherwise still name the earlier
  // texture.
  oglForgetActiveUnit();
}

TextureObjectManager* TextureObjectManager::instance() { return gManager.get(); }

Texture::TextureObject* TextureObjectManager::generateTextureObject(unsigned context, unsigned target)
{
  GLuint id = 0;
  glGenTextures(1, &id);
  return new Texture::TextureObject(id, target, 0, 0, 0, 0, 0, 0);
}

Texture::TextureObject* TextureObjectManager::generateTextureObject(unsigned context, unsigned target,
                                                                    int levels, unsigned internalFormat,
                                                                    int width, int height, int depth,
                                                                    int border)
{
  GLuint id = 0;
  glGenTextures(1, &id);
  return new Texture::TextureObject(id, target, levels, internalFormat, width, height, depth, border);
}

// Looks for a given-back object with the same target, levels, format and size, so that its storage
// can be refilled instead of made again. Null means that none fits.
Texture::TextureObject* TextureObjectManager::reuseTextureObject(unsigned context, unsigned target,
                                                                 int levels, unsigned internalFormat,
                                                                 int width, int height, int depth,
                                                                 int border)
{
  auto& list = orphans_[context];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->match(target, levels, internalFormat, width, height, depth, border)) {
      // Holds the object while its list entry, possibly the last reference, is erased. The extra
      // ref() then carries it past the release of `keep`, so the raw pointer is still good when
      // the caller stores it.
      ref_ptr<Texture::TextureObject> keep = *it;
      list.erase(it);
      keep->ref();  // the caller's reference
      Texture::TextureObject* object = keep.get();
      keep = nullptr;
      object->detach();
      return object;
    }
  }
  return nullptr;
}

// The result may or may not have storage already; bindAndUpload asks allocated() to choose between
// replacing pixels and creating the image.
Texture::TextureObject* TextureObjectManager::reuseOrGenerateTextureObject(
    unsigned context, unsigned target, int levels, unsigned internalFormat, int width, int height,
    int depth, int border)
{
  if (Texture::TextureObject* o = reuseTextureObject(context, target, levels, internalFormat, width,
                                                     height, depth, border))
    return o;
  return generateTextureObject(context, target, levels, internalFormat, width, height, depth, border);
}

// The list entry is a counted reference, so the GL texture outlives the Texture that gave it up
// and waits for a match or for reset().
void TextureObjectManager::giveBack(unsigned context, Texture::TextureObject* object)
{
  if (object)
    orphans_[context].push_back(object);
}

// For a change of GL context: waiting objects are dropped, and the capabilities are asked for
// again at the next extensionsFor call. Textures still alive keep their own objects, which is why
// texcacheReset clears those first.
void TextureObjectManager::reset()
{
  for (size_t i = 0; i < orphans_.size(); i++)
    orphans_[i].clear();
  for (size_t i = 0; i < gExtensions.size(); i++)
    gExtensions[i] = nullptr;
}

// ---- Texture ---------------------------------------------------------------------------------

Texture::Texture()
    : wrapS_(GL_CLAMP), wrapT_(GL_CLAMP), wrapR_(GL_CLAMP), minFilter_(GL_LINEAR_MIPMAP_LINEAR),
      magFilter_(GL_LINEAR), shadowCompareFunc_(GL_LEQUAL), shadowTextureMode_(GL_LUMINANCE)
{
}

Texture::~Texture() { releaseTextureObjects(); }

void Texture::releaseTextureObjects()
{
  if (textureObjects_.size() > 0 && textureObjects_[0]) {
    // The manager takes its reference before the texture drops its own; the other way round, the
    // object could be destroyed in between.
    gManager->giveBack(0, textureObjects_[0].get());
    textureObjects_[0] = nullptr;
  }
}

void Texture::setWrapMode(int which, unsigned mode)
{
  if (which == WRAP_S) wrapS_ = mode;
  else if (which == WRAP_T) wrapT_ = mode;
  else if (which == WRAP_R) wrapR_ = mode;
  // Indexing alone brings entry 0 into being, so that setAllElementsTo has an entry to mark.
  // Nothing is sent to GL here; bindAndUpload applies the parameters when it finds the mark.
  parametersDirty_[0];
  parametersDirty_.setAllElementsTo(1);
}

unsigned Texture::getWrapMode(int which) const
{
  return which == WRAP_S ? wrapS_ : which == WRAP_T ? wrapT_ : wrapR_;
}

void Texture::setFilter(bool minification, unsigned mode)
{
  (minification ? minFilter_ : magFilter_) = mode;
  parametersDirty_[0];
  parametersDirty_.setAllElementsTo(1);
}

void Texture::setMaxAnisotropy(float a)
{
  maxAnisotropy_ = a;
  parametersDirty_[0];
  parametersDirty_.setAllElementsTo(1);
}

// The constructor chooses GL_LINEAR_MIPMAP_LINEAR, so this is true until setFilter sets the
// minification filter to GL_NEAREST or GL_LINEAR.
bool Texture::needsMipmaps() const
{
  return minFilter_ != GL_NEAREST && minFilter_ != GL_LINEAR;
}

// Picks the format GL is asked to store from the mode and the image's pixel format. Where the
// driver lacks the wanted compression, or the pixel format has no compressed partner, the image's
// own internal format is used.
void Texture::computeInternalFormat(const Image* image)
{
  Extensions* ext = extensionsFor(0, true);
  if (image) {
    unsigned pf = image->getPixelFormat();
    switch (internalFormatMode_) {
      case USE_IMAGE_DATA_FORMAT: internalFormat_ = image->getInternalTextureFormat(); break;
      case USE_USER_DEFINED_FORMAT: break;
      case USE_ARB_COMPRESSION:
        if (ext->compression) {
          // The plain numbers 1 to 4 are the old GL way of naming a format by its component count.
          switch (pf) {
            case 1: case GL_ALPHA: internalFormat_ = GL_COMPRESSED_ALPHA; break;
            case GL_LUMINANCE: internalFormat_ = GL_COMPRESSED_LUMINANCE; break;
            case 2: case GL_LUMINANCE_ALPHA: internalFormat_ = GL_COMPRESSED_LUMINANCE_ALPHA; break;
            case GL_INTENSITY: internalFormat_ = GL_COMPRESSED_INTENSITY; break;
            case 3: case GL_RGB: internalFormat_ = GL_COMPRESSED_RGB; break;
            case 4: case GL_RGBA: internalFormat_ = GL_COMPRESSED_RGBA; break;
            default: internalFormat_ = image->getInternalTextureFormat(); break;
          }
        } else {
          internalFormat_ = image->getInternalTextureFormat();
        }
        break;
      default:
        if (ext->s3tc) {
          // RGB becomes DXT1 in each of the S3TC modes; the mode makes a difference only for
          // images with alpha.
          if (pf == 3 || pf == GL_RGB) internalFormat_ = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
          else if (pf == 4 || pf == GL_RGBA)
            internalFormat_ = internalFormatMode_ == USE_S3TC_DXT1_COMPRESSION ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                            : internalFormatMode_ == USE_S3TC_DXT3_COMPRESSION ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                                              : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
          else internalFormat_ = image->getInternalTextureFormat();
        } else {
          internalFormat_ = image->getInternalTextureFormat();
        }
        break;
    }
  }
  // Runs even without an image, because applyParameters relies on the type to leave out anisotropy
  // and shadow comparison for integer textures.
  if (isFloatFormat(internalFormat_)) internalFormatType_ = FLOAT;
  else if (isIntegerFormat(internalFormat_)) internalFormatType_ = UNSIGNED_INTEGER;
  else internalFormatType_ = NORMALIZED;
}

// Writes to whatever is bound to `target`, so the texture object must be bound first.
void Texture::applyParameters(unsigned target)
{
  Extensions* ext = extensionsFor(0, true);
  // Replaces wrap modes the driver does not know by the nearest older one; GL would reject an
  // unknown mode and leave the previous setting in place.
  auto wrap = [&](unsigned m) -> unsigned {
    if (m == GL_MIRRORED_REPEAT && !ext->mirroredRepeat) return GL_REPEAT;
    if (m == GL_CLAMP_TO_EDGE && !ext->edgeClamp) return GL_CLAMP;
    if (m == GL_CLAMP_TO_BORDER && !ext->borderClamp) return GL_CLAMP;
    return m;
  };
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrap(wrapS_)));
  if (target != GL_TEXTURE_1D)
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrap(wrapT_)));
  if (target == GL_TEXTURE_3D)
    glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrap(wrapR_)));
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter_));
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(magFilter_));
  bool integer = internalFormatType_ == SIGNED_INTEGER || internalFormatType_ == UNSIGNED_INTEGER;
  if (ext->anisotropic && !integer)
    glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy_);
  if (ext->borderClamp) {
    float c[4] = {float(borderColor_[0]), float(borderColor_[1]), float(borderColor_[2]),
                  float(borderColor_[3])};
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, c);
  }
  if (ext->shadow && target == GL_TEXTURE_2D && !integer) {
    if (useShadowComparison_) {
      glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
      glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC_ARB, GLint(shadowCompareFunc_));
      glTexParameteri(target, GL_DEPTH_TEXTURE_MODE_ARB, GLint(shadowTextureMode_));
      if (ext->shadowAmbient && shadowAmbient_ > 0.0f)
        glTexParameterf(target, GL_TEXTURE_COMPARE_FAIL_VALUE_ARB, shadowAmbient_);
    } else {
      // Written even when comparison is off, since a recycled object may still carry the setting
      // of its former owner.
      glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
    }
  }
  parametersDirty_[0] = 0;
}

// ---- Texture2D -------------------------------------------------------------------------------

Texture2D::Texture2D() { useHardwareMipmapGeneration_ = true; }

Texture2D::~Texture2D()
{
  image_ = nullptr;
}

unsigned Texture2D::getTextureTarget() const { return GL_TEXTURE_2D; }

// `level` is not used: there is one image, which may bring its own mip chain. The count -1 marks
// it as not yet sent, so the next bindAndUpload uploads it.
void Texture2D::setImage(unsigned level, Image* image)
{
  image_ = image;
  modifiedCount_.setAllElementsTo(-1);
  modifiedCount_[0] = -1;
}

void Texture2D::chooseInternalFormat() { computeInternalFormat(image_.get()); }

// Needs an image. The results are part of the key by which a texture object is matched, so this
// runs before one is requested.
void Texture2D::computeSizeAndLevels()
{
  Extensions* ext = extensionsFor(0, true);
  const Image* img = image_.get();
  bool npotOk = needsMipmaps() ? ext->npotWithMipmaps : ext->npot;
  if (!resizeNonPowerOfTwo_ && npotOk) {
    textureWidth_ = img->s();
    textureHeight_ = img->t();
  } else {
    // The border is taken off before rounding and added again, because only the inner size has to
    // be a power of two.
    textureWidth_ = Image::nearestPowerOfTwo(img->s() - 2 * borderWidth_, 0.5f) + 2 * borderWidth_;
    textureHeight_ = Image::nearestPowerOfTwo(img->t() - 2 * borderWidth_, 0.5f) + 2 * borderWidth_;
  }
  if (ext->maxTextureSize > 0) {
    if (textureWidth_ > ext->maxTextureSize) textureWidth_ = ext->maxTextureSize;
    if (textureHeight_ > ext->maxTextureSize) textureHeight_ = ext->maxTextureSize;
  }
  bool hardware = useHardwareMipmapGeneration_ && (ext->generateMipmap || glGenerateMipmapEXT);
  // One level is counted when GL builds the rest itself. upload() repeats this test and must stay
  // in step with it.
  if (!needsMipmaps() || (!img->isMipmap() && hardware)) {
    numMipmapLevels_ = 1;
  } else if (img->isMipmap()) {
    numMipmapLevels_ = img->getNumMipmapLevels();
  } else {
    int n = 0;
    // Goes on until both sides have reached 0, so the longer one decides: 8 x 2 counts 4 levels.
    for (int w = textureWidth_, h = textureHeight_; w > 0 || h > 0; w >>= 1, h >>= 1)
      n++;
    numMipmapLevels_ = n;
  }
}

void Texture2D::upload(bool replace)
{
  Image* img = image_.get();
  Extensions* ext = extensionsFor(0, true);
  unsigned internal = internalFormat_;
  // Block formats are used only when both sides are multiples of 4, so a 10 x 8 texture is stored
  // uncompressed. Only the local value changes: internalFormat_ stays as the matching key, and
  // uploadedInternalFormat_ records what was really used.
  if (isCompressedInternal(internal) && (textureWidth_ % 4 != 0 || textureHeight_ % 4 != 0))
    internal = uncompressed(internal);
  uploadedInternalFormat_ = internal;
  bool compressed = isCompressedInternal(internal);
  // Existing storage is only replaced when everything matches; otherwise it is made again.
  if (replace && !(textureWidth_ == img->s() && textureHeight_ == img->t() &&
                   internal == img->getInternalTextureFormat()))
    replace = false;
  // Follows the row packing of the image and restores the old alignment on each return, the early
  // one included.
  OglUnpackAlignment rows(img->getPacking());
  const unsigned char* data = img->data();
  // Declared at this level because `data` may point into it until the last upload call below.
  std::vector<unsigned char> scaled;
  if (textureWidth_ != img->s() || textureHeight_ != img->t()) {
    if (img->isMipmap() || Image::isCompressed(img->getPixelFormat()))
      return;  // cannot be resized: the texture stays without pixels
    size_t bytes = size_t(Image::rowSizeInBytes(textureWidth_, img->getPixelFormat(), img->getDataType(),
                                                img->getPacking())) * size_t(textureHeight_);
    scaled.resize(bytes);
    gluScaleImage(img->getPixelFormat(), img->s(), img->t(), img->getDataType(), data, textureWidth_,
                  textureHeight_, img->getDataType(), scaled.data());
    data = scaled.data();
  }
  auto level = [&](int l, int w, int h, const unsigned char* p) {
    if (compressed) {
      unsigned size = compressedSize(internal, w, h);
      if (replace)
        glCompressedTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, w, h, internal, GLsizei(size), p);
      else
        glCompressedTexImage2D(GL_TEXTURE_2D, l, internal, w, h, borderWidth_, GLsizei(size), p);
    } else if (replace) {
      glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, w, h, img->getPixelFormat(), img->getDataType(), p);
    } else {
      glTexImage2D(GL_TEXTURE_2D, l, GLint(internal), w, h, borderWidth_, img->getPixelFormat(),
                   img->getDataType(), p);
    }
  };
  bool hardware = useHardwareMipmapGeneration_ && (ext->generateMipmap || glGenerateMipmapEXT);
  if (!needsMipmaps() || (!img->isMipmap() && hardware)) {
    // The switch has to be on before level 0 is sent, as GL builds the smaller levels when level 0
    // changes. It is turned off again so that later changes to this object do not trigger it.
    bool generate = needsMipmaps();
    if (generate)
      glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    level(0, textureWidth_, textureHeight_, data);
    if (generate)
      glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  } else if (!img->isMipmap()) {
    if (!compressed)
      gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(internal), textureWidth_, textureHeight_,
                        img->getPixelFormat(), img->getDataType(), data);
  } else {
    int w = textureWidth_, h = textureHeight_;
    // A side that reaches 0 is raised to 1 while the other goes on. 16 x 4 gives 16 x 4, 8 x 2, 4
    // x 1, 2 x 1 and 1 x 1, after which both are 0 and the loop ends even if more levels are
    // announced.
    for (int i = 0; i < numMipmapLevels_ && (w || h); i++) {
      if (!w) w = 1;
      if (!h) h = 1;
      level(i, w, h, img->data() + img->getMipmapOffset(unsigned(i)));
      w >>= 1;
      h >>= 1;
    }
  }
}

// Leaves the texture bound to the active unit. An existing object gets only what changed, an image
// without one gets a recycled or new object, a size and format without an image get empty storage,
// and with none of these texture 0 is bound.
void Texture2D::bindAndUpload()
{
  // A texture object of the current size and format, bound, with the parameters applied.
  auto bindNewObject = [this] {
    TextureObject* to = TextureObjectManager::instance()->reuseOrGenerateTextureObject(
        0, GL_TEXTURE_2D, numMipmapLevels_, internalFormat_, textureWidth_, textureHeight_, 1,
        borderWidth_);
    textureObjects_[0] = to;
    to->bind();
    applyParameters(GL_TEXTURE_2D);
    return to;
  };
  if (textureObjects_[0]) {
    textureObjects_[0]->bind();
    if (parametersDirty_[0])
      applyParameters(GL_TEXTURE_2D);
    // Size and format are not computed again for an existing object, so upload() scales a new
    // image of another size to the old one where it can.
    if (image_ && image_->data() && modifiedCount_[0] != image_->getModifiedCount()) {
      upload(true);
      modifiedCount_[0] = image_->getModifiedCount();
    }
  } else if (image_ && image_->data()) {
    // Keeps the image alive until its modified count has been read at the end of this branch.
    ref_ptr<Image> hold = image_;
    // The format comes first because it also sets the type applyParameters needs; format, size and
    // levels must all be known before bindNewObject looks for a match.
    chooseInternalFormat();
    computeSizeAndLevels();
    TextureObject* to = bindNewObject();
    // A recycled object already has storage of this size, so its pixels can be replaced in place;
    // a new one has to create it.
    if (to->allocated()) {
      upload(true);
    } else {
      upload(false);
      to->setAllocated(true);
    }
    modifiedCount_[0] = image_->getModifiedCount();
  } else if (textureWidth_ && textureHeight_ && internalFormat_) {
    TextureObject* to = bindNewObject();
    // The null pointer reserves storage with undefined content, to be filled by other means.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat_), textureWidth_, textureHeight_,
                 borderWidth_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    to->setAllocated(true);
  } else {
    glBindTexture(GL_TEXTURE_2D, 0);
    oglForgetActiveUnit();
  }
  // A single request: the mark is cleared even when the driver call is missing or the integer
  // format rules it out.
  if (generateMipmaps_[0]) {
    if (glGenerateMipmapEXT && !isIntegerFormat(internalFormat_))
      glGenerateMipmapEXT(GL_TEXTURE_2D);
    generateMipmaps_[0] = 0;
  }
}

}  // namespace ogl
