// Texture atlases: sub-image rectangles of a few shared textures, looked up by base name.
#include "ogl/atlas.h"

#include <cstdio>
#include <cstring>

#include "app/core/file.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"

piTextureAtlasSet& piTextureAtlasSet::Instance()
{
  static piTextureAtlasSet* set = new piTextureAtlasSet;
  return *set;
}

// Entries go straight into the shared map. Reading stops at the end of the file or at the first
// line without five fields; the entries before it stay and the result is still 0.
int piTextureAtlasSet::Load(const char* atlasPath)
{
  if (!atlasPath)
    return -1;
  std::string path = atlasPath;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) {
    fprintf(stderr, "atlas: %s has no extension, so no description file\n", atlasPath);
    return -1;
  }
  int texture = ldpixLoadTexture(atlasPath, 0xFFFF00FFu, 0);
  if (texture < 0)
    return -1;
  // The description sits beside the image: "maps/ui.tga" pairs with "maps/ui.atlas".
  std::string description = path.substr(0, dot) + ".atlas";
  int f = fileOpen(description.c_str());
  if (f < 0)
    return -1;
  char line[256];
  for (;;) {
    if (fileGets(f, line, sizeof line) <= 0)
      break;
    // The whole name is read so that the numbers follow it; names keep their first 31 characters.
    char name[256];
    piTextureInfo info;
    info.texture = texture;
    if (sscanf(line, "%255s %f %f %f %f", name, &info.u1, &info.v1, &info.u2, &info.v2) != 5)
      break;
    name[31] = '\0';
    // A name met again, in this atlas or a later one, replaces the earlier texture and rectangle.
    entries_[name] = info;
  }
  fileClose(f);
  return 0;
}

bool piTextureAtlasSet::Find(const std::string& key, piTextureInfo* out) const
{
  auto it = entries_.find(key);
  if (it == entries_.end())
    return false;
  if (out)
    *out = it->second;
  return true;
}

// Cuts up to the last slash of either kind, then drops only the last extension:
// "ui\icons/flag.big.tga" is looked up as "flag.big". The match is case-sensitive.
bool piTextureAtlasSet::Lookup(const char* imagePath, piTextureInfo* out) const
{
  if (!imagePath || !out)
    return false;
  std::string key = imagePath;
  size_t slash = key.find_last_of("/\\");
  if (slash != std::string::npos)
    key.erase(0, slash + 1);
  size_t dot = key.rfind('.');
  if (dot != std::string::npos)
    key.resize(dot);
  return Find(key, out);
}

void piTextureInfoWhole(int texture, piTextureInfo* out)
{
  out->texture = texture;
  float u, v;
  // The UV scale becomes the far corner: 0.75 and 1 give the rectangle 0, 0 to 0.75, 1.
  if (piGetTextureUVScale(texture, 0, &u, &v)) {
    out->u1 = 0;
    out->v1 = 0;
    out->u2 = u;
    out->v2 = v;
  }
}
