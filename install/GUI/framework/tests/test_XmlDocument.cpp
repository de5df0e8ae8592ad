/*
 * Tests XmlDocument parsing. Each test writes or installs a file, builds an XmlDocument on its
 * path, and calls Parse, which returns the root XmlElement or nullptr when the file has no
 * element. The tree is walked through GetChildren, and problems are reported through HadError and
 * the captured log. The tests cover attribute names that differ only in case, trimmed text, very
 * deep nesting, truncated and mismatched files, files that are whole multiples of 1024 bytes, and
 * text converted from Windows code pages to UTF-8 and back to the language's code page.
 */
#include <gtest/gtest.h>

#include <list>

#include "GuiTestEnvironment.h"
#include "XmlDocument.h"

namespace {

// Copies the children into a list so tests can count them and iterate over them.
std::list<XmlElement*> Children(const XmlElement* e) {
    std::list<XmlElement*> out;
    e->GetChildren(out);
    return out;
}

XmlElement* ParseText(XmlDocument& doc) { return doc.Parse(); }

TEST(XmlDocument, BuildsTheTreeWithAttributesTextAndParents) {
    guitest::WriteFile("C:\\xml\\tree.xml",
                       "<GUI>\n  <Window id=\"MAIN\" Id=\"Second\"/>\n  <T>  x <e/> y  </T>\n  <W>  \n\t </W>\n</GUI>");
    XmlDocument doc("C:\\xml\\tree.xml");
    XmlElement* root = ParseText(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "GUI");
    EXPECT_EQ(root->GetParent(), nullptr);
    const auto children = Children(root);
    ASSERT_EQ(children.size(), 3u);
    XmlElement* window = children.front();
    EXPECT_EQ(window->GetName(), "Window");
    EXPECT_EQ(window->GetParent(), root);
    CStdString id;
    // Names differing only in case are one attribute; the later value wins.
    ASSERT_TRUE(window->FindAttribute("ID", id));
    EXPECT_EQ(id, "Second");
    XmlAttributes attributes;
    window->GetAttributes(attributes);
    EXPECT_EQ(attributes.size(), 1u);
    // Each text piece around the child element is trimmed and the pieces are joined: "  x " and "
    // y  " give "xy".
    EXPECT_EQ((*std::next(children.begin()))->GetText(), "xy");
    // Text made only of spaces, newlines and tabs trims to an empty string.
    EXPECT_EQ(children.back()->GetText(), "");
    EXPECT_FALSE(doc.HadError());
}

// Elements nested far deeper than a walk of the tree by recursion could go
// are read and freed again.
TEST(XmlDocument, DeeplyNestedElementsAreReadAndFreed) {
    // Builds depth opening tags, each followed by inner, and adds the matching closing tags only
    // when closed is true.
    const auto nested = [](size_t depth, const std::string& inner, bool closed) {
        std::string text;
        for (size_t i = 0; i < depth; ++i) text += "<e>" + inner;
        if (closed)
            for (size_t i = 0; i < depth; ++i) text += "</e>";
        return text;
    };
    const struct Case {
        const char* what;
        std::string text;
        size_t depth;
        bool error;
    } cases[] = {
        {"a chain of 200,000", nested(200000, "", true), 200000, false},
        {"a sibling at every level", nested(50000, "<s/>", true), 50000, false},
        {"cut off inside the chain", nested(100000, "", false), 100000, true},
    };
    for (const Case& c : cases) {
        guitest::WriteFile("C:\\xml\\deep.xml", c.text);
        XmlDocument doc("C:\\xml\\deep.xml");
        const XmlElement* e = doc.Parse();
        size_t depth = 0;
        // The walk is a loop rather than recursion, following the last child named "e" at each
        // level. This skips the <s/> siblings and counts exactly one level per nested element.
        while (e) {
            ++depth;
            const XmlElement* next = nullptr;
            for (XmlElement* child : Children(e))
                if (child->GetName() == "e") next = child;
            e = next;
        }
        EXPECT_EQ(depth, c.depth) << c.what;
        EXPECT_EQ(doc.HadError(), c.error) << c.what;
    }
}

TEST(XmlDocument, EmptyOrElementlessFilesAndMissingFilesGiveNoRoot) {
    guitest::WriteFile("C:\\xml\\empty.xml", "");
    guitest::WriteFile("C:\\xml\\none.xml", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n");
    // A file with no bytes, one with only a declaration and a comment, and a path that does not
    // exist all give no root.
    for (const char* path : {"C:\\xml\\empty.xml", "C:\\xml\\none.xml", "C:\\xml\\missing.xml"}) {
        XmlDocument doc(path);
        EXPECT_EQ(doc.Parse(), nullptr) << path;
    }
}

TEST(XmlDocument, TruncatedFileKeepsTheOpenElementsAndIsAnError) {
    guitest::InstallTemplate("truncated.xml");
    guitest::LogCapture log;
    XmlDocument doc("C:\\Config\\truncated.xml");
    XmlElement* root = doc.Parse();
    ASSERT_NE(root, nullptr);
    auto windows = Children(root);
    // The elements still open where the file ends are kept in the tree, down to the last control's
    // single child.
    ASSERT_EQ(windows.size(), 1u);
    auto controls = Children(windows.front());
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls.back()->GetName(), "Window");
    EXPECT_EQ(Children(controls.back()).size(), 1u);
    EXPECT_TRUE(doc.HadError());
    EXPECT_TRUE(log.Contains("XmlDocument::Parse: ")) << log.Text();
    EXPECT_TRUE(log.Contains(" at line ")) << log.Text();
}

TEST(XmlDocument, MismatchedTagIsLoggedWithExpatsMessageAndLine) {
    guitest::InstallTemplate("badxml.xml");
    guitest::LogCapture log;
    XmlDocument doc("C:\\Config\\badxml.xml");
    ASSERT_NE(doc.Parse(), nullptr);
    EXPECT_TRUE(doc.HadError());
    // The log carries the parser's own message with the line where the tag failed to match.
    EXPECT_TRUE(log.Contains("mismatched tag at line 6")) << log.Text();
}

TEST(XmlDocument, FilesOfWholeBlocksAreReadToTheEnd) {
    // 1024 bytes exactly, and 2048: the last read returns nothing and ends
    // the document as its final block.
    for (size_t size : {1024u, 2048u}) {
        std::string text = "<GUI><Window ID=\"MAIN\"/>";
        const std::string tail = "</GUI>";
        // For 1024: the head is 24 characters and the tail 6. The filler is 1024 − 38 = 986, and
        // the 8 subtracted covers the 7 comment-marker characters plus the newline inserted below.
        text += "<!--" + std::string(size - text.size() - tail.size() - 8, 'x') + "-->";
        text += tail;
        text.insert(text.size() - tail.size(), "\n");
        ASSERT_EQ(text.size(), size);
        guitest::WriteFile("C:\\xml\\block.xml", text);
        XmlDocument doc("C:\\xml\\block.xml");
        XmlElement* root = doc.Parse();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Children(root).size(), 1u);
        EXPECT_FALSE(doc.HadError()) << size;
    }
}

