// The texture library's GL textures: Texture2D turns an Image into an OpenGL texture, choosing
// its size, internal format and levels from the image, its settings and the driver, taking a GL
// texture object from the manager (reusing one a destroyed texture gave back when its parameters
// match), setting the sampling parameters and uploading. Everything works on GL context 0.
#pragma once

#include <list>

#include "ogl/image.h"

namespace ogl {

class Texture : public Referenced {
public:
  enum WrapParameter { WRAP_S = 0, WRAP_T = 1, WRAP_R = 2 };
  enum InternalFormatMode {
    USE_IMAGE_DATA_FORMAT = 0,
    USE_USER_DEFINED_FORMAT = 1,
    USE_ARB_COMPRESSION = 2,
    USE_S3TC_DXT1_COMPRESSION = 3,
    USE_S3TC_DXT3_COMPRESSION = 4,
    USE_S3TC_DXT5_COMPRESSION = 5,
  };
  enum InternalFormatType { NORMALIZED = 0, FLOAT = 1, SIGNED_INTEGER = 2, UNSIGNED_INTEGER = 4 };

  // A GL texture name with the parameters of its storage.
  class TextureObject : public Referenced {
  public:
    TextureObject(unsigned id, unsigned target, int levels, unsigned internalFormat, int width,
                  int height, int depth, int border)
        : id_(id), target_(target), numMipmapLevels_(levels), internalFormat_(internalFormat),
          width_(width), height_(height), depth_(depth), border_(border) {}
    bool match(unsigned target, int levels, unsigned internalFormat, int width, int height,
               int depth, int border) const
    {
      return allocated_ && width_ != 0 && target_ == target && numMipmapLevels_ == levels &&
             internalFormat_ == internalFormat && width_ == width && height_ == height &&
             depth_ == depth && border_ == border;
    }
    void bind() const;
    unsigned id() const { return id_; }
    unsigned target() const { return target_; }
    bool allocated() const { return allocated_; }
    void setAllocated(bool on = true) { allocated_ = on; }

  private:
    unsigned id_;
    unsigned target_;
    int numMipmapLevels_;
    unsigned internalFormat_;
    int width_, height_, depth_, border_;
    bool allocated_ = false;
  };

  // What the driver of one context offers (set up on first request; needs a current context).
  class Extensions : public Referenced {
  public:
    explicit Extensions(unsigned context);
    bool multiTexturing = false, anisotropic = false, compression = false, s3tc = false;
    bool mirroredRepeat = false, edgeClamp = false, borderClamp = false, generateMipmap = false;
    bool shadow = false, shadowAmbient = false, clientStorage = false;
    bool npotWithMipmaps = false, npot = false;
    int maxTextureSize = 0;
    int numTextureUnits = 1;
    // Sets the flags from a renderer string and GL's answers (separated for tests).
    void applyRenderer(const char* renderer);
  };

  Texture();
  ~Texture() override;

  virtual unsigned getTextureTarget() const = 0;
  virtual int getTextureWidth() const { return 0; }
  virtual int getTextureHeight() const { return 0; }
  virtual int getTextureDepth() const { return 0; }
  virtual void bindAndUpload() = 0;
  void compile() { bindAndUpload(); }
  // Hands context 0's texture object to the manager for reuse.
  void releaseTextureObjects();

  void setWrapMode(int which, unsigned mode);
  unsigned getWrapMode(int which) const;
  void setFilter(bool minification, unsigned mode);
  unsigned getFilter(bool minification) const { return minification ? minFilter_ : magFilter_; }
  void setMaxAnisotropy(float a);
  void setUseHardwareMipMapGeneration(bool on) { useHardwareMipmapGeneration_ = on; }
  void setResizeNonPowerOfTwoHint(bool on) { resizeNonPowerOfTwo_ = on; }
  void setInternalFormatMode(int mode) { internalFormatMode_ = mode; }
  void setInternalFormat(unsigned f) { internalFormatMode_ = USE_USER_DEFINED_FORMAT; internalFormat_ = f; }
  unsigned getInternalFormat() const { return internalFormat_; }
  int getInternalFormatType() const { return internalFormatType_; }

