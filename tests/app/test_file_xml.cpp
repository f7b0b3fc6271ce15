// libxml2 reads data files through the file interface, and its input handler survives the
// loaders' clean-up.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <string>

#include "app/core/archive.h"
#include "app/core/file.h"
#include "support/arcfixture.h"
#include "support/tempdir.h"

namespace {

// The text of the root element of a document read by name, or "<none>".
std::string rootText(const char* name)
{
    xmlDocPtr doc = xmlReadFile(name, nullptr, XML_PARSE_DTDLOAD | XML_PARSE_NOENT | XML_PARSE_NONET);
    if (!doc)
        return "<none>";
    xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc));
    std::string text = content ? (const char*)content : "";
    xmlFree(content);
    xmlFreeDoc(doc);
    return text;
}

class XmlInput : public testing::Test {
protected:
    void SetUp() override
    {
        savedMode = fileGetSourceMode();
        fileSetSourceMode(FILE_SOURCE_ARCHIVE);
        std::string path = dir.file("dunarc.k5xml");
        ASSERT_TRUE(qx3test::writeArchive(
            path, {{"ui\\Doc.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE doc SYSTEM \"doc.dtd\">\n<doc>&greet; world</doc>\n"},
                   {"ui\\doc.dtd", "<!ENTITY greet \"Hello\">\n<!ELEMENT doc (#PCDATA)>\n"}}));
        ASSERT_GE(arcOpen(path.c_str()), 0);
    }
    void TearDown() override
    {
        arcCloseAll();
        fileSetSourceMode(savedMode);
    }
    qx3test::TempDir dir;
    int savedMode = 0;
};

} // namespace

TEST_F(XmlInput, DocumentAndDtdComeFromTheArchive)
{
    fileRegisterXmlInput();
    EXPECT_EQ(fileXmlInputRegistered(), 1);
    EXPECT_EQ(rootText("ui/doc.xml"), "Hello world");
    EXPECT_EQ(rootText("ui/missing.xml"), "<none>");
}

TEST_F(XmlInput, ReleaseKeepsTheHandler)
{
    fileRegisterXmlInput();
    fileReleaseXmlInput();
    EXPECT_EQ(fileXmlInputRegistered(), 1);
    EXPECT_EQ(rootText("ui/doc.xml"), "Hello world");
}

TEST_F(XmlInput, RegisteringAgainHealsAForeignCleanup)
{
    fileRegisterXmlInput();
    xmlCleanupInputCallbacks();  // what the loaders must not do; the next register repairs it
    EXPECT_EQ(fileXmlInputRegistered(), 0);
    fileRegisterXmlInput();
    EXPECT_EQ(fileXmlInputRegistered(), 1);
    EXPECT_EQ(rootText("ui/doc.xml"), "Hello world");
}

TEST_F(XmlInput, RepeatedRegistrationDoesNotFillLibxmlsTable)
{
    // libxml2 keeps at most 15 input handlers; registering on every load must not use them up.
    for (int i = 0; i < 40; i++)
        fileRegisterXmlInput();
    for (int i = 0; i < 40; i++)
        fileReleaseXmlInput();
    EXPECT_EQ(rootText("ui/doc.xml"), "Hello world");
}

TEST_F(XmlInput, AbsolutePathsAreReadFromTheDisk)
{
    fileRegisterXmlInput();
    ASSERT_TRUE(dir.write("settings.xml", "<s>plain file</s>"));
    EXPECT_EQ(rootText(dir.file("settings.xml").c_str()), "plain file");
    EXPECT_EQ(rootText(("file://" + dir.file("settings.xml")).c_str()), "plain file");
}

// A document's DTD is outside input: it may come from the data folder or from beside the document,
// never from elsewhere on the disk or from above the data folder.
TEST(XmlInputConfined, DtdsComeOnlyFromTheDataFolderOrBesideTheDocument)
{
    qx3test::TempDir dir;
    const int savedMode = fileGetSourceMode();
    const std::string savedPrefix = fileGetDataPrefix();
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((dir.file("data") + "/").c_str());
    const std::string dtd = "<!ENTITY greet \"Hello\">\n";
    ASSERT_TRUE(dir.write("data/ui/doc.dtd", dtd));
    ASSERT_TRUE(dir.write("outside.dtd", dtd));
    ASSERT_TRUE(dir.write("other/far.dtd", dtd));
    ASSERT_TRUE(dir.write("docs/near.dtd", dtd));
    auto doc = [](const std::string& system) {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE doc SYSTEM \"" + system + "\">\n<doc>&greet; world</doc>\n";
    };
    ASSERT_TRUE(dir.write("data/ui/good.xml", doc("doc.dtd")));
    ASSERT_TRUE(dir.write("data/ui/climb.xml", doc("../../outside.dtd")));
    ASSERT_TRUE(dir.write("data/ui/absolute.xml", doc(dir.file("other/far.dtd"))));
    ASSERT_TRUE(dir.write("data/ui/url.xml", doc("file://" + dir.file("other/far.dtd"))));
    ASSERT_TRUE(dir.write("docs/beside.xml", doc("near.dtd")));
    ASSERT_TRUE(dir.write("docs/away.xml", doc("../other/far.dtd")));
    fileRegisterXmlInput();
    struct Case {
        std::string name;
        bool greeted;
    } cases[] = {
        {"ui/good.xml", true},
        {"ui/climb.xml", false},
        {"ui/absolute.xml", false},
        {"ui/url.xml", false},
        {dir.file("docs/beside.xml"), true},
        {dir.file("docs/away.xml"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rootText(c.name.c_str()), c.greeted ? "Hello world" : " world") << c.name;
    EXPECT_EQ(fileXmlNestedInputAllowed("http://example.invalid/x.dtd", nullptr), 0);
    EXPECT_EQ(fileXmlNestedInputAllowed("", nullptr), 0);
    fileSetDataPrefix(savedPrefix.c_str());
    fileSetSourceMode(savedMode);
}
