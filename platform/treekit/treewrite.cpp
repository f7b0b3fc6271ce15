// Writes a tree object's records as a tree file, sections and values in the writer's order.
#include "platform/treekit/treekit.h"

namespace {
// Tokens go out exactly as integer values do, with no tag or length, so nothing in the bytes tells
// one from the other. Only the position in the stream does, which is why the order of calls in
// SaveTree is itself the format.
void token(CTreeFileAccess& a, int t) { a.SaveInt(t); }

// Expects at least 13 floats at m, the length of the material arrays in SIdvLighting. No count is
// written.
void saveMaterial(CTreeFileAccess& a, const float* m)
{
  for (int i = 0; i < 13; i++)
    a.SaveFloat(m[i]);
}

// Writes the token, a count of 8-float entries, then the floats. An empty block still writes its
// token and a count of 0.
void saveBlock(CTreeFileAccess& a, int t, const std::vector<float>& block)
{
  token(a, t);
  a.SaveInt(static_cast<int>(block.size() / 8));
  // The limit rounds down to whole entries so that the data agrees with the count: 20 floats give
  // a count of 2 and 16 floats, and the last 4 are left out.
  for (size_t i = 0; i < block.size() / 8 * 8; i++)
    a.SaveFloat(block[i]);
}
}  // namespace