  TextureObject* getTextureObject(unsigned context) { return textureObjects_[context].get(); }
  static Extensions* extensionsFor(unsigned context, bool create);

protected:
  virtual void chooseInternalFormat() = 0;
  // Applies the sampling parameters to the bound texture.
  void applyParameters(unsigned target);
  // The internal format for the mode and the image; sets the format type.
  void computeInternalFormat(const Image* image);
  bool needsMipmaps() const;

  buffered_value<unsigned> parametersDirty_;
  buffered_value<unsigned> generateMipmaps_;
  unsigned wrapS_, wrapT_, wrapR_;
  unsigned minFilter_, magFilter_;
  float maxAnisotropy_ = 1.0f;
  bool useHardwareMipmapGeneration_ = true;
  bool unrefImageAfterApply_ = false;
  bool clientStorageHint_ = false;
  bool resizeNonPowerOfTwo_ = true;
  double borderColor_[4] = {0, 0, 0, 0};
  int borderWidth_ = 0;
  int internalFormatMode_ = USE_IMAGE_DATA_FORMAT;
  int internalFormatType_ = NORMALIZED;
  unsigned internalFormat_ = 0, sourceFormat_ = 0, sourceType_ = 0;
  bool useShadowComparison_ = false;
  unsigned shadowCompareFunc_;
  unsigned shadowTextureMode_;
  float shadowAmbient_ = 0.0f;
  buffered_object<ref_ptr<TextureObject>> textureObjects_;
};

class Texture2D : public Texture {
public:
  Texture2D();
  ~Texture2D() override;

  unsigned getTextureTarget() const override;
  int getTextureWidth() const override { return textureWidth_; }
  int getTextureHeight() const override { return textureHeight_; }
  int getTextureDepth() const override { return 1; }
  // Stores the image (the level is ignored); the next apply uploads it.
  void setImage(unsigned level, Image* image);
  Image* getImage(unsigned level = 0) { return image_.get(); }
  unsigned getNumImages() const { return 1; }
  void bindAndUpload() override;
  int getNumMipmapLevels() const { return numMipmapLevels_; }
  // The internal format of the last upload's request (a compressed format on a size that is not
  // a multiple of 4 is asked for uncompressed).
  unsigned getUploadedInternalFormat() const { return uploadedInternalFormat_; }

protected:
  void chooseInternalFormat() override;
  // Texture size and level count before the first upload.
  void computeSizeAndLevels();
  // Uploads the image into the bound texture (new storage, or replacing existing storage).
  void upload(bool replace);

  ref_ptr<Image> image_;
  int textureWidth_ = 0, textureHeight_ = 0;
  int numMipmapLevels_ = 0;
  buffered_value<int> modifiedCount_;
  unsigned uploadedInternalFormat_ = 0;
};

// Texture objects given back by destroyed textures, per context, for reuse by parameter match.
class TextureObjectManager : public Referenced {
public:
  Texture::TextureObject* generateTextureObject(unsigned context, unsigned target);
  Texture::TextureObject* generateTextureObject(unsigned context, unsigned target, int levels,
                                                unsigned internalFormat, int width, int height,
                                                int depth, int border);
  Texture::TextureObject* reuseTextureObject(unsigned context, unsigned target, int levels,
                                             unsigned internalFormat, int width, int height,
                                             int depth, int border);
  Texture::TextureObject* reuseOrGenerateTextureObject(unsigned context, unsigned target,
                                                       int levels, unsigned internalFormat,
                                                       int width, int height, int depth,
                                                       int border);
  void giveBack(unsigned context, Texture::TextureObject* object);
  // Forgets every given-back object and extension record (a new GL context starts empty).
  void reset();
  size_t pooled(unsigned context) { return orphans_[context].size(); }

  static TextureObjectManager* instance();

private:
  buffered_object<std::list<ref_ptr<Texture::TextureObject>>> orphans_;
};

}  // namespace ogl
