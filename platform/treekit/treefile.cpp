// The tree file reader and writer of the tree kit. Each section reader names the message a read
// past the end raises, so a cut file fails with that section's text.
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/treekit/treekit.h"

// Written only when LoadTree fails. A later successful load leaves the old text in place, so it
// means something only right after LoadTree has returned false.
std::string CSpeedTreeRT::s_error;
bool CSpeedTreeRT::s_textureFlip = false;
bool CSpeedTreeRT::s_switch22000 = false;
// Each successful LoadTree copies this into the tree's m_windSpan.
int CSpeedTreeRT::s_numWindMatrices = 4;

namespace {
const char* const kMagic = "__IdvSpt_02_";
// parseLeafLods sizes its list from the announced count before it reads a single level, so this
// cap is what bounds that allocation.
constexpr int kMaxLeafLods = 256;
// A full cache evicts nothing: further curves are parsed on each request and simply not kept.
constexpr size_t kMaxCachedCurves = 4096;

// One cache serves all trees of the process, keyed by the exact curve text. Being local to the
// function, it is built on first use and does not depend on the order in which static objects are
// initialised.
std::map<std::string, CIdvBezierSpline>& curveCache()
{
  static std::map<std::string, CIdvBezierSpline> cache;
  return cache;
}

// The exception unwinds through however many section readers are nested and is caught in LoadTree,
// which turns it into a false result. No reader in between has to pass an error code along.
[[noreturn]] void raise(const char* message) { throw IdvFileError(message); }

// The format must hold exactly one %d. The result is cut to fit the buffer.
[[noreturn]] void raiseToken(const char* format, int token)
{
  char buf[128];
  std::snprintf(buf, sizeof buf, format, token);
  throw IdvFileError(buf);
}

// The value sections all read alike: the first token after the opening one is a value token,
// then values until the end token. handle() returns false for a token the section does not know.
// With premature set, running out of data after a value raises that message.
template <class Handle>
void readValues(CTreeFileAccess& a, const char* message, int endToken, Handle handle,
                const char* premature = nullptr)
{
  // Sections nest, as branch levels do inside the general section, so the enclosing section's text
  // is put back at the end. After a throw it stays as it was, because the whole load is then given
  // up.
  const char* outer = a.Section();
  // With premature given, a read past the end raises that text, while an unknown token still
  // raises message.
  a.SetSection(premature ? premature : message);
  int token = a.ParseInt();
  for (;;) {
    // The first token is handled before any comparison with endToken, so an empty section is
    // refused: 1003 straight after 1002 reaches the handler, which does not know it. The minimum
    // sizes used for the count checks rely on each section holding at least one value token.
    if (!handle(token))
      raise(message);
    if (premature && a.AtEnd())
      raise(premature);
    token = a.ParseInt();
    if (token == endToken)
      break;
  }
  a.SetSection(outer);
}

// Reads 13 floats in file order; m must have room for all of them.
void readMaterial(CTreeFileAccess& a, float* m)
{
  for (int i = 0; i < 13; i++)
    m[i] = a.ParseFloat();
}

// Reads one branch level, from its opening 1016 to 1017. Values whose tokens are absent keep the
// defaults of SIdvBranchInfo, and a repeated token overwrites the earlier value.
SIdvBranchInfo parseBranchInfo(CTreeFileAccess& a)
{
  a.SetSection("malformed branch data");
  if (a.ParseInt() != 1016)
    raise("malformed branch data");
  SIdvBranchInfo b;
  readValues(a, "malformed general branch information", 1017, [&](int t) {
    // Tokens map to slots by subtraction, so 6003 fills curves[3] and 6012 fills values[2]. The
    // ninth curve has the separate token 6017 because 6008 to 6016 are taken by other values.
    if (t >= 6000 && t <= 6007)
      b.curves[t - 6000] = a.ParseBranchParameter();
    else if (t == 6017)
      b.curves[8] = a.ParseBranchParameter();
    else if (t == 6008)
      b.i6008 = a.ParseInt();
    else if (t == 6009)
      b.i6009 = a.ParseInt();
    else if (t >= 6010 && t <= 6014)
      b.values[t - 6010] = a.ParseFloat();
    else if (t == 6015)
      b.f6015 = a.ParseByte() != 0;
    else if (t == 6016)
      b.f6016 = a.ParseByte() != 0;
    else
      return false;
    return true;
  });
  return b;
}

// The order of the levels matters beyond this section: parseTextureControls and parseFlares later
// walk r.branches in the same order and carry no index of their own.
void parseBranches(CTreeFileAccess& a, CTreeRecords& r)
{
  a.SetSection("malformed branch data");
  // A second 1014 section replaces the levels of the first instead of adding to them.
  r.branches.clear();
  int count = a.ParseInt();
  // A branch level takes at least 8 bytes (1016, a value token ... 1017); counts beyond what the
  // data could hold are refused before anything is allocated.
  if (count < 0 || static_cast<size_t>(count) > a.Remaining() / 8)
    raise("malformed branch data");
  for (int i = 0; i < count; i++)
    r.branches.push_back(parseBranchInfo(a));
  a.SetSection("malformed branch data");
  // This also catches a count that disagrees with the data: with a count of 2 and three levels
  // stored, the third level's 1016 is found where 1015 is due.
  if (a.ParseInt() != 1015)
    raise("malformed branch data");
}

void parseGeneral(CTreeFileAccess& a, CTreeRecords& r)
{
  readValues(a, "malformed general tree information", 1003, [&](int t) {
    switch (t) {
      // parseBranches leaves its own section text behind, so the general one is set again for the
      // values that follow.
      case 1014: parseBranches(a, r); a.SetSection("malformed general tree information"); break;
      case 2000: r.branchTexture = a.ParseFileName(); break;
      case 2001: r.farLod = a.ParseFloat(); break;
      // The value is dropped but must still be read, or its bytes would be taken for the next
      // token. The same holds for the other discarded reads in these sections.
      case 2002: a.ParseByte(); break;
      case 2003: r.nearLod = a.ParseFloat(); break;
      case 2004: a.ParseInt(); break;
      case 2005: {
        int seed = a.ParseInt();
        // A stored 1 leaves r.seed at the value it already had.
        if (seed != 1)
          r.seed = seed;  // 0 asks for a fresh seed when the geometry is computed
        break;
      }
      case 2006: r.size = a.ParseFloat(); break;
      case 2007: r.sizeVariance = a.ParseFloat(); break;
      default: return false;
    }
    return true;
  });
}

// Reads one leaf texture up to its 1008. The section text it sets is still in force on return, so
// the caller has to restore its own.
SIdvLeafTexture parseLeafTexture(CTreeFileAccess& a)
{
  a.SetSection("malformed single leaf information");
  a.ParseInt();  // 1007
  SIdvLeafTexture lt;
  readValues(a, "malformed single leaf information", 1008, [&](int t) {
    switch (t) {
      case 4000: lt.f4000 = a.ParseByte() != 0; break;
      case 4001: lt.v4001 = a.ParseVector(); break;
      case 4002: lt.v4002 = a.ParseFloat(); break;
      case 4003: lt.file = a.ParseFileName(); break;
      case 4004: lt.v4004 = a.ParseVector(); break;
      case 4005: lt.v4005 = a.ParseVector(); break;
      case 4006: lt.v4006 = a.ParseVector(); break;
      // Only the part after the last slash or backslash is kept, so the folders of the authoring
      // machine do not reach the records.
      case 4007: a.ParseFloat(); break;
      default: return false;
    }
    return true;
  });
  return lt;
}

void parseLeafInfo(CTreeFileAccess& a, CTreeRecords& r)
{
  SIdvLeafInfo& l = r.leaf;
  const char* msg = "malformed general leaf information";
  readValues(a, msg, 1005, [&](int t) {
    switch (t) {
      case 3000: l.v3000 = a.ParseFloat(); break;
      case 3001: l.i3001 = a.ParseInt(); break;
      case 3002: l.v3002 = a.ParseFloat(); break;
      case 3003: case 3006: a.ParseByte(); break;
      case 3004: case 3005: a.ParseFloat(); break;
      case 3007: l.v3007 = a.ParseFloat(); break;
      case 3008: l.i3008 = a.ParseInt(); break;
      case 3009: l.f3009 = a.ParseByte() != 0; break;
      case 3010: l.v3010 = a.ParseFloat(); break;
      // The order here is fixed: 1006, the count, that many leaf textures, then 1010. The list is
      // built aside and moved in at the end, so a failure part way leaves l.textures as it was,
      // and a repeated 1009 replaces the list.
      case 1009: {
        a.ParseInt();  // 1006
        int count = a.ParseInt();
        // A leaf texture takes at least 12 bytes (1007, one value token, 1008).
        if (count < 0 || static_cast<size_t>(count) > a.Remaining() / 12)
          raise(msg);
        std::vector<SIdvLeafTexture> list;
        list.reserve(count);
        for (int i = 0; i < count; i++)
          list.push_back(parseLeafTexture(a));
        a.SetSection(msg);
        a.ParseInt();  // 1010
        l.textures = std::move(list);
        break;
      }
      default: return false;
    }
    return true;
  });
}

void parseWind(CTreeFileAccess& a, CTreeRecords& r)
{
  readValues(a, "malformed general wind information", 1012, [&](int t) {
    switch (t) {
      case 5000: case 5001: case 5003: a.ParseVector(); break;
      case 5002: r.wind.v5002 = a.ParseVector(); break;
      case 5004: r.wind.v5004 = a.ParseVector(); break;
      case 5005: r.wind.v5005 = a.ParseFloat(); break;
      case 5006: a.ParseByte(); break;
      default: return false;
    }
    return true;
  });
}

// Reads the values of one leaf up to 7005; parseLeafLods has already consumed the opening 7004.
CBillboardLeaf parseBillboardLeaf(CTreeFileAccess& a)
{
  CBillboardLeaf b;
  readValues(a, "malformed billboard leaf", 7005, [&](int t) {
    switch (t) {
      // The field takes eight bytes in the file, of which ParseLong returns the low four. The cast
      // keeps their bit pattern even when the top bit is set.
      case 7006: b.color = static_cast<uint32_t>(a.ParseLong()); break;
      case 7007: b.b7007 = a.ParseByte(); break;
      case 7008: b.lightScale = a.ParseByte(); break;
      case 7010: b.v7010 = a.ParseVector(); break;
      case 7011: b.b7011 = a.ParseByte(); break;
      // Maps the byte range 0 to 255 onto 0 to 1, so 51 becomes 0.2.
      case 7012: b.v7012 = a.ParseByte() / 255.0f; break;
      case 7013: b.i7013 = a.ParseInt(); break;
      case 7015: b.position = a.ParseVector(); break;
      case 7016: a.ParseFloat(); break;
      default: return false;
    }
    return true;
  });
  return b;
}

// Reads levels framed by 7002 and 7003, each holding any number of leaves opened by 7004, until
// 7001 ends the section. Unlike the sections read by readValues, both the section and a level may
// be empty.
void parseLeafLods(CTreeFileAccess& a, CTreeRecords& r)
{
  a.SetSection("malformed leaf lod data");
  int levels = a.ParseInt();
  if (levels < 0)
    raise("malformed leaf lod data");
  if (levels > kMaxLeafLods)
    raise("too many leaf lod levels");
  r.numLeafLods = levels;
  // All announced levels exist from here on, so the loop can index by read. Levels the file
  // announces but does not store stay empty.
  r.leafLods.assign(levels, {});
  int read = 0;
  for (;;) {
    a.SetSection("malformed leaf lod data");
    int token = a.ParseInt();
    if (token == 7001)
      break;
    // This must come before r.leafLods[read] is used. It also runs before the token is checked, so
    // whatever follows the last announced level, other than 7001, is reported as too many levels.
    if (read >= levels)
      raise("too many leaf lod levels");
    if (token != 7002)
      raise("malformed leaf lod data");
    for (;;) {
      a.SetSection("malformed leaf lod data");
      token = a.ParseInt();
      if (token == 7003)
        break;
      if (token != 7004)
        raise("malformed leaf lod data");
      r.leafLods[read].push_back(parseBillboardLeaf(a));
    }
    read++;
  }
  // Set only once 7001 has been reached.
  r.hasLeafLods = true;
}

void parseLighting(CTreeFileAccess& a, CTreeRecords& r)
{
  SIdvLighting& l = r.lighting;
  readValues(a, "malformed lighting information", 8001, [&](int t) {
    switch (t) {
      case 8002: l.branchMethod = a.ParseInt(); break;
      case 8003: readMaterial(a, l.branchMaterial); break;
      case 8004: l.leafMethod = a.ParseInt(); break;
      case 8005: readMaterial(a, l.leafMaterial); break;
      case 8006: l.leafAdjustment = a.ParseFloat(); break;
      case 8007: l.staticStyle = a.ParseInt(); break;
      case 8008: l.frondMethod = a.ParseInt(); break;
      case 8009: readMaterial(a, l.frondMaterial); break;
      default: return false;
    }
    return true;
  });
}

void parseEngineLod(CTreeFileAccess& a, CTreeRecords& r)
{
  SIdvLod& l = r.lod;
  readValues(a, "malformed engine lod data", 9006, [&](int t) {
    switch (t) {
      case 9007: l.i9007 = a.ParseInt(); break;
      case 9008: l.v9008 = a.ParseFloat(); break;
      case 9010: l.v9010 = a.ParseFloat(); break;
      // This section is read after the leaf lods of the header, so its value replaces the count
      // stored by parseLeafLods.
      case 9011: r.numLeafLods = a.ParseInt(); break;
      case 9012: l.v9012 = a.ParseFloat(); break;
      case 9013: l.v9013 = a.ParseFloat(); break;
      case 9014: l.v9014 = a.ParseFloat(); break;
      default: return false;
    }
    return true;
  });
}

// Carries its own lod values and, under 9005, the nested engine section that ends with 9006. Both
// fill the same r.lod.
void parseLod(CTreeFileAccess& a, CTreeRecords& r)
{
  const char* premature = "premature end of file reached parsing new lod info";
  readValues(a, "malformed lod info", 9001, [&](int t) {
    switch (t) {
      case 9002: r.lod.i9002 = a.ParseInt(); break;
      case 9003: r.lod.a = a.ParseFloat(); break;
      case 9004: r.lod.b = a.ParseFloat(); break;
      case 9009: r.lod.v9009 = a.ParseFloat(); break;
      case 9005: parseEngineLod(a, r); a.SetSection(premature); break;
      default: return false;
    }
    return true;
  }, premature);
}

void parseTexCoords(CTreeFileAccess& a, CTreeRecords& r)
{
  const char* premature = "premature end of file reached parsing texture coordinate info";
  // A fresh object drops whatever an earlier section 10000 stored. Its existence is also what lets
  // LoadTree read a later section 20000.
  r.texCoords = std::make_unique<SEmbeddedTexCoords>();
  SEmbeddedTexCoords& tc = *r.texCoords;
  readValues(a, "malformed texture coord info", 10001, [&](int t) {
    switch (t) {
      case 10002: tc.leafMap = a.ParseFloatBlock(false); break;
      // Of the three blocks only this one can have its odd elements negated. The switch is
      // consulted while parsing, so changing it later does not affect a tree already loaded.
      case 10003: tc.list10003 = a.ParseFloatBlock(CSpeedTreeRT::TextureFlip()); break;
      case 10004: tc.frondMap = a.ParseFloatBlock(false); break;
      case 10005: tc.composite = a.ParseFileName(); break;
      case 10006: tc.f10006 = a.ParseByte() != 0; break;
      case 10007: tc.f10007 = a.ParseByte() != 0; break;
      default: return false;
    }
    return true;
  }, premature);
}

void parseNewWind(CTreeFileAccess& a, CTreeRecords& r)
{
  readValues(a, "malformed new wind info", 11001, [&](int t) {
    if (t != 11002)
      return false;
    r.newWind = a.ParseInt();
    return true;
  }, "premature end of file reached parsing new wind info");
}

void parseCollision(CTreeFileAccess& a, CTreeRecords& r)
{
  std::vector<SShape> list;
  readValues(a, "malformed collision object info", 12001, [&](int t) {
    if (t < 12002 || t > 12004)
      return false;
    SShape s;
    // The type doubles as the number of extra dimensions: 12002 gives type 0 and one float, 12003
    // type 1 and two floats, 12004 type 2 and three floats.
    s.type = t - 12002;
    s.position = a.ParseVector();
    // Negating x and z turns the position half way round the y axis, so (1, 2, 3) becomes (-1, 2,
    // -3). parseProjection treats its vectors the same way.
    s.position.x = -s.position.x;
    s.position.z = -s.position.z;
    for (int i = 0; i <= s.type; i++)
      s.dims[i] = a.ParseFloat();
    list.push_back(s);
    return true;
  }, "premature end of file reached parsing collision object info");
  // The shapes reach the records only after the end token, and they replace those of an earlier
  // section.
  r.collision = std::move(list);
  r.hasCollision = true;
}

// Follows the same pattern as readValues, first token handled before the end token is looked for,
// but is written out so that the error can name the offending token. Token 14003 fills values[0]
// and 14006 fills values[3].
SFrondTexture parseFrondTexture(CTreeFileAccess& a)
{
  a.ParseInt();  // 14000
  SFrondTexture ft;
  int token = a.ParseInt();
  for (;;) {
    if (token == 14002)
      ft.file = a.ParseFileName();
    else if (token >= 14003 && token <= 14006)
      ft.values[token - 14003] = a.ParseFloat();
    else
      raiseToken("malformed frond texture information (token %d)", token);
    token = a.ParseInt();
    if (token == 14001)
      break;
  }
  return ft;
}

void parseFronds(CTreeFileAccess& a, CTreeRecords& r)
{
  CFrondEngine& f = r.fronds;
  // This text stays in force through the nested frond textures too, so data cut anywhere in the
  // section is reported with token 13000.
  a.SetSection("malformed frond info (token 13000)");
  int token = a.ParseInt();
  for (;;) {
    switch (token) {
      case 13002: f.i13002 = a.ParseInt(); break;
      case 13003: f.type = a.ParseInt(); break;
      case 13004: f.count0 = a.ParseInt(); break;
      case 13005: f.curve = a.ParseBranchParameter(); break;
      case 13006: f.count1 = a.ParseInt(); break;
      case 13007: f.f13007 = a.ParseByte() != 0; break;
      case 13009: f.i13009 = a.ParseInt(); break;
      case 13010: f.v13010 = a.ParseFloat(); break;
      case 13011: f.v13011 = a.ParseFloat(); break;
      case 13012: f.v13012 = a.ParseFloat(); break;
      case 13013: f.v13013 = a.ParseFloat(); break;
      case 14007: f.i14007 = a.ParseInt(); break;
      case 14008: f.i14008 = a.ParseInt(); break;
      case 13008: {
        // Here token still holds 13008, and that is the number a refused count reports.
        int count = a.ParseInt();
        // A frond texture takes at least 12 bytes (14000, one value token, 14001).
        if (count < 0 || static_cast<size_t>(count) > a.Remaining() / 12)
          raiseToken("malformed frond info (token %d)", token);
        std::vector<SFrondTexture> list;
        for (int i = 0; i < count; i++)
          list.push_back(parseFrondTexture(a));
        f.textures = std::move(list);
        break;
      }
      default: raiseToken("malformed frond info (token %d)", token);
    }
    token = a.ParseInt();
    if (token == 13001)
      break;
  }
}

// The section stores no count: it holds one pair of 15002 and 15003 for each branch level, in the
// order parseBranches stored them. A tree without branches must have 15001 straight away.
void parseTextureControls(CTreeFileAccess& a, CTreeRecords& r)
{
  const char* msg = "malformed texture controls";
  a.SetSection(msg);
  for (SIdvBranchInfo& b : r.branches) {
    if (a.ParseInt() != 15002)
      raise(msg);
    b.textureControl = a.ParseByte() != 0;
    if (a.ParseInt() != 15003)
      raise(msg);
    b.textureValue = a.ParseFloat();
  }
  if (a.ParseInt() != 15001)
    raise(msg);
}

void parseFlares(CTreeFileAccess& a, CTreeRecords& r)
{
  const char* msg = "malformed flare info";
  a.SetSection(msg);
  for (SIdvBranchInfo& b : r.branches) {
    if (a.ParseInt() != 16002)
      raise(msg);
    b.flare16002 = a.ParseFloat();
    if (a.ParseInt() != 16003)
      raise(msg);
    b.flare16003 = a.ParseInt();
    // The nine values must come in ascending token order with none left out; 16004 fills flares[0]
    // and 16012 fills flares[8].
    for (int t = 16004; t <= 16012; t++) {
      if (a.ParseInt() != t)
        raise(msg);
      b.flares[t - 16004] = a.ParseFloat();
    }
  }
  if (a.ParseInt() != 16001)
    raise(msg);
}

void parseProjection(CTreeFileAccess& a, CTreeRecords& r)
{
  // Built aside and handed over after 18001, so a section that fails leaves r.projection
  // unchanged.
  auto p = std::make_unique<SProjection>();
  a.SetSection("malformed frond info (token 18000)");
  int token = a.ParseInt();
  for (;;) {
    if (token >= 18002 && token <= 18004) {
      IdvVec3 v = a.ParseVector();
      v.x = -v.x;
      v.z = -v.z;
      p->vectors[token - 18002] = v;
    } else if (token == 18005) {
      p->file = a.ParseFileName();
    } else {
      raiseToken("malformed frond info (token %d)", token);
    }
    token = a.ParseInt();
    if (token == 18001)
      break;
  }
  r.projection = std::move(p);
}

// Every read here is bounded, so a section without its end token runs out of data and fails
// instead of looping.
void parseUserData(CTreeFileAccess& a, CTreeRecords& r)
{
  a.SetSection("premature end of file reached parsing user data");
  int token = a.ParseInt();
  for (;;) {
    // Other tokens are passed over four bytes at a time instead of being refused. The string is
    // consumed whole, so bytes inside it cannot be mistaken for the end token.
    if (token == 19002) {
      r.userData = a.ParseString();
      r.hasUserData = true;
    }
    token = a.ParseInt();
    if (token == 19001)
      break;
  }
}

void parseCompositePlacement(CTreeFileAccess& a, CTreeRecords& r)
{
  // Requires the object made by parseTexCoords; LoadTree checks for it before calling. Values
  // found here overwrite the composite name and the two flags read from section 10000.
  SEmbeddedTexCoords& tc = *r.texCoords;
  readValues(a, "malformed texture coord info", 20001, [&](int t) {
    switch (t) {
      case 20002: tc.composite = a.ParseFileName(); break;
      case 20003: tc.f10006 = a.ParseByte() != 0; break;
      case 20004: tc.f10007 = a.ParseByte() != 0; break;
      case 20005:
        for (float& f : tc.projected)
          f = a.ParseFloat();
        break;
      default: return false;
    }
    return true;
  }, "premature end of file reached parsing texture coordinate info");
}
}  // namespace

