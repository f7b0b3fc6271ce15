// The texture library's images: one block of pixel data with its size, GL pixel description and
// the byte offsets of its stored mip levels, shared through an intrusive reference count. Images
// are read from DDS files (readDDSImage) and shown by Texture2D (ogl/texture2d.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ogl {

// Intrusive, non-atomic reference count (main thread only).
class Referenced {
public:
  Referenced() = default;
  Referenced(const Referenced&) : refCount_(0) {}
  Referenced& operator=(const Referenced&) { return *this; }
  virtual ~Referenced() = default;

  void ref() const { ++refCount_; }
  // Drops one reference and deletes the object at 0.
  void unref() const
  {
    if (--refCount_ <= 0)
      delete this;
  }
  // Drops one reference without deleting (ownership passes to the caller).
  void detach() const { --refCount_; }
  int referenceCount() const { return refCount_; }

private:
  mutable int refCount_ = 0;
};

// A pointer holding one reference.
template <class T>
class ref_ptr {
public:
  ref_ptr() = default;
  ref_ptr(T* p) : p_(p) { if (p_) p_->ref(); }
  ref_ptr(const ref_ptr& o) : ref_ptr(o.p_) {}
  ~ref_ptr() { if (p_) p_->unref(); }
  ref_ptr& operator=(const ref_ptr& o) { return *this = o.p_; }
  // Takes the new reference before releasing the old one.
  ref_ptr& operator=(T* p)
  {
    if (p) p->ref();
    T* old = p_;
    p_ = p;
    if (old) old->unref();
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool valid() const { return p_ != nullptr; }

private:
  T* p_ = nullptr;
};

// Per-context values: grows when indexed past its end.
template <class T>
class buffered_value {
public:
  T& operator[](size_t context)
  {
    if (context >= v_.size()) v_.resize(context + 1, T());
    return v_[context];
  }
  void setAllElementsTo(const T& value)
  {
    for (T& e : v_) e = value;
  }
  size_t size() const { return v_.size(); }
  void resize(size_t n) { v_.resize(n, T()); }

private:
  std::vector<T> v_;
};

template <class T>
using buffered_object = buffered_value<T>;

class Image : public Referenced {
public:
  enum AllocationMode { NO_DELETE = 0, USE_NEW_DELETE = 1, USE_MALLOC_FREE = 2 };
  typedef std::vector<unsigned> MipmapDataType;

  Image() = default;
  ~Image() override;

  // Replaces the pixels and their description; clears the mip-map offsets.
  void set(int s, int t, int r, unsigned internalFormat, unsigned pixelFormat, unsigned type,
           unsigned char* data, int allocationMode, int packing = 4);
  void setMipmapOffsets(const MipmapDataType& offsets) { mipmaps_ = offsets; }
  const MipmapDataType& getMipmapOffsets() const { return mipmaps_; }
  // 0 for level 0 and for levels not stored.
  unsigned getMipmapOffset(unsigned level) const;
  bool isMipmap() const { return !mipmaps_.empty(); }
  int getNumMipmapLevels() const { return int(mipmaps_.size()) + 1; }

  // Address of (column, row, slice) of level 0; null without data.
  unsigned char* data(int column = 0, int row = 0, int slice = 0);
  const unsigned char* data() const { return data_; }

  int s() const { return s_; }
  int t() const { return t_; }
  int r() const { return r_; }
  unsigned getInternalTextureFormat() const { return internalFormat_; }
  void setInternalTextureFormat(unsigned f) { internalFormat_ = f; }
  unsigned getPixelFormat() const { return pixelFormat_; }
  void setPixelFormat(unsigned f) { pixelFormat_ = f; }
  unsigned getDataType() const { return dataType_; }
  int getPacking() const { return packing_; }
  int getModifiedCount() const { return modifiedCount_; }
  void dirty() { ++modifiedCount_; }
  const std::string& getFileName() const { return fileName_; }
  void setFileName(const std::string& name) { fileName_ = name; }

  unsigned getRowSizeInBytes() const { return rowSizeInBytes(s_, pixelFormat_, dataType_, packing_); }
  // Sizes are 64-bit: a level of up to 65536 x 65536 texels of 16 bytes does not fit in 32.
  uint64_t getTotalSizeInBytes() const { return totalSizeInBytes(); }
  uint64_t totalSizeInBytes() const;
  // Flips every slice (or every stored level of a flat image) vertically.
  void flipRows();

  static unsigned componentCount(unsigned pixelFormat);
  static unsigned pixelSizeInBits(unsigned pixelFormat, unsigned type);
  static unsigned rowSizeInBytes(int width, unsigned pixelFormat, unsigned type, int packing);
  static int nearestPowerOfTwo(int x, float bias = 0.5f);
  static int levelCount(int s, int t, int r);
  static bool isCompressed(unsigned pixelFormat);
  // Byte size of one level of the image's format at the given size (DXT minimum blocks included).
  uint64_t levelSizeInBytes(int s, int t, int r) const;

private:
  void deallocate();

  std::string fileName_;
  int s_ = 0, t_ = 0, r_ = 0;
  unsigned internalFormat_ = 0, pixelFormat_ = 0, dataType_ = 0;
  int packing_ = 4;
  int allocationMode_ = USE_NEW_DELETE;
  unsigned char* data_ = nullptr;
  int modifiedCount_ = 0;
  MipmapDataType mipmaps_;
};

// A new image (no outstanding reference) read from a DDS file through the file interface, or
// null. Truncated files are refused (logged), so no level holds unread bytes.
Image* readDDSImage(const char* path);
// The same from bytes already in memory; `path` only names the image.
Image* readDDSImageBytes(const unsigned char* bytes, size_t size, const char* path);

}  // namespace ogl
