// Tree files: hand-built streams against the reader's acceptance and error texts, cut files,
// hostile counts and lengths, and a write/read round trip.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/treekit/treekit.h"

namespace {

// Builds a token stream with the kit's own write primitives.
struct Stream {
  // Writing through the kit's own primitives keeps the layout of ints, floats and strings the one
  // the reader expects, so a case is refused for its content and not for its encoding.
  CTreeFileAccess a;
  // Tokens and int values are both written here. Each writer returns the stream, so a chain reads
  // in file order: token, value, next token.
  Stream& i(int v) { a.SaveInt(v); return *this; }
  Stream& f(float v) { a.SaveFloat(v); return *this; }
  Stream& b(uint8_t v) { a.SaveByte(v); return *this; }
  Stream& s(const std::string& v) { a.SaveString(v); return *this; }
  Stream& v(float x, float y, float z) { a.SaveVector({x, y, z}); return *this; }
  // 1000, the magic, a general section with the far distance, 1001.
  Stream& header() { return i(1000).s("__IdvSpt_02_").i(1002).i(2001).f(300).i(1003).i(1001); }
  std::vector<uint8_t> bytes() const { return a.Data(); }
};

struct Result {
  bool ok;
  std::string error;
};

// Loads into the caller's tree when one is given, otherwise into a throwaway. The error is read
// through a static call, so it is copied into the result before a later load can replace it.
Result load(const std::vector<uint8_t>& bytes, CSpeedTreeRT* into = nullptr)
{
  CSpeedTreeRT local;
  CSpeedTreeRT& tree = into ? *into : local;
  bool ok = tree.LoadTree(bytes.data(), static_cast<int>(bytes.size()));
  return {ok, ok ? "" : CSpeedTreeRT::GetCurrentError()};
}

// The whole text is compared, so a changed prefix or bracket fails every refusal case. "malformed
// branch data" becomes "CSpeedTreeRT::LoadTree - failed [malformed branch data []]".
std::string failed(const std::string& message)
{
  return "CSpeedTreeRT::LoadTree - failed [" + message + " []]";
}

// A complete tree with every section, as the tree generator writes them.
std::vector<uint8_t> fullTree()
{
  CSpeedTreeRT t;
  CTreeRecords& r = t.Records();
  r.branchTexture = "bark.dds";
  r.farLod = 400;
  r.nearLod = 100;
  r.size = 12;
  r.branches.resize(2);
  r.branches[0].curves[0].parse("BezierSpline 0 1 0\n{\n\t2\n\t0 0 1 0 0.1\n\t1 1 1 0 0.1\n\n}\n");
  r.leaf.textures.resize(1);
  r.leaf.textures[0].file = "leaf.dds";
  r.hasLeafLods = true;
  // Levels of unequal size, 3 and 1, let the round trip notice swapped or merged levels.
  r.leafLods.resize(2);
  r.leafLods[0].resize(3);
  r.leafLods[1].resize(1);
  r.numLeafLods = 2;
  // Texture coordinates and the projection are held by pointer, so each must be allocated here
  // before it can be filled.
  r.texCoords = std::make_unique<SEmbeddedTexCoords>();
  r.texCoords->leafMap.assign(8, 0.5f);
  r.texCoords->composite = "composite.dds";
  r.collision.resize(1);
  r.fronds.textures.resize(1);
  r.projection = std::make_unique<SProjection>();
  r.hasUserData = true;
  r.userData = "demo";
  return t.SaveTree();
}

}  // namespace