// ---- access -------------------------------------------------------------------------------

CTreeFileAccess::CTreeFileAccess(const void* data, int length)
{
  // The bytes are copied, so the caller's buffer is not needed afterwards. Null data or a length
  // of zero or less gives an empty file, and the first read then raises the current section's
  // text.
  if (data && length > 0)
    m_data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
}

// Comparing with what remains, instead of adding n to the position, leaves no sum that could
// overflow for a huge n.
void CTreeFileAccess::need(size_t n)
{
  if (n > Remaining())
    raise(m_section);
}

int CTreeFileAccess::PeekInt()
{
  need(4);
  // Assembled byte by byte, lowest first, so the result does not depend on the machine's byte
  // order: E8 03 00 00 gives 232 + 3 * 256 = 1000. The top byte is widened to unsigned before its
  // shift so that it never moves into a sign bit.
  uint32_t v = m_data[m_pos] | m_data[m_pos + 1] << 8 | m_data[m_pos + 2] << 16 |
               static_cast<uint32_t>(m_data[m_pos + 3]) << 24;
  return static_cast<int32_t>(v);
}

int CTreeFileAccess::ParseInt()
{
  int v = PeekInt();
  m_pos += 4;
  return v;
}

float CTreeFileAccess::ParseFloat()
{
  int bits = ParseInt();
  float f;
  // The bits are copied because reading an int through a float pointer would break the language's
  // aliasing rules.
  std::memcpy(&f, &bits, 4);
  return f;
}

