// XML loader base: walking a document read through the file interface, handler results, value
// readers and clear errors for files that cannot be parsed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "app/core/xmlloader.h"
#include "support/data_dir.h"

namespace {

const char* kVehicles =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE vehicles SYSTEM \"vehicles.dtd\">\n"
    "<vehicles>\n"
    "  <vehicle name=\"Warden\" speed=\"12.5\" armoured=\"TRUE\" crew=\"3\"><gun>main</gun></vehicle>\n"
    "  <!-- a comment is not an element -->\n"
    "  <vehicle name=\"skip\" armoured=\"yes\"><gun>never</gun></vehicle>\n"
    "  <note>  &greet;  </note>\n"
    "</vehicles>\n";
const char* kDtd = "<!ENTITY greet \"hello from the dtd\">\n";

// Owner of the member handlers: records every call as "<name>+" (entering) or "<name>-".
struct Recorder {
  std::vector<std::string> calls;
  std::string failName;        // entering this element fails
  std::string note;

  bool onElement(xmlNodePtr node, bool entering, void* userData) {
    const std::string name = reinterpret_cast<const char*>(node->name);
    calls.push_back(name + (entering ? "+" : "-"));
    if (userData) ++*static_cast<int*>(userData);
    if (entering && name == "vehicle" && xmlGetString(node, "name") == failName) return false;
    return true;
  }
  bool onNote(xmlNodePtr node, bool entering, void*) {
    if (entering) note = xmlTrimText(xmlGetString(node, nullptr));
    return true;
  }
};

class XmlLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("vehicles/list.xml", kVehicles);
    dir.write("vehicles/vehicles.dtd", kDtd);  // found beside the document
  }
  qx3test::DataDir dir;
  Recorder rec;
};

TEST_F(XmlLoaderTest, WalksDepthFirstThroughTheFileInterface) {
  XMLLoader2<Recorder> loader("Vehicles\\LIST.xml");  // data names: backslashes, any case
  loader.AddHandler("vehicle", &rec, &Recorder::onElement);
  loader.AddHandler("gun", &rec, &Recorder::onElement);
  loader.AddHandler("note", &rec, &Recorder::onNote);
  int count = 0;
  ASSERT_TRUE(loader.Load(&count));
  // The root has no handler and there is no default one: its descendants are walked all the same.
  const std::vector<std::string> expected = {"vehicle+", "gun+", "gun-", "vehicle-",
                                             "vehicle+", "gun+", "gun-", "vehicle-"};
  EXPECT_EQ(rec.calls, expected);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(rec.note, "hello from the dtd");  // the external DTD came through the file interface
  ASSERT_NE(loader.GetRootNode(), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(loader.GetRootNode()->name), "vehicles");
  loader.Finish();
  EXPECT_EQ(loader.GetDoc(), nullptr);
  EXPECT_TRUE(fileXmlInputRegistered());
}

TEST_F(XmlLoaderTest, FailingEnteringHandlerSkipsItsElementOnly) {
  rec.failName = "Warden";
  XMLLoader2<Recorder> loader("vehicles/list.xml");
  loader.AddDefaultHandler(&rec, &Recorder::onElement);
  ASSERT_TRUE(loader.Load(nullptr));
  const std::vector<std::string> expected = {"vehicles+", "vehicle+", "vehicle+", "gun+", "gun-",
                                             "vehicle-",  "note+",    "note-",    "vehicles-"};
  EXPECT_EQ(rec.calls, expected);
}

TEST_F(XmlLoaderTest, OtherStopModeEndsTheWholeWalk) {
  rec.failName = "Warden";
  XMLLoader2<Recorder> loader("vehicles/list.xml", &rec, &Recorder::onElement);
  loader.SetStopMode(0);
  EXPECT_TRUE(loader.Load(nullptr));  // handler results never fail the load
  const std::vector<std::string> expected = {"vehicles+", "vehicle+"};
  EXPECT_EQ(rec.calls, expected);
  EXPECT_FALSE(loader.Process(loader.GetRootNode(), nullptr));
}