// Builds the stream in a local accessor and leaves the tree unchanged. Optional sections are left
// out whole, opening and closing tokens included, when their record is absent.
std::vector<uint8_t> CSpeedTreeRT::SaveTree(bool withLeafLods) const
{
  const CTreeRecords& r = m_rec;
  CTreeFileAccess a;
  token(a, 1000);
  a.SaveString("__IdvSpt_02_");

  token(a, 1002);
  token(a, 2000); a.SaveString(r.branchTexture);
  token(a, 2001); a.SaveFloat(r.farLod);
  // A constant with no field behind it in the records; 2004 below is another.
  token(a, 2002); a.SaveByte(0);
  token(a, 2003); a.SaveFloat(r.nearLod);
  token(a, 2005); a.SaveInt(r.seed);
  token(a, 2006); a.SaveFloat(r.size);
  token(a, 2004); a.SaveInt(0);
  token(a, 2007); a.SaveFloat(r.sizeVariance);
  token(a, 1014);
  // The only branch count in the stream: sections 15000 and 16000 write one group per branch
  // without a count of their own.
  a.SaveInt(static_cast<int>(r.branches.size()));
  for (const SIdvBranchInfo& b : r.branches) {
    token(a, 1016);
    // Curves 0 to 7 take tokens 6000 to 6007. The ninth, curves[8], is written apart as 6017,
    // after the flags.
    for (int i = 0; i < 8; i++) {
      token(a, 6000 + i);
      a.SaveBranchParameter(b.curves[i]);
    }
    token(a, 6008); a.SaveInt(b.i6008);
    token(a, 6009); a.SaveInt(b.i6009);
    for (int i = 0; i < 5; i++) {
      token(a, 6010 + i);
      a.SaveFloat(b.values[i]);
    }
    token(a, 6015); a.SaveByte(b.f6015);
    token(a, 6016); a.SaveByte(b.f6016);
    token(a, 6017); a.SaveBranchParameter(b.curves[8]);
    token(a, 1017);
  }
  token(a, 1015);
  token(a, 1003);

  const SIdvLeafInfo& l = r.leaf;
  token(a, 1004);
  token(a, 3000); a.SaveFloat(l.v3000);
  token(a, 3001); a.SaveInt(l.i3001);
  token(a, 3002); a.SaveFloat(l.v3002);
  token(a, 3003); a.SaveByte(0);
  token(a, 3004); a.SaveFloat(-1.0f);
  token(a, 3009); a.SaveByte(l.f3009);
  token(a, 3010); a.SaveFloat(l.v3010);
  token(a, 3005); a.SaveFloat(-1.0f);
  token(a, 3006); a.SaveByte(0);
  token(a, 3007); a.SaveFloat(l.v3007);
  token(a, 3008); a.SaveInt(l.i3008);
  token(a, 1009);
  a.SaveInt(1006);
  a.SaveInt(static_cast<int>(l.textures.size()));
  for (const SIdvLeafTexture& t : l.textures) {
    a.SaveInt(1007);
    token(a, 4000); a.SaveByte(t.f4000);
    token(a, 4001); a.SaveVector(t.v4001);
    token(a, 4002); a.SaveFloat(t.v4002);
    token(a, 4003); a.SaveString(t.file);
    token(a, 4004); a.SaveVector(t.v4004);
    token(a, 4005); a.SaveVector(t.v4005);
    token(a, 4006); a.SaveVector(t.v4006);
    // Derived from v4005 as y / x, so 0.12 and 0.24 give 2. An x of zero or below gives 1 instead
    // of dividing by it.
    token(a, 4007); a.SaveFloat(t.v4005.x > 0 ? t.v4005.y / t.v4005.x : 1.0f);
    token(a, 1008);
  }
  a.SaveInt(1010);
  token(a, 1005);

  token(a, 1011);
  token(a, 5000); a.SaveVector({});
  token(a, 5001); a.SaveVector({});
  token(a, 5002); a.SaveVector(r.wind.v5002);
  token(a, 5003); a.SaveVector({});
  token(a, 5004); a.SaveVector(r.wind.v5004);
  token(a, 5005); a.SaveFloat(r.wind.v5005);
  token(a, 5006); a.SaveByte(0);
  token(a, 1012);
  token(a, 1001);

  // Needs both the caller's request and the record's flag. With the flag set and no levels, the
  // section is still written with a count of 0.
  if (withLeafLods && r.hasLeafLods) {
    token(a, 7000);
    a.SaveInt(static_cast<int>(r.leafLods.size()));
    for (const auto& level : r.leafLods) {
      token(a, 7002);
      // Leaves are not counted: each opens with 7004, and 7003 in its place ends the level.
      for (const CBillboardLeaf& b : level) {
        token(a, 7004);
        // The cast only changes the type for SaveLong; a colour whose alpha is 128 or more passes
        // as a negative number with the same 32 bits.
        token(a, 7006); a.SaveLong(static_cast<int>(b.color));
        token(a, 7007); a.SaveByte(b.b7007);
        token(a, 7008); a.SaveByte(b.lightScale);
        token(a, 7010); a.SaveVector(b.v7010);
        token(a, 7011); a.SaveByte(b.b7011);
        // Packs a 0 to 1 share into a byte, cutting off the fraction: 0.5 gives 127.5, stored as
        // 127. Values above 1 are held at 255, since the product would not fit a byte.
        token(a, 7012); a.SaveByte(b.v7012 > 1 ? 255 : static_cast<uint8_t>(b.v7012 * 255));
        token(a, 7013); a.SaveInt(b.i7013);
        token(a, 7015); a.SaveVector(b.position);
        token(a, 7016); a.SaveFloat(0);
        token(a, 7005);
      }
      token(a, 7003);
    }
    token(a, 7001);
  }

  const SIdvLighting& li = r.lighting;
  token(a, 8000);
  token(a, 8002); a.SaveInt(li.branchMethod);
  token(a, 8003); saveMaterial(a, li.branchMaterial);
  token(a, 8004); a.SaveInt(li.leafMethod);
  token(a, 8005); saveMaterial(a, li.leafMaterial);
  token(a, 8006); a.SaveFloat(li.leafAdjustment);
  token(a, 8007); a.SaveInt(li.staticStyle);
  token(a, 8008); a.SaveInt(li.frondMethod);
  token(a, 8009); saveMaterial(a, li.frondMaterial);
  token(a, 8001);

  const SIdvLod& lo = r.lod;
  token(a, 9000);
  token(a, 9002); a.SaveInt(lo.i9002);
  token(a, 9003); a.SaveFloat(lo.a);
  token(a, 9004); a.SaveFloat(lo.b);
  token(a, 9009); a.SaveFloat(lo.v9009);
  token(a, 9005);
  token(a, 9007); a.SaveInt(lo.i9007);
  token(a, 9008); a.SaveFloat(lo.v9008);
  token(a, 9010); a.SaveFloat(lo.v9010);
  // Taken from its own field, not from leafLods.size(), so it is written even when the leaf levels
  // are left out.
  token(a, 9011); a.SaveInt(r.numLeafLods);
  token(a, 9012); a.SaveFloat(lo.v9012);
  token(a, 9013); a.SaveFloat(lo.v9013);
  token(a, 9014); a.SaveFloat(lo.v9014);
  token(a, 9006);
  token(a, 9001);

  token(a, 11000);
  token(a, 11002); a.SaveInt(r.newWind);
  token(a, 11001);

  // The texture coordinate record is split over two sections: the blocks here, the composite name
  // and projected coordinates in section 20000 near the end. Both hang on the same pointer.
  if (r.texCoords) {
    token(a, 10000);
    saveBlock(a, 10002, r.texCoords->leafMap);
    saveBlock(a, 10003, r.texCoords->list10003);
    saveBlock(a, 10004, r.texCoords->frondMap);
    token(a, 10001);
  }
  if (!r.collision.empty()) {
    token(a, 12000);
    for (const SShape& s : r.collision) {
      // The type picks both the token and the number of dimensions: type 0 writes 12002 and one
      // float, type 2 writes 12004 and three. It must stay within 0 to 2, as dims holds three.
      token(a, 12002 + s.type);
      // x and z change sign between record and file, as they do for the projection vectors in
      // section 18000.
      a.SaveVector({-s.position.x, s.position.y, -s.position.z});
      for (int i = 0; i <= s.type; i++)
        a.SaveFloat(s.dims[i]);
    }
    token(a, 12001);
  }

  const CFrondEngine& f = r.fronds;
  token(a, 13000);
  token(a, 13002); a.SaveInt(f.i13002);
  token(a, 13003); a.SaveInt(f.type);
  token(a, 13004); a.SaveInt(f.count0);
  token(a, 13005); a.SaveBranchParameter(f.curve);
  token(a, 13006); a.SaveInt(f.count1);
  token(a, 13007); a.SaveByte(f.f13007);
  token(a, 13009); a.SaveInt(f.i13009);
  token(a, 13010); a.SaveFloat(f.v13010);
  token(a, 13011); a.SaveFloat(f.v13011);
  token(a, 13012); a.SaveFloat(f.v13012);
  token(a, 13013); a.SaveFloat(f.v13013);
  token(a, 14007); a.SaveInt(f.i14007);
  token(a, 14008); a.SaveInt(f.i14008);
  token(a, 13008);
  a.SaveInt(static_cast<int>(f.textures.size()));
  for (const SFrondTexture& t : f.textures) {
    a.SaveInt(14000);
    token(a, 14002); a.SaveString(t.file);
    for (int i = 0; i < 4; i++) {
      token(a, 14003 + i);
      a.SaveFloat(t.values[i]);
    }
    token(a, 14001);
  }
  token(a, 13001);

  token(a, 15000);
  // One pair per branch in the order of section 1014, which is all that ties a pair to its branch.
  for (const SIdvBranchInfo& b : r.branches) {
    token(a, 15002); a.SaveByte(b.textureControl);
    token(a, 15003); a.SaveFloat(b.textureValue);
  }
  token(a, 15001);
  token(a, 16000);
  for (const SIdvBranchInfo& b : r.branches) {
    token(a, 16002); a.SaveFloat(b.flare16002);
    token(a, 16003); a.SaveInt(b.flare16003);
    for (int i = 0; i < 9; i++) {
      token(a, 16004 + i);
      a.SaveFloat(b.flares[i]);
    }
  }
  token(a, 16001);
  // This value and the next stand after the closing 16001, outside any section, as do 21000 to
  // 22000 at the end.
  token(a, 16013); a.SaveInt(r.i16013);
  token(a, 16014); a.SaveFloat(r.c16014);

  if (r.projection) {
    token(a, 18000);
    for (int i = 0; i < 3; i++) {
      const IdvVec3& v = r.projection->vectors[i];
      token(a, 18002 + i);
      a.SaveVector({-v.x, v.y, -v.z});
    }
    token(a, 18005); a.SaveString(r.projection->file);
    token(a, 18001);
  }
  // Tests the flag and not the text, so empty user data still gets its section.
  if (r.hasUserData) {
    token(a, 19000);
    token(a, 19002); a.SaveString(r.userData);
    token(a, 19001);
  }
  if (r.texCoords) {
    token(a, 20000);
    token(a, 20002); a.SaveString(r.texCoords->composite);
    token(a, 20003); a.SaveByte(r.texCoords->f10006);
    token(a, 20004); a.SaveByte(r.texCoords->f10007);
    token(a, 20005);
    for (float v : r.texCoords->projected)
      a.SaveFloat(v);
    token(a, 20001);
  }
  token(a, 21000); a.SaveFloat(r.wind21000);
  token(a, 21001); a.SaveFloat(r.wind21001);
  token(a, 22000); a.SaveByte(r.switch22000);
  return a.Data();
}