int CTreeFileAccess::ParseLong()
{
  // Asking for all eight bytes first means that a field cut in its upper half fails here, before
  // the position is moved past the end.
  need(8);
  int v = ParseInt();
  m_pos += 4;
  return v;
}

uint8_t CTreeFileAccess::ParseByte()
{
  need(1);
  return m_data[m_pos++];
}

// A length of 0 or less is the empty string and moves past the length only.
std::string CTreeFileAccess::ParseString()
{
  int n = ParseInt();
  if (n <= 0)
    return {};
  need(static_cast<size_t>(n));
  std::string s(reinterpret_cast<const char*>(&m_data[m_pos]), static_cast<size_t>(n));
  m_pos += n;
  return s;
}

std::string CTreeFileAccess::ParseFileName()
{
  std::string s = ParseString();
  // Both separators count, whatever the platform: "trees\bark.tga" and "trees/bark.tga" both give
  // "bark.tga". A name ending in a separator gives an empty string.
  size_t cut = s.find_last_of("/\\");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

IdvVec3 CTreeFileAccess::ParseVector()
{
  IdvVec3 v;
  v.x = ParseFloat();
  v.y = ParseFloat();
  v.z = ParseFloat();
  return v;
}

// Curve texts repeat between branches and trees, so each distinct text is parsed once while the
// cache has room. A text that parse refuses at its header does not fail the load: it yields a
// curve without points, which is cached like the others.
CIdvBezierSpline CTreeFileAccess::ParseBranchParameter()
{
  std::string text = ParseString();
  auto& cache = curveCache();
  // One search serves both the look-up and the insertion of a new curve.
  auto it = cache.lower_bound(text);
  if (it != cache.end() && it->first == text)
    return it->second;
  CIdvBezierSpline curve;
  curve.parse(text);
  // The curve is copied into the cache because it is still returned below; the text is no longer
  // needed and is moved.
  if (cache.size() < kMaxCachedCurves)
    cache.emplace_hint(it, std::move(text), curve);
  return curve;
}

std::vector<float> CTreeFileAccess::ParseFloatBlock(bool negateT)
{
  int n = ParseInt();
  if (n <= 0)
    return {};
  // An item is eight floats, 32 bytes. The test precedes the allocation, so a count the data
  // cannot hold never reserves memory: n = 3 needs 96 bytes and yields 24 floats.
  if (static_cast<size_t>(n) > Remaining() / 32)
    raise(m_section);
  std::vector<float> out(static_cast<size_t>(n) * 8);
  for (size_t i = 0; i < out.size(); i++) {
    out[i] = ParseFloat();
    // Odd positions are the second of each pair of floats, so four of the eight floats of an item
    // change sign.
    if (negateT && (i & 1))
      out[i] = -out[i];
  }
  return out;
}

// The inverse of PeekInt, lowest byte first: 1000 is stored as E8 03 00 00.
void CTreeFileAccess::SaveInt(int v)
{
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++)
    m_data.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void CTreeFileAccess::SaveFloat(float v)
{
  int bits;
  std::memcpy(&bits, &v, 4);
  SaveInt(bits);
}

// The upper four bytes are zero even for a negative value. ParseLong ignores them, so the value
// still reads back unchanged.
void CTreeFileAccess::SaveLong(int v)
{
  SaveInt(v);
  SaveInt(0);
}

void CTreeFileAccess::SaveByte(uint8_t v) { m_data.push_back(v); }

void CTreeFileAccess::SaveString(const std::string& s)
{
  SaveInt(static_cast<int>(s.size()));
  m_data.insert(m_data.end(), s.begin(), s.end());
}

void CTreeFileAccess::SaveVector(const IdvVec3& v)
{
  SaveFloat(v.x);
  SaveFloat(v.y);
  SaveFloat(v.z);
}

// The text is made anew from the numbers with %g, which keeps six significant digits, so a curve
// read back can differ slightly from the one saved.
void CTreeFileAccess::SaveBranchParameter(const CIdvBezierSpline& curve)
{
  SaveString(curve.toText());
}

// ---- the tree object ----------------------------------------------------------------------

// Every tree's records start with the same frond curve: parsed once and copied.
CFrondEngine::CFrondEngine()
{
  static const CIdvBezierSpline kDefault = [] {
    CIdvBezierSpline c;
    c.parse("BezierSpline 0 1 0\n{\n\t3\n\t0 0 1 0 0.1\n\t0.5 0.5 1 0 0.1\n\t1 1 1 0 0.1\n\n}\n");
    return c;
  }();
  curve = kDefault;
}

// Loaded trees are unaffected, since ParseBranchParameter hands out copies.
void CSpeedTreeRT::ClearCurveCache() { curveCache().clear(); }
size_t CSpeedTreeRT::CurveCacheSize() { return curveCache().size(); }

// Checks the opening token and the magic string, then reads the leaf, wind and general sections in
// whatever order they come, at least one being required before 1001. The optional leaf lods follow
// directly after that end token.
void CSpeedTreeRT::parseHeader(CTreeFileAccess& a)
{
  a.SetSection("missing begin_file token");
  if (a.ParseInt() != 1000)
    raise("missing begin_file token");
  a.SetSection("not a valid SpeedTree SPT file");
  if (a.ParseString() != kMagic)
    raise("not a valid SpeedTree SPT file");
  a.SetSection("malformed SpeedTree SPT file");
  int token = a.ParseInt();
  for (;;) {
    if (token == 1004)
      parseLeafInfo(a, m_rec);
    else if (token == 1011)
      parseWind(a, m_rec);
    else if (token == 1002)
      parseGeneral(a, m_rec);
    else
      raise("malformed SpeedTree SPT file");
    a.SetSection("malformed SpeedTree SPT file");
    token = a.ParseInt();
    if (token == 1001)
      break;
  }
  // Peeking leaves any other token in place for LoadTree's section loop. The size test lets a file
  // end right after 1001 without raising an error.
  if (a.Remaining() >= 4 && a.PeekInt() == 7000) {
    a.ParseInt();
    parseLeafLods(a, m_rec);
  }
  // Any value above -1 counts as an override, 0 included. It is applied after the sections because
  // parseGeneral would otherwise overwrite it with the file's size.
  if (m_sizeOverride > -1.0f) {
    m_rec.size = m_sizeOverride;
    m_rec.sizeVariance = m_sizeVarOverride;
  }
}

// Reads the header, then optional sections in file order until the data or the known tokens end.
// Each section reader consumes its own end token, so the loop always resumes at a section token. A
// failure returns false with the reason in s_error; records read up to then remain in m_rec, while
// m_loaded and m_g are untouched.
bool CSpeedTreeRT::LoadTree(const uint8_t* data, int size)
{
  try {
    CTreeFileAccess a(data, size);
    parseHeader(a);
    bool done = a.AtEnd();
    while (!done) {
      // Set on every round, because the section just read may have left another text behind.
      a.SetSection("premature end of file reached");
      int token = a.ParseInt();
      switch (token) {
        case 8000: parseLighting(a, m_rec); break;
        case 9000: parseLod(a, m_rec); break;
        case 10000: parseTexCoords(a, m_rec); break;
        case 11000: parseNewWind(a, m_rec); break;
        case 12000: parseCollision(a, m_rec); break;
        case 13000: parseFronds(a, m_rec); break;
        case 15000: parseTextureControls(a, m_rec); break;
        case 16000: parseFlares(a, m_rec); break;
        case 16013: m_rec.i16013 = a.ParseInt(); break;
        case 16014: m_rec.c16014 = a.ParseFloat(); break;
        case 18000: parseProjection(a, m_rec); break;
        case 19000: parseUserData(a, m_rec); break;
        // Without an earlier section 10000 there is no object to fill. The contents then stay
        // unread, and their first token, such as 20002, is unknown at this level and ends the
        // loop.
        case 20000:
          if (m_rec.texCoords)
            parseCompositePlacement(a, m_rec);
          break;
        case 21000: m_rec.wind21000 = a.ParseFloat(); break;
        case 21001: m_rec.wind21001 = a.ParseFloat(); break;
        case 22000:
          m_rec.switch22000 = a.ParseByte() != 0;
          m_rec.hasSwitch22000 = true;
          break;
        // An unknown token ends the load successfully with what has been read; the rest of the
        // data is ignored. The continue goes to the while test and skips the AtEnd assignment,
        // which would clear done again.
        default: done = true; continue;
      }
      done = a.AtEnd();
    }
    // Mode 2 is stored as mode 1 with a fixed c16014. This waits until the loop is over because
    // token 16014 may come after the lod section and would otherwise replace the 0.5.
    if (m_rec.lod.i9002 == 2) {
      m_rec.lod.i9002 = 1;
      m_rec.c16014 = 0.5f;
    }
    m_windStart = 0;
    m_windSpan = s_numWindMatrices;
    // The kit-wide switch changes only for a file that was read whole.
    if (m_rec.hasSwitch22000)
      s_switch22000 = m_rec.switch22000;
    m_loaded = true;
    // Each successful load starts with an empty Grown, so geometry from a previously loaded file
    // is not carried over.
    m_g = std::make_shared<Grown>();
    return true;
  } catch (const std::exception& e) {
    s_error = std::string("CSpeedTreeRT::LoadTree - failed [") + e.what() + "]";
  } catch (...) {
    s_error = "CSpeedTreeRT::LoadTree - threw an unknown system exception";
  }
  return false;
}
