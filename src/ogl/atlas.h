// Texture atlases: interface and map images packed into a few textures, each described by a
// ".atlas" text file of "name u1 v1 u2 v2" lines. Lookups by an image path's base name give the
// atlas texture and the sub-image's rectangle.
#pragma once

#include <map>
#include <string>

// A sub-image: the texture handle and its rectangle in texture coordinates.
struct piTextureInfo {
  int texture = -1;
  float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
};

class piTextureAtlasSet {
public:
  // The single set of the process (created on first use, never destroyed).
  static piTextureAtlasSet& Instance();
  // Loads an atlas image and its description; 0, or -1 on failure.
  int Load(const char* atlasPath);
  // The atlas entry of the path's base name (folders and extension dropped); false, with `out`
  // left alone, when no atlas names it (the caller may load the image as a texture of its own).
  bool Lookup(const char* imagePath, piTextureInfo* out) const;
  // The entry of a base name; false when no atlas names it.
  bool Find(const std::string& key, piTextureInfo* out) const;
  // Forgets every entry (tests).
  void Clear() { entries_.clear(); }

private:
  piTextureAtlasSet() = default;
  std::map<std::string, piTextureInfo> entries_;
};

// A texture of its own as a sub-image: the handle, and the whole of its top level (0, 0 to its UV
// scale) when the texture has one; the rectangle is left alone for a handle without a texture.
void piTextureInfoWhole(int texture, piTextureInfo* out);