TEST_F(XmlLoaderTest, ValueReaders) {
  dir.write("v.xml", "<r a=\"TRUE\" b=\"yes\" i=\"42\" l=\"-7\" f=\"2.5\" d=\"0.125\" s=\"text\" long=\"" +
                         std::string(300, 'x') + "\">  inner  </r>");
  XMLLoader2<Recorder> loader("v.xml");
  ASSERT_TRUE(loader.Load(nullptr));
  xmlNodePtr r = loader.GetRootNode();
  bool flag = false;
  EXPECT_EQ(xmlReadValue(r, XMLVALUE_BOOL, &flag, "a"), 1);
  EXPECT_TRUE(flag);
  EXPECT_EQ(xmlReadValue(r, XMLVALUE_BOOL, &flag, "b"), 1);
  EXPECT_FALSE(flag);
  int i = 0;
  EXPECT_EQ(xmlReadValue(r, XMLVALUE_INT, &i, "i"), 1);
  EXPECT_EQ(i, 42);
  long l = 0;
  EXPECT_EQ(xmlReadValue(r, XMLVALUE_LONG, &l, "l"), 1);
  EXPECT_EQ(l, -7);
  float f = 0;
  EXPECT_EQ(xmlReadValue(r, XMLVALUE_FLOAT, &f, "f"), 1);
  EXPECT_FLOAT_EQ(f, 2.5f);
  double d = 0;
  EXPECT_EQ(xmlReadValue(r, XMLVALUE_DOUBLE, &d, "d"), 1);
  EXPECT_DOUBLE_EQ(d, 0.125);
  int untouched = 99;
  EXPECT_EQ(xmlReadValue(r, XMLVALUE_INT, &untouched, "missing"), 0);
  EXPECT_EQ(untouched, 99);
  EXPECT_EQ(xmlReadValue(r, 7, &untouched, "i"), 1);  // larger types store nothing
  EXPECT_EQ(untouched, 99);
  EXPECT_STREQ(xmlGetString(r, "s"), "text");
  EXPECT_STREQ(xmlGetString(r, "missing"), "");
  EXPECT_EQ(std::string(xmlGetString(r, "long")), std::string(255, 'x'));
  EXPECT_STREQ(xmlTrimText(xmlGetString(r, nullptr)), "inner");
  EXPECT_STREQ(xmlCopyText("  kept  "), "  kept  ");
  EXPECT_EQ(std::string(xmlCopyText(std::string(2000, 'y').c_str())).size(), 1024u);
}

TEST_F(XmlLoaderTest, MissingAndMalformedFilesGiveAClearError) {
  dir.write("bad.xml", "this is not xml at all\n");
  dir.write("broken.xml", "<r>\n<a>\n</r>\n");
  XMLLoader2<Recorder> noName;
  EXPECT_FALSE(noName.Load(nullptr));

  struct Case {
    const char* file;
    bool loads;
    const char* log;
  } cases[] = {
      {"missing.xml", false, "[XMLLoader] missing.xml"},
      {"bad.xml", false, "[XMLLoader] bad.xml:1: "},
      {"broken.xml", true, "[XMLLoader] broken.xml:3: "},  // recovered into a partial document
  };
  for (const auto& c : cases) {
    XMLLoader2<Recorder> loader(c.file, &rec, &Recorder::onElement);
    ::testing::internal::CaptureStdout();
    const bool loaded = loader.Load(nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded, c.loads) << c.file;
    EXPECT_NE(out.find(c.log), std::string::npos) << out;
  }
}

