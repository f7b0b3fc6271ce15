// The particle effect definitions: the texture rectangle table and the effect file, good and hostile.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fx/fxparticle.h"
#include "support/data_dir.h"

namespace {

// Each test writes XML into a temporary data folder, runs one of the two readers on it and checks
// the tables through fxGetParticleUV, fxFindEffect and fxEffectCount. Those tables outlive a test,
// so the fixture empties them on both sides, and a test that loops over cases must empty them
// between cases itself.
class ParticleDefs : public ::testing::Test {
 protected:
  void SetUp() override { fxEffectsFree(); }
  void TearDown() override { fxEffectsFree(); }

  // Supplies the root element, so callers pass only what goes inside it. The file is overwritten
  // at each call but the effects already read are not freed here.
  void readEffects(const std::string& body) {
    dir.write("fx/xml/effects.xml", "<FXEFFECTS>" + body + "</FXEFFECTS>");
    fxReadEffects("fx/xml/effects.xml");
  }
  // The only part of the effect "e" read from one part element.
  const FX* onePart(const std::string& part) {
    // Null means that the effect is missing or that its part was refused, since a refused part
    // leaves the effect with an empty list. The pointer comes out of the effect's own list, so
    // fetch it anew after each fxEffectsFree.
    readEffects("<effect name=\"e\">" + part + "</effect>");
    const EFFECT* e = fxFindEffect("e");
    if (!e || e->parts.size() != 1) return nullptr;
    return e->parts[0];
  }