TEST(TreeFile, HandBuiltStreams)
{
  const std::string ok;
  struct Case {
    const char* name;
    Stream stream;
    std::string error;  // empty: accepted
  };
  std::vector<Case> cases;
  // The magic is right here, so only the first token can cause the refusal.
  cases.push_back({"first token off by one", Stream().i(1001).s("__IdvSpt_02_"),
                   failed("missing begin_file token")});
  cases.push_back({"magic short by one", Stream().i(1000).s("__IdvSpt_02"),
                   failed("not a valid SpeedTree SPT file")});
  cases.push_back({"magic one character off", Stream().i(1000).s("__IdvSpt_03_"),
                   failed("not a valid SpeedTree SPT file")});
  // At least one section must stand between the magic and 1001. The next case shows that a general
  // section with a single value is enough.
  cases.push_back({"header without sections", Stream().i(1000).s("__IdvSpt_02_").i(1001),
                   failed("malformed SpeedTree SPT file")});
  cases.push_back({"only a general section", Stream().header(), ok});
  cases.push_back({"general, wind and leaf in any order, repeated",
                   Stream().i(1000).s("__IdvSpt_02_").i(1011).i(5005).f(1).i(1012).i(1002)
                       .i(2006).f(3).i(1003).i(1004).i(3000).f(1).i(1005).i(1002).i(2006).f(4)
                       .i(1003).i(1001),
                   ok});
  // The section is known but the token inside it is not accepted. The message carries the token's
  // number, so the case also pins which token stopped the reader.
  cases.push_back({"frond token 13014",
                   Stream().header().i(13000).i(13002).i(1).i(13014).i(0).i(13001),
                   failed("malformed frond info (token 13014)")});
  // The bad token sits one level deeper, inside the texture opened by 14000, and the error names
  // that inner block instead of the frond section.
  cases.push_back({"unknown frond texture token",
                   Stream().header().i(13000).i(13008).i(1).i(14000).i(14009).i(14001).i(13001),
                   failed("malformed frond texture information (token 14009)")});
  // The projection section reports with the same words as the frond section. Only the token number
  // tells the two apart.
  cases.push_back({"projection unknown token",
                   Stream().header().i(18000).i(18006).i(18001),
                   failed("malformed frond info (token 18006)")});
  // The value itself is complete. The refusal comes from the data ending where another token or
  // the end token 9001 is due.
  cases.push_back({"lod cut after a value", Stream().header().i(9000).i(9002).i(1),
                   failed("premature end of file reached parsing new lod info")});
  cases.push_back({"new wind cut after a value", Stream().header().i(11000).i(11002).i(1),
                   failed("premature end of file reached parsing new wind info")});
  cases.push_back({"collision without a shape", Stream().header().i(12000).i(12001),
                   failed("malformed collision object info")});
  // Between sections an unknown token stops the reading and the file is still accepted, whereas
  // the frond and projection cases above refuse one inside a section.
  cases.push_back({"unknown token where a section begins ends the reading",
                   Stream().header().i(16013).i(7).i(4242).i(-1).i(-1), ok});
  cases.push_back({"composite placement before texture coordinates ends the reading",
                   Stream().header().i(20000).i(20002).s("x").i(20001), ok});
  // The general section holds two branches, but the texture controls supply one byte and float
  // pair before their end token. The section carries no count of its own.
  cases.push_back({"texture controls one entry short",
                   Stream().i(1000).s("__IdvSpt_02_").i(1002).i(1014).i(2)
                       .i(1016).i(6008).i(1).i(1017).i(1016).i(6008).i(1).i(1017).i(1015)
                       .i(1003).i(1001).i(15000).i(15002).b(1).i(15003).f(0).i(15001),
                   failed("malformed texture controls")});
  // Hostile lengths and counts.
  cases.push_back({"negative string length is the empty string, not a step back",
                   Stream().i(1000).s("__IdvSpt_02_").i(1002).i(2000).i(-8).i(2001).f(1)
                       .i(1003).i(1001),
                   ok});
  // A negative length counts as empty, but a length past the end refuses the file: 1 << 30
  // announces 1073741824 characters and none follow.
  cases.push_back({"string longer than the data",
                   Stream().i(1000).s("__IdvSpt_02_").i(1002).i(2000).i(1 << 30),
                   failed("malformed general tree information")});
  // Neither 19003 nor 19004 draws an error of its own. The reader goes on looking for the end
  // token until the data runs out.
  cases.push_back({"user data without its end token",
                   Stream().header().i(19000).i(19003).i(19004),
                   failed("premature end of file reached parsing user data")});
  // A step back of 4 would land on the length just read. Taken as empty strings, both lengths let
  // the reader move on until it meets the end of the data.
  cases.push_back({"user data with a negative string length",
                   Stream().header().i(19000).i(19002).i(-4).i(19002).i(-4),
                   failed("premature end of file reached parsing user data")});
  cases.push_back({"leaf texture count 2^27",
                   Stream().i(1000).s("__IdvSpt_02_").i(1004).i(1009).i(1006).i(1 << 27).i(1007),
                   failed("malformed general leaf information")});
  // The tokens after the count close the leaf section and the header properly, so only the -3 can
  // be at fault.
  cases.push_back({"negative leaf texture count",
                   Stream().i(1000).s("__IdvSpt_02_").i(1004).i(1009).i(1006).i(-3).i(1010)
                       .i(1005).i(1001),
                   failed("malformed general leaf information")});
  // The sign of the count decides the message: -1 is malformed data, while INT_MAX in the next
  // case is too many levels.
  cases.push_back({"negative leaf lod count", Stream().header().i(7000).i(-1).i(7001),
                   failed("malformed leaf lod data")});
  cases.push_back({"huge leaf lod count", Stream().header().i(7000).i(INT_MAX).i(7001),
                   failed("too many leaf lod levels")});
  // One level is announced and two 7002/7003 pairs follow, so the second pair is refused although
  // each pair is well formed.
  cases.push_back({"more leaf lods than announced",
                   Stream().header().i(7000).i(1).i(7002).i(7003).i(7002).i(7003).i(7001),
                   failed("too many leaf lod levels")});
  cases.push_back({"texture coordinate count 2^27",
                   Stream().header().i(10000).i(10002).i(1 << 27).f(0),
                   failed("premature end of file reached parsing texture coordinate info")});
  cases.push_back({"branch count beyond the data",
                   Stream().i(1000).s("__IdvSpt_02_").i(1002).i(1014).i(INT_MAX),
                   failed("malformed branch data")});
  // A bad curve text does not refuse the file. The words after the count make up one point,
  // whatever the count claims.
  cases.push_back({"curve with a count far beyond its words",
                   Stream().i(1000).s("__IdvSpt_02_").i(1002).i(1014).i(1).i(1016).i(6000)
                       .s("BezierSpline 0 1 0 { 99999999 0 0 1 0 1").i(1017).i(1015).i(1003)
                       .i(1001),
                   ok});
  cases.push_back({"single value cut", Stream().header().i(21000).b(0),
                   failed("premature end of file reached")});
  // Each case loads into a fresh tree, so nothing read by one case can help or spoil the next.
  for (const Case& c : cases) {
    Result r = load(c.stream.bytes());
    EXPECT_EQ(r.ok, c.error.empty()) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

TEST(TreeFile, RoundTripAndEveryCutRefusedOrComplete)
{
  std::vector<uint8_t> bytes = fullTree();
  CSpeedTreeRT tree;
  ASSERT_TRUE(load(bytes, &tree).ok) << CSpeedTreeRT::GetCurrentError();
  // Byte equality needs every section written back in the same order and curve texts kept word for
  // word.
  EXPECT_EQ(tree.SaveTree(), bytes);
  // A field the writer left out would be missing from both byte streams and pass the comparison
  // above, so some fields are checked by value.
  EXPECT_EQ(tree.Records().leafLods.size(), 2u);
  EXPECT_EQ(tree.Records().leafLods[0].size(), 3u);
  EXPECT_EQ(tree.Records().texCoords->composite, "composite.dds");
  EXPECT_EQ(tree.Records().userData, "demo");
  EXPECT_EQ(tree.WindMatrixSpan(), CSpeedTreeRT::NumWindMatrices());
  // Every shorter prefix either stops at a section boundary or is refused; ASan checks reads.
  int accepted = 0;
  // Starts at 0, so empty input must be handled too, and stops before the full size, which was
  // loaded above.
  for (size_t n = 0; n < bytes.size(); n++) {
    // The prefix gets its own allocation. Reading past the cut then leaves that block instead of
    // quietly finding the rest of the file.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
    if (load(cut).ok)
      accepted++;
  }
  // Some cuts must be accepted, or the section boundaries were never reached. The upper bound
  // keeps cuts inside sections from being accepted in bulk.
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 40);
}

TEST(TreeFile, ValuesAfterReading)
{
  CSpeedTreeRT tree;
  Stream s;
  s.i(1000).s("__IdvSpt_02_").i(1002).i(2000).s("dir\\sub/bark.dds").i(2006).f(5).i(1003)
      .i(1002).i(2006).f(7).i(1003).i(1001)
      .i(9000).i(9002).i(2).i(9001).i(16014).f(0.9f)
      .i(12000).i(12002).v(1, 2, 3).f(4).i(12001);
  ASSERT_TRUE(load(s.bytes(), &tree).ok) << CSpeedTreeRT::GetCurrentError();
  const CTreeRecords& r = tree.Records();
  // The directory is dropped at either kind of slash. The second general section has no 2000
  // token, so the name from the first one stays.
  EXPECT_EQ(r.branchTexture, "bark.dds");
  EXPECT_EQ(r.size, 7.0f);  // the last value wins
  // The file holds 2 and the record 1, so this value is not kept as written. Likewise the 0.9
  // after 16014 is read as 0.5.
  EXPECT_EQ(r.lod.i9002, 1);
  EXPECT_EQ(r.c16014, 0.5f);
  ASSERT_EQ(r.collision.size(), 1u);
  // The file's (1, 2, 3) becomes (-1, 2, -3): x and z change sign and y does not.
  EXPECT_EQ(r.collision[0].position.x, -1.0f);
  EXPECT_EQ(r.collision[0].position.y, 2.0f);
  EXPECT_EQ(r.collision[0].position.z, -3.0f);
}

TEST(TreeFile, IdenticalCurvesAreEqualButSeparate)
{
  const std::string text = "BezierSpline 0 2 0\n{\n\t2\n\t0 0 1 1 0.2\n\t1 1 1 1 0.2\n\n}\n";
  CSpeedTreeRT tree;
  Stream s;
  s.i(1000).s("__IdvSpt_02_").i(1002).i(1014).i(2).i(1016).i(6000).s(text).i(1017).i(1016)
      .i(6000).s(text).i(1017).i(1015).i(1003).i(1001);
  ASSERT_TRUE(load(s.bytes(), &tree).ok);
  const auto& b = tree.Records().branches;
  ASSERT_EQ(b.size(), 2u);
  // Equal texts must still give each branch its own curve object, even though the samples match.
  EXPECT_NE(&b[0].curves[0], &b[1].curves[0]);
  EXPECT_EQ(b[0].curves[0].Samples(), b[1].curves[0].Samples());
  EXPECT_EQ(b[0].curves[0].Samples().size(), 500u);
  EXPECT_FLOAT_EQ(b[0].curves[0].evaluate(0), 0.0f);
  // A point's y is scaled into the range from minimum to maximum: y is 1 at x = 1, so 0 + 1 * (2 -
  // 0) = 2.
  EXPECT_FLOAT_EQ(b[0].curves[0].evaluate(1), 2.0f);
}

// Curve texts: words split at any white space, the values read so far kept when the text stops
// being well formed, numbers that are not finite read as 0.
TEST(TreeFile, CurveTexts)
{
  struct Case {
    std::string text;
    // A text that is empty or starts with another word leaves 0, 1 and 0. "BezierSpline 5 6" sets
    // the first two and leaves the variance at 0.
    float minimum, maximum, variance;
    std::vector<float> points;  // x, y, tx, ty, len of each point read
  };
  // Tangents are scaled to unit length, so 3 4 becomes 0.6 0.8, while 0 0 stays as it is. A point
  // missing some of its five numbers is dropped, as is the lone 7 in the third text. The explicit
  // length 34 keeps the embedded NUL in the fourth text, which would otherwise end the string
  // there.
  const Case cases[] = {
      {"BezierSpline 0 2 0\n{\n\t2\n\t0 0 1 0 0.1\n\t1 1 1 0 0.1\n\n}\n", 0, 2, 0, {0, 0, 1, 0, 0.1f, 1, 1, 1, 0, 0.1f}},
      {"BezierSpline\v2\f3\r0.5 {\t1\n 0.5 0.25 3 4 1", 2, 3, 0.5f, {0.5f, 0.25f, 0.6f, 0.8f, 1}},
      {"  BezierSpline 1 2 3 {x 9 0 0 1 0 1 1 1 1 0 1 7", 1, 2, 3, {0, 0, 1, 0, 1, 1, 1, 1, 0, 1}},
      {std::string("BezierSpline 4 5\0x 6 { 1 1 2 0 0 0", 34), 4, 5, 6, {1, 2, 0, 0, 0}},
      {"BezierSpline inf nan 0x10 { 1.5e 1 1 -1e99 1 1", 0, 0, 16, {1, 1, 0, 1, 1}},
      {"BezierSplines 1 2 3 { 1 0 0 1 0 1", 0, 1, 0, {}},
      {"BezierSpline 5 6", 5, 6, 0, {}},
      {"BezierSpline 1 2 3 ( 1 0 0 1 0 1", 1, 2, 3, {}},
      {"BezierSpline 1 2 3 { -1 0 0 1 0 1", 1, 2, 3, {}},
      {"BezierSpline 1 2 3 { 2 0 0 1 0 1 1 1", 1, 2, 3, {0, 0, 1, 0, 1}},
      {"", 0, 1, 0, {}},
  };
  for (const Case& c : cases) {
    CIdvBezierSpline curve;
    curve.parse(c.text);
    SCOPED_TRACE(c.text);
    // The text is kept unchanged even when parsing gives up early, since saving a tree has to
    // reproduce it.
    EXPECT_EQ(curve.text, c.text);
    EXPECT_EQ(curve.minimum, c.minimum);
    EXPECT_EQ(curve.maximum, c.maximum);
    EXPECT_EQ(curve.variance, c.variance);
    std::vector<float> read;
    for (const CIdvBezierSpline::Point& p : curve.points)
      read.insert(read.end(), {p.x, p.y, p.tx, p.ty, p.len});
    // Stops the test on a wrong number of points, because the loop below indexes both lists by the
    // same i.
    ASSERT_EQ(read.size(), c.points.size());
    for (size_t i = 0; i < read.size(); i++)
      EXPECT_FLOAT_EQ(read[i], c.points[i]) << "value " << i;
    // A curve needs two points to be sampled. With none or one the table stays empty.
    EXPECT_EQ(curve.Samples().size(), curve.points.size() >= 2 ? 500u : 0u);
  }
}

// A curve's values, pinned bit for bit: a digest of the 500 steps and the value at a few x, for
// curves with rising, unordered, repeated and out-of-range point x.
TEST(TreeFile, CurveValuesArePinned)
{
  struct Case {
    const char* text;
    uint64_t digest;  // FNV-1a over the bytes of the steps' bit patterns, low byte first
    float values[8];  // evaluate() at kAt
  };
  // The first and last x lie outside 0 to 1. In every case they give the same values as x = 0 and
  // x = 1.
  const float kAt[8] = {-0.5f, 0, 0.1f, 0.333f, 0.5f, 0.9f, 1, 2};
  // Hex floats state the expected bits exactly. In the second curve y is 1 at x = 0 on the range
  // 0.5 to 3, giving 3, or 0x1.8p+1. In the last one y = -2 on the range -1 to 4 gives -1 - 2 * 5
  // = -11, so y is not limited to 0 to 1.
  const Case cases[] = {
      {"BezierSpline 0 2 0\n{\n\t2\n\t0 0 1 1 0.2\n\t1 1 1 1 0.2\n\n}\n", 0x85f798848e3b07caull,
       {0x0p+0, 0x0p+0, 0x1.e0d312p-4, 0x1.28d9p-1, 0x1.00a924p+0, 0x1.e1f2ccp+0, 0x1p+1, 0x1p+1}},
      {"BezierSpline 0.5 3 0\n{\n\t4\n\t0 1 1 -0.5 0.3\n\t0.25 0.2 1 0.7 0.1\n\t0.6 0.9 0.5 0 0.4\n\t1 0.3 1 -2 "
       "0.25\n\n}\n",
       0x50fb53d7811eecb0ull,
       {0x1.8p+1, 0x1.8p+1, 0x1.0dc246p+1, 0x1.4e5724p+0, 0x1.378888p+1, 0x1.b8a17p+0, 0x1.4p+0, 0x1.4p+0}},
      {"BezierSpline 0 1 0\n{\n\t5\n\t0.7 0.1 1 0 0.1\n\t0.2 0.8 1 1 0.3\n\t0.2 0.4 0 1 0.5\n\t1.5 1 1 0 0.2\n\t-1 "
       "0.5 1 0 1\n\n}\n",
       0xc5eebe50fc608b0aull,
       {0x1.99999ap-4, 0x1.99999ap-4, 0x1.99999ap-4, 0x1.14f076p-1, 0x1.5f9744p-1, 0x1.d02464p-1, 0x1.e089f6p-1,
        0x1.e089f6p-1}},
      {"BezierSpline 0 1 0\n{\n\t3\n\t0 0 1 0 0.1\n\tnan 0.5 1 0 0.1\n\t1 1 1 0 0.1\n\n}\n", 0x597d4eb01b79ea32ull,
       {0x0p+0, 0x0p+0, 0x1.07321ap-1, 0x1.42247ap-1, 0x1.80628p-1, 0x1.f8cde4p-1, 0x1p+0, 0x1p+0}},
      {"BezierSpline -1 4 0\n{\n\t2\n\t0.3 -2 0 1 3\n\t0.3 5 0 1 3\n\n}\n", 0x757453ff7cf26b43ull,
       {-0x1.6p+3, -0x1.6p+3, -0x1.6p+3, -0x1.6p+3, -0x1.6p+3, -0x1.6p+3, -0x1.6p+3, -0x1.6p+3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CIdvBezierSpline curve;
    curve.parse(c.text);
    const std::vector<float> steps = curve.Samples();
    ASSERT_EQ(steps.size(), 500u);
    uint64_t digest = 1469598103934665603ull;
    for (float f : steps) {
      // Hashing bit patterns catches changes that a float comparison misses, such as 0 against -0.
      // Taking the bytes by shifting keeps the digest independent of the machine's byte order.
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      for (int k = 0; k < 4; k++)
        digest = (digest ^ ((bits >> (8 * k)) & 0xff)) * 1099511628211ull;
    }
    EXPECT_EQ(digest, c.digest);
    // The digest only tells that some step changed. These values show where along the curve, and
    // they also cover evaluate().
    for (int i = 0; i < 8; i++)
      EXPECT_EQ(curve.evaluate(kAt[i]), c.values[i]) << "x " << kAt[i];
  }
}

// The kit-wide 22000 switch follows only a file that was read whole.
TEST(TreeFile, RefusedFileLeavesTheSharedSwitch)
{
  // The switch is static and may hold a value from an earlier test, so an accepted file first sets
  // it to off.
  ASSERT_TRUE(load(Stream().header().i(22000).b(0).bytes()).ok);
  EXPECT_FALSE(CSpeedTreeRT::Switch22000());
  // The byte 1 is read before the cut 9000 section refuses the file, so the new value must be held
  // back until the reading has succeeded.
  EXPECT_FALSE(load(Stream().header().i(22000).b(1).i(9000).i(9002).i(1).bytes()).ok);
  EXPECT_FALSE(CSpeedTreeRT::Switch22000());
  // The same byte in an accepted file turns the switch on, which proves the check above was not
  // passing by default. The switch stays on after this test.
  ASSERT_TRUE(load(Stream().header().i(22000).b(1).bytes()).ok);
  EXPECT_TRUE(CSpeedTreeRT::Switch22000());
}