// Documents read one after another share nothing: what one document's DTD declares (an entity, a
// default attribute), how one loader's options treat blank text, and the first error of one
// document are not seen in the next.
TEST_F(XmlLoaderTest, EachDocumentIsReadAfreshWhateverWasReadBefore) {
  dir.write("a.xml", "<!DOCTYPE r [<!ENTITY e \"from a\"><!ATTLIST r kind CDATA \"fixed\">]>\n<r>&e;</r>\n");
  dir.write("b.xml", "<r>\n&e;</r>\n");
  dir.write("blank.xml", "<r> <a/> </r>");
  dir.write("bad.xml", "<r>\n\n<a></r>\n");
  dir.write("good.xml", "<r>fine</r>");
  struct Case {
    const char* file;
    int options;
    bool loads;
    const char* content;  // the root's text
    const char* kind;     // its "kind" attribute
    const char* log;      // what is printed ("" for nothing)
  } cases[] = {
      {"a.xml", XMLLOADER_DEFAULT_OPTIONS, true, "from a", "fixed", ""},
      {"b.xml", XMLLOADER_DEFAULT_OPTIONS, true, "\n", "", "[XMLLoader] b.xml:2: Entity 'e' not defined (recovered)\n"},
      {"blank.xml", XMLLOADER_DEFAULT_OPTIONS | int(XML_PARSE_NOBLANKS), true, "", "", ""},
      {"blank.xml", XMLLOADER_DEFAULT_OPTIONS, true, "  ", "", ""},
      {"a.xml", XMLLOADER_DEFAULT_OPTIONS, true, "from a", "fixed", ""},
      {"bad.xml", XMLLOADER_DEFAULT_OPTIONS, true, "\n\n\n", "", "[XMLLoader] bad.xml:3: "},
      {"good.xml", XMLLOADER_DEFAULT_OPTIONS, true, "fine", "", ""},
      {"blank.xml", XMLLOADER_DEFAULT_OPTIONS, true, "  ", "", ""},
  };
  for (const auto& c : cases) {
    XMLLoader2<Recorder> loader(c.file, nullptr, nullptr, c.options);
    ::testing::internal::CaptureStdout();
    const bool loaded = loader.Load(nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, c.loads) << c.file;
    if (*c.log)
      EXPECT_EQ(out.compare(0, strlen(c.log), c.log), 0) << c.file << ": " << out;
    else
      EXPECT_EQ(out, "") << c.file;
    xmlChar* text = xmlNodeGetContent(loader.GetRootNode());
    EXPECT_STREQ(reinterpret_cast<const char*>(text), c.content) << c.file;
    xmlFree(text);
    EXPECT_STREQ(xmlGetString(loader.GetRootNode(), "kind"), c.kind) << c.file;
  }
}

// A document's names stay readable while it is held, however many documents with other names are
// read after it.
TEST_F(XmlLoaderTest, AHeldDocumentOutlivesTheDocumentsReadAfterIt) {
  std::string many = "<r>";
  for (int i = 0; i < 5000; ++i) many += "<n" + std::to_string(i) + "/>";
  many += "</r>";
  dir.write("many.xml", many);
  XMLLoader2<Recorder> held("many.xml");
  ASSERT_TRUE(held.Load(nullptr));
  for (int round = 0; round < 3; ++round) {
    XMLLoader2<Recorder> later(round == 1 ? "many.xml" : "vehicles/list.xml");
    ASSERT_TRUE(later.Load(nullptr)) << round;
  }
  int i = 0;
  for (xmlNodePtr n = held.GetRootNode()->children; n != nullptr; n = n->next, ++i)
    ASSERT_EQ(reinterpret_cast<const char*>(n->name), "n" + std::to_string(i));
  EXPECT_EQ(i, 5000);
}

// A plain loader whose handler is a free function.
int g_plainCalls = 0;
bool plainHandler(XMLLoader*, xmlNodePtr, bool, void*) {
  ++g_plainCalls;
  return true;
}

TEST_F(XmlLoaderTest, LoadersOneAfterAnotherKeepTheFileInterfaceAsInput) {
  for (int round = 0; round < 3; ++round) {
    g_plainCalls = 0;
    XMLLoader loader("vehicles/list.xml", plainHandler);
    ASSERT_TRUE(loader.Load(nullptr)) << round;
    EXPECT_EQ(g_plainCalls, 12);  // 6 elements, each entered and left
  }
  EXPECT_TRUE(fileXmlInputRegistered());
  XMLLoader loader("vehicles/list.xml", plainHandler);
  loader.Reset();
  EXPECT_TRUE(loader.GetFileName().empty());
  EXPECT_FALSE(loader.Load(nullptr));
  loader.SetFileName("vehicles/list.xml");
  g_plainCalls = 0;
  EXPECT_TRUE(loader.Load(nullptr));
  EXPECT_EQ(g_plainCalls, 0);  // Reset dropped the handlers
}

}  // namespace