  // The readers are given the same relative paths that are written through this folder.
  qx3test::DataDir dir;
};

// The least a particle needs to be kept: a number, a texture, two alphas and two sizes. It sets no
// flags, so any flag seen in a test comes from the element added after it.
const char* kParticleBase = "<number>3</number><texture>1</texture><alphastart>1</alphastart><alphaend>0</alphaend>"
                            "<sizestart>0.5</sizestart><sizeend>2</sizeend>";

TEST_F(ParticleDefs, UVTableFlipsVAndKeepsFileOrder) {
  // The second rectangle lists its children in reverse and follows a foreign element, so neither
  // the order of children nor a stranger between entries may matter.
  dir.write("fx/xml/fx_uv.xml",
            "<FXUV><particle><id>0</id><u1>0</u1><v1>0.25</v1><u2>0.5</u2><v2>1</v2></particle>"
            "<note/><particle><v2>0.5</v2><u2>1</u2><v1>0</v1><u1>0.5</u1><id>1</id></particle></FXUV>");
  fxReadParticleUV("fx/xml/fx_uv.xml");
  float ua, va, ub, vb;
  ASSERT_TRUE(fxGetParticleUV(0, &ua, &va, &ub, &vb));
  EXPECT_FLOAT_EQ(ua, 0.0f);
  // V is stored as one minus the file's value: v1 of 0.25 gives 0.75, and v2 of 1 gives 0. U is
  // taken as written.
  EXPECT_FLOAT_EQ(va, 0.75f);
  EXPECT_FLOAT_EQ(ub, 0.5f);
  EXPECT_FLOAT_EQ(vb, 0.0f);
  ASSERT_TRUE(fxGetParticleUV(1, &ua, &va, &ub, &vb));
  EXPECT_FLOAT_EQ(ua, 0.5f);
  EXPECT_FLOAT_EQ(va, 1.0f);
  // Two entries fill indices 0 and 1, so 2 is the first index past the end.
  EXPECT_FALSE(fxGetParticleUV(2, &ua, &va, &ub, &vb));
  EXPECT_FALSE(fxGetParticleUV(-1, &ua, &va, &ub, &vb));
}

TEST_F(ParticleDefs, UVEntriesOutOfPlaceOrIncompleteAreSkipped) {
  // An entry counts only if it is complete and its id equals its place in the table. An id of 1 in
  // first place is refused, and so is a second 0, because the next place is then 1. The last file
  // breaks off inside v2, yet the parser closes the open elements and the entry stands.
  struct Case {
    const char* file;
    size_t entries;
  } cases[] = {
      {"<FXUV><particle><id>1</id><u1>0</u1><v1>0</v1><u2>1</u2><v2>1</v2></particle></FXUV>", 0},
      {"<FXUV><particle><id>0</id><u1>0</u1><v1>0</v1><u2>1</u2></particle></FXUV>", 0},
      {"<FXUV><particle><u1>0</u1><v1>0</v1><u2>1</u2><v2>1</v2></particle></FXUV>", 0},
      {"<OTHER><particle><id>0</id><u1>0</u1><v1>0</v1><u2>1</u2><v2>1</v2></particle></OTHER>", 0},
      {"<FXUV><particle><id>0</id><u1>0</u1><v1>0</v1><u2>1</u2><v2>1</v2></particle>"
       "<particle><id>0</id><u1>0</u1><v1>0</v1><u2>1</u2><v2>1</v2></particle></FXUV>",
       1},
      {"not xml at all \x01\xff", 0},
      {"", 0},
      {"<FXUV><particle><id>0</id><u1>0</u1><v1>0</v1><u2>1</u2><v2>1", 1},  // recovered
  };
  for (const Case& c : cases) {
    // Without this, the rectangle kept by one case would still answer for index 0 in the next.
    fxEffectsFree();
    dir.write("fx/xml/fx_uv.xml", c.file);
    fxReadParticleUV("fx/xml/fx_uv.xml");
    float ua, va, ub, vb;
    // The last expected index must answer and the one after it must not. With no entries the first
    // lookup asks for index -1, which has to fail as well.
    EXPECT_EQ(fxGetParticleUV(int(c.entries) - 1, &ua, &va, &ub, &vb), c.entries > 0) << c.file;
    EXPECT_FALSE(fxGetParticleUV(int(c.entries), &ua, &va, &ub, &vb)) << c.file;
  }
}

TEST_F(ParticleDefs, ElementsSetValuesAndFlags) {
  // One element can land in different flag words: drag sets FXP_DRAG in a particle but FXE_DRAG in
  // an emitter. An empty element is not treated alike everywhere either: randomdirection still
  // sets its flag, while overridedirection without a vector sets none. The spelling
  // outdofdirection is the one the reader knows.
  struct Case {
    const char* element;
    bool emitter;
    uint32_t particleFlags, varianceFlags, emitterFlags;
    // 0.1 is the default, which an empty stretch keeps; an empty fixstretch puts 8 there instead.
    // Both elements write this same field.
    float stretch;
  } cases[] = {
      {"<stretch/>", false, FXP_STRETCH, 0, 0, 0.1f},
      {"<stretch>0.4</stretch>", false, FXP_STRETCH, 0, 0, 0.4f},
      {"<fixstretch/>", false, FXP_FIXSTRETCH, 0, 0, 8.0f},
      {"<fixstretch>3</fixstretch>", false, FXP_FIXSTRETCH, 0, 0, 3.0f},
      {"<drag>2</drag>", false, FXP_DRAG, 0, 0, 0.1f},
      {"<drag>2</drag>", true, 0, 0, FXE_DRAG, 0.1f},
      {"<gravity>3</gravity>", true, 0, 0, FXE_GRAVITY, 0.1f},
      {"<gravity>3</gravity>", false, FXP_GRAVITY, 0, 0, 0.1f},
      {"<velvariance>0 0 0 1 1 1</velvariance>", false, FXP_VELVARIANCE, FXV_VELVARIANCE, 0, 0.1f},
      {"<overridedirection/>", false, 0, 0, 0, 0.1f},
      {"<overridedirection>0 0 -1</overridedirection>", false, 0, FXV_OVERRIDEDIRECTION, 0, 0.1f},
      {"<randomdirection/>", false, 0, FXV_RANDOMDIRECTION, 0, 0.1f},
      {"<fountain>4</fountain>", true, 0, 0, FXE_FOUNTAIN, 0.1f},
      {"<alphadegradation/><outdofdirection/>", true, 0, FXV_OUTOFDIRECTION, FXE_ALPHADEGRADATION, 0.1f},
      {"<noflip/><stretchalways/><glow/><rotate>90</rotate>", false,
       FXP_NOFLIP | FXP_STRETCHALWAYS | FXP_GLOW | FXP_ROTATE, 0, 0, 0.1f},
      {"<posvariance>-1 -1 -1 1 1 1</posvariance><velreduction>0.5</velreduction><unknown>7</unknown>", false, 0,
       FXV_POSVARIANCE | FXV_VELREDUCTION, 0, 0.1f},
  };
  for (const Case& c : cases) {
    fxEffectsFree();
    const std::string tag = c.emitter ? "fxemitter" : "fxparticle";
    const FX* fx = onePart("<" + tag + ">" + kParticleBase + c.element + "</" + tag + ">");
    ASSERT_NE(fx, nullptr) << c.element;
    EXPECT_EQ(fx->isEmitter, c.emitter);
    // The words are compared whole, so a stray extra bit fails as surely as a missing one.
    EXPECT_EQ(fx->particleFlags, c.particleFlags) << c.element;
    EXPECT_EQ(fx->varianceFlags, c.varianceFlags) << c.element;
    EXPECT_EQ(fx->emitterFlags, c.emitterFlags) << c.element;
    EXPECT_FLOAT_EQ(fx->stretch, c.stretch) << c.element;
  }
}

TEST_F(ParticleDefs, ValuesAndDefaults) {
  // The base already gives a number and a texture, so the second of each shows that repeated
  // elements append instead of replacing: the numbers become 3, 5 and the textures 1, 2.
  const FX* fx = onePart(std::string("<fxparticle>") + kParticleBase +
                         "<number>5</number><texture>2</texture><speed>7.5</speed><lifetime>900</lifetime>"
                         "<delaystart>20</delaystart><delayeachparticle>100</delayeachparticle>"
                         "<velvariance>1 2 3 4 5 6</velvariance><glow>500</glow><material>nomaterial</material>"
                         "<stopstretch></stopstretch><randomdirection>30</randomdirection>"
                         "<use>a</use><attach>b</attach></fxparticle>");
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->numbers, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(fx->textures, (std::vector<int32_t>{1, 2}));
  // The start and end values go into the same list that alpha keys use, start first.
  EXPECT_EQ(fx->alphas, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(fx->sizes, (std::vector<float>{0.5f, 2.0f}));
  EXPECT_FLOAT_EQ(fx->speed, 7.5f);
  EXPECT_EQ(fx->lifetime, 900);
  EXPECT_EQ(fx->delaystart, 20);
  EXPECT_EQ(fx->delayeachparticle, 100);
  // The last of the six numbers, so the whole list has been read.
  EXPECT_FLOAT_EQ(fx->velvariance[5], 6.0f);
  EXPECT_EQ(fx->glow, 500);
  // The name nomaterial maps to -1, not to a material index.
  EXPECT_EQ(fx->material, -1);
  // An element with no text reads as zero.
  EXPECT_EQ(fx->stopstretch, 0);
  EXPECT_EQ(fx->randomdirection, 30);
  EXPECT_EQ(fx->uses, (std::vector<std::string>{"a"}));
  EXPECT_EQ(fx->attaches, (std::vector<std::string>{"b"}));
  // Untouched defaults.
  EXPECT_FLOAT_EQ(fx->gravity, -9.8f);
  // None of these elements occurs in the part above, so the values are those a part begins with.
  EXPECT_FLOAT_EQ(fx->separation, 0.1f);
  EXPECT_FLOAT_EQ(fx->drag, 0.0f);
  EXPECT_EQ(fx->numpersec, 0);
}

TEST_F(ParticleDefs, AlphaKeysAgainstStartAndEnd) {
  // Four alphas and four sizes, each with a key time, are the keyed form, and each of the three
  // lists raises its own flag.
  const FX* fx = onePart(
      "<fxparticle><number>1</number><texture>0</texture><time>10</time><time>20</time><time>30</time>"
      "<time>40</time><alpha>0</alpha><alpha>1</alpha><alpha>0.5</alpha><alpha>0</alpha>"
      "<size>1</size><size>2</size><size>3</size><size>4</size></fxparticle>");
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->particleFlags, FXP_TIME | FXP_ALPHA | FXP_SIZE);
  EXPECT_EQ(fx->alphas.size(), 4u);
  EXPECT_EQ(fx->times, (std::vector<int32_t>{10, 20, 30, 40}));
  // The first part must not be used past this call; fx is set again from the second read.
  fxEffectsFree();
  fx = onePart(std::string("<fxparticle>") + kParticleBase + "</fxparticle>");
  ASSERT_NE(fx, nullptr);
  // The start and end form leaves the flags clear and holds two alphas instead of four, so code
  // reading the lists has to check the flags first.
  EXPECT_EQ(fx->particleFlags, 0u);
  EXPECT_EQ(fx->alphas.size(), 2u);
}

TEST_F(ParticleDefs, EffectsTableByName) {
  // Only dup and Case count: the effect without a name and the element that is not an effect add
  // nothing.
  readEffects(std::string("<effect name=\"dup\"><fxemitter><number>1</number></fxemitter></effect>") +
              "<effect><fxemitter><number>1</number></fxemitter></effect>"
              "<effect name=\"dup\"><fxemitter><number>2</number></fxemitter><fxemitter><number>1</number>"
              "</fxemitter></effect><other name=\"x\"/>"
              "<effect name=\"Case\"><junk/><fxparticle><use>dup</use></fxparticle></effect>");
  EXPECT_EQ(fxEffectCount(), 2);
  const EFFECT* dup = fxFindEffect("dup");
  ASSERT_NE(dup, nullptr);
  // A later effect of the same name replaces the earlier one whole. Merging them would give three
  // parts, and the first number would be 1 instead of 2.
  ASSERT_EQ(dup->parts.size(), 2u);
  EXPECT_EQ(dup->parts[0]->numbers[0], 2);
  EXPECT_NE(fxFindEffect("Case"), nullptr);
  // Names are matched with their case.
  EXPECT_EQ(fxFindEffect("case"), nullptr);
  EXPECT_EQ(fxFindEffect("x"), nullptr);
  EXPECT_EQ(fxFindEffect(nullptr), nullptr);
}

TEST_F(ParticleDefs, UnusablePartsAreLeftOut) {
  // Each part has a single defect, so each refusal can be traced to one rule. The numbers form a
  // range from low to high, hence 5 then 2 is refused where 3 then 5 is accepted.
  const char* parts[] = {
      "<fxemitter><speed>1</speed></fxemitter>",                                   // no number
      "<fxemitter><number>5</number><number>2</number></fxemitter>",               // backwards range
      "<fxemitter><number>-3</number></fxemitter>",                                // negative count
      "<fxemitter><number>99999999</number></fxemitter>",                          // absurd count
      "<fxparticle><number>1</number><alphastart>1</alphastart><alphaend>0</alphaend>"
      "<sizestart>1</sizestart><sizeend>1</sizeend></fxparticle>",                 // no texture
      "<fxparticle><number>1</number><texture>-2</texture><alphastart>1</alphastart><alphaend>0</alphaend>"
      "<sizestart>1</sizestart><sizeend>1</sizeend></fxparticle>",                 // negative texture
      "<fxparticle><number>1</number><texture>0</texture><alpha>1</alpha><alpha>0</alpha>"
      "<sizestart>1</sizestart><sizeend>1</sizeend></fxparticle>",                 // two of four alphas
      "<fxparticle><number>1</number><texture>0</texture><alphastart>1</alphastart>"
      "<sizestart>1</sizestart><sizeend>1</sizeend></fxparticle>",                 // one alpha
      "<fxparticle><number>1</number><texture>0</texture><alphastart>1</alphastart><alphaend>0</alphaend>"
      "<sizestart>1</sizestart><sizeend>1</sizeend><time>5</time></fxparticle>",  // one key time
  };
  for (const char* p : parts) {
    fxEffectsFree();
    readEffects(std::string("<effect name=\"e\">") + p + "</effect>");
    const EFFECT* e = fxFindEffect("e");
    // A bad part costs only itself: the effect stays in the table, with no parts.
    ASSERT_NE(e, nullptr) << p;
    EXPECT_TRUE(e->parts.empty()) << p;
  }
}

TEST_F(ParticleDefs, MissingOrForeignFilesAddNothing) {
  // Nothing has been written yet, so this read meets a missing file.
  fxReadEffects("fx/xml/effects.xml");
  EXPECT_EQ(fxEffectCount(), 0);
  // The effect itself is well formed; the foreign root alone keeps it out.
  dir.write("fx/xml/effects.xml", "<FXUV><effect name=\"a\"><fxemitter><number>1</number></fxemitter></effect></FXUV>");
  fxReadEffects("fx/xml/effects.xml");
  EXPECT_EQ(fxEffectCount(), 0);
  // An entity that reaches outside the data folder is not followed.
  dir.write("fx/xml/effects.xml",
            "<!DOCTYPE FXEFFECTS [<!ENTITY x SYSTEM \"/etc/passwd\">]><FXEFFECTS><effect name=\"&x;\"/>"
            "</FXEFFECTS>");
  fxReadEffects("fx/xml/effects.xml");
  // XML forbids a reference to an external entity in an attribute value, and the test leaves open
  // whether the parser then drops the effect or keeps it.
  EXPECT_LE(fxEffectCount(), 1);
  EXPECT_EQ(fxFindEffect("root"), nullptr);
}

// The document is parsed under its own name: a DTD it names is read from beside it in the data
// folder, and its attribute defaults count. The first element decides: a root of another name
// (a prefix without a namespace is part of the name) gives nothing, a namespaced root is named by
// its local name.
TEST_F(ParticleDefs, RootAndDtdBesideTheDocument) {
  // A part that is accepted by itself, so an effect that fails to appear is down to the root or
  // the name.
  const std::string part = std::string("<fxparticle>") + kParticleBase + "</fxparticle>";
  dir.write("fx/xml/fx.dtd", "<!ATTLIST effect name CDATA \"fromdtd\">");
  struct Case {
    std::string file;
    const char* effect;  // the effect read, or null for none
  } cases[] = {
      {"<!DOCTYPE FXEFFECTS SYSTEM \"fx.dtd\"><FXEFFECTS><effect>" + part + "</effect></FXEFFECTS>", "fromdtd"},
      {"<FXEFFECTS><effect>" + part + "</effect></FXEFFECTS>", nullptr},
      {"<x:FXEFFECTS xmlns:x=\"urn:x\"><effect name=\"ns\">" + part + "</effect></x:FXEFFECTS>", "ns"},
      {"<x:FXEFFECTS><effect name=\"bare\">" + part + "</effect></x:FXEFFECTS>", nullptr},
      {"<?xml version=\"1.0\"?><!-- c --><FXEFFECTS><effect name=\"late\">" + part + "</effect></FXEFFECTS>",
       "late"},
      {"<FXUV><FXEFFECTS><effect name=\"inner\">" + part + "</effect></FXEFFECTS></FXUV>", nullptr},
      {"<FXEFFECTS><effect name=\"first\">" + part + "</effect></FXEFFECTS><FXEFFECTS><effect name=\"second\">" +
           part + "</effect></FXEFFECTS>",
       "first"},
  };
  for (const Case& c : cases) {
    fxEffectsFree();
    // Written into the folder that holds fx.dtd, which the first case names by a relative path.
    // The second case is the same effect without the DTD: it stays nameless and is not kept.
    dir.write("fx/xml/effects.xml", c.file);
    fxReadEffects("fx/xml/effects.xml");
    EXPECT_EQ(fxEffectCount(), c.effect ? 1 : 0) << c.file;
    if (c.effect) {
      const EFFECT* e = fxFindEffect(c.effect);
      ASSERT_NE(e, nullptr) << c.file;
      EXPECT_EQ(e->parts.size(), 1u) << c.file;
    }
  }
}

// A file of 2 GB or more reads as missing: nothing of it is parsed.
TEST_F(ParticleDefs, FileOfTwoGigabytesReadsAsMissing) {
  // A valid entry, which would be found if even the start of the file were parsed.
  dir.write("fx/xml/fx_uv.xml", "<FXUV><particle><id>0</id><u1>0</u1><v1>0</v1><u2>1</u2><v2>1</v2></particle></FXUV>");
  // 2^31 bytes is one more than a signed 32-bit size can hold. The added length reads as zeros,
  // and many file systems store it as a hole, so the test needs little disk space.
  std::filesystem::resize_file(dir.path() + "/fx/xml/fx_uv.xml", uint64_t(1) << 31);
  fxReadParticleUV("fx/xml/fx_uv.xml");
  float ua, va, ub, vb;
  EXPECT_FALSE(fxGetParticleUV(0, &ua, &va, &ub, &vb));
}

}  // namespace