TEST(XmlDocument, WindowsCodePagesAreReadThroughTheLayersTables) {
    // 0x80 is the euro sign in 1252, 0xE9 an e with acute accent; 0xEF in 1251
    // is a Cyrillic small pe.
    guitest::WriteFile("C:\\xml\\cp1252.xml",
                       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><T a=\"\x80\">caf\xE9</T>");
    guitest::WriteFile("C:\\xml\\cp1251.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><T>\xEF</T>");
    guitest::WriteFile("C:\\xml\\unknown.xml", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><T/>");
    XmlDocument western("C:\\xml\\cp1252.xml");
    XmlElement* t = western.Parse();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetText(), "caf\xC3\xA9");
    CStdString a;
    ASSERT_TRUE(t->FindAttribute("a", a));
    EXPECT_EQ(a, "\xE2\x82\xAC");
    XmlDocument cyrillic("C:\\xml\\cp1251.xml");
    XmlElement* c = cyrillic.Parse();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetText(), "\xD0\xBF");
    XmlDocument unknown("C:\\xml\\unknown.xml");
    // An encoding name with no table gives no root and sets the error flag.
    EXPECT_EQ(unknown.Parse(), nullptr);
    EXPECT_TRUE(unknown.HadError());
}

// Utf8ToLanguageText converts to the code page of the language currently in use. The language is
// set back to English so later tests are not affected.
TEST(XmlDocument, TextReachesTheLanguageCodePage) {
    guitest::UseLanguage("en");
    EXPECT_EQ(Utf8ToLanguageText("caf\xC3\xA9"), "caf\xE9");
    guitest::UseLanguage("ru");
    EXPECT_EQ(Utf8ToLanguageText("\xD0\xBF"), "\xEF");
    guitest::UseLanguage("en");
}

}  // namespace