namespace {

// The demo's effects read whole, every part kept, every texture and attached effect present.
TEST(ParticleDemoData, EffectsAndRectanglesAgree) {
  // This test has no fixture, so it empties the tables itself, here and at the end.
  fxEffectsFree();
  {
    // The demo data is needed only while the two readers run; the checks below use the tables
    // alone.
    qx3test::LooseDemoData demo;
    fxReadParticleUV("fx/xml/fx_uv.xml");
    fxReadEffects("fx/xml/effects.xml");
  }
  EXPECT_EQ(gFxData.uv.size(), 4u);
  // Exact counts, because a part the reader refused would otherwise vanish without a sign.
  struct Case {
    const char* name;
    size_t parts;
  } cases[] = {{"smokegrenade", 1}, {"smokepuff", 1}, {"genericbuildingexplosion", 3}, {"sparktrail", 1},
               {"watersplash", 1}, {"genericbullethit", 1}, {"waterhit", 1}, {"genericsmallexplosion", 3},
               {"shell_hit", 3}, {"planecrashfire", 1}, {"muzzlesmoke", 1}};
  for (const Case& c : cases) {
    const EFFECT* e = fxFindEffect(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->parts.size(), c.parts) << c.name;
  }
  // Every effect the code, the ammunition and the materials name, and everything they use or
  // attach, is there, with textures of the sheet.
  const char* named[] = {
      "he_small", "he_large", "shell_hit", "bullet_dirt", "dirtimpact", "stoneimpact", "waterimpact",
      "genericbullethit", "waterhit", "watersplash", "shellwaterhit", "bigshellwaterhit", "mortarflash",
      "smalltankgunflash", "tankgunflash", "biggunflash", "torpedotrail", "shockdust", "muzzlesmoke", "flak",
      "planecrashfire", "fuelfire", "genericsmallexplosion", "genericmediumexplosion", "genericlargeexplosion",
      "smallcannon", "genericsmallesth2oexplosion", "genericsmallh2oexplosion", "genericmediumh2oexplosion",
      "genericlargeh2oexplosion", "satchel", "watersatchel", "grenade", "watergrenade",
      "genericbuildingexplosion", "smokegrenade"};
  // A worklist: it starts with the effects named from outside and grows by whatever each visited
  // effect uses or attaches.
  std::vector<const char*> pending(std::begin(named), std::end(named));
  std::set<std::string> seen;
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    // Effects may share others or refer back to one already visited; skipping names seen before
    // keeps the walk finite.
    if (!seen.insert(name).second) continue;
    const EFFECT* e = fxFindEffect(name.c_str());
    ASSERT_NE(e, nullptr) << name;
    EXPECT_FALSE(e->parts.empty()) << name;
    for (const FX* fx : e->parts) {
      // The cast turns a negative index into a huge one, so this one comparison checks both ends
      // of the range.
      for (int32_t t : fx->textures) EXPECT_LT(size_t(t), gFxData.uv.size()) << name;
      // These pointers lead into strings held by the effects, so the table must not change while
      // the walk runs.
      for (const std::string& a : fx->attaches) pending.push_back(a.c_str());
      for (const std::string& u : fx->uses) pending.push_back(u.c_str());
    }
  }
  // Every name in seen was found in the table, so equal counts mean that no effect is left which
  // nothing refers to.
  EXPECT_EQ(size_t(fxEffectCount()), seen.size());  // and nothing else
  fxEffectsFree();
}

}  // namespace
