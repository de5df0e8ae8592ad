/*
 * Checks how template files become window sets, records and data objects, both through GuiElement
 * directly and through the application's BuildTemplates. Parsed drives one parse and owns
 * everything it returns, while the fixture's SetUp fixes the language strings, a 96 dpi screen and
 * the installed template files before each test. Captions and values come back from the language
 * file rather than the XML, so the strings in SetUp must match what the tests expect.
 * BuildTemplates tests go through the shared application object, whose sets stay in place from one
 * call to the next.
 */
#include <gtest/gtest.h>

#include <wx/bitmap.h>

#include <algorithm>
#include <climits>
#include <map>

#include "BaseApp.h"
#include "ControlData.h"
#include "GuiElement.h"
#include "GuiTestEnvironment.h"
#include "DllBoxData.h"
#include "LangBitmapList.h"
#include "LanguageGridData.h"
#include "ListSources.h"
#include "SystemPath.h"

namespace {

// Parses a template file as BaseApp does, into sets of the test's own.
class Parsed {
public:
    // If the document has no root, sets and data stay empty and result stays false, so an
    // unreadable file looks like a failed parse. ParseWindow fills sets from the "ROOT" key down,
    // and GetDataObjects then collects every data object the parse created.
    explicit Parsed(const std::string& windowsPath) {
        XmlDocument doc(windowsPath);
        XmlElement* root = doc.Parse();
        if (!root) return;
        GuiElement element(*root);
        result = element.ParseWindow(&sets, "ROOT");
        element.GetDataObjects(data);
    }
    // Owns every set and data object, so ControlTemplate pointers and their data must not be used
    // after the Parsed object is gone.
    ~Parsed() {
        for (auto& s : sets) delete s.second;
        for (ControlData* d : data) delete d;
    }
    // Looks up the exact key and returns null when it is missing. Record and Names both pass that
    // null on, so callers can probe for sets that should not exist.
    TemplateSet* Set(const char* name) {
        auto it = sets.find(name);
        return it == sets.end() ? nullptr : it->second;
    }
    ControlTemplate* Record(const char* set, const char* name) { return FindControlTemplate(Set(set), name); }
    // Gives the names in the set's own order, and an empty list when the set is absent.
    std::vector<std::string> Names(const char* set) {
        std::vector<std::string> out;
        if (TemplateSet* s = Set(set))
            for (const ControlTemplate& r : *s) out.push_back(r.GetName());
        return out;
    }
    bool result = false;
    TemplateSetMap sets;
    std::vector<ControlData*> data;
};

class TemplateParser : public ::testing::Test {
protected:
    // "Beta" holds a Latin-1 byte that the choice test reads back. At 96 dpi, geometry is taken as
    // written; tests that change the dpi set it back to 96 themselves.
    void SetUp() override {
        guitest::UseLanguage("en", {"Title=Printer removal", "Heading=Remove printers", "Beta=B\xE9ta"});
        guitest::SetScreenDpi(96);
        guitest::InstallTemplate("main.xml");
        guitest::InstallTemplate("second.xml");
    }
};

// The expected keys are upper case and sorted, while the names within each set keep the order of
// the file.
TEST_F(TemplateParser, MainFileGivesASetPerWindowInOrder) {
    guitest::LogCapture log;
    Parsed p("C:\\Config\\main.xml");
    EXPECT_TRUE(p.result);
    std::vector<std::string> keys;
    for (const auto& s : p.sets) keys.push_back(s.first);
    // BLANK is named in ROOT's records but does not appear as a key, because it has no controls.
    EXPECT_EQ(keys, (std::vector<std::string>{"CONFIRM", "EXTRA", "MAIN", "PAGE", "ROOT"}));
    EXPECT_EQ(p.Names("ROOT"), (std::vector<std::string>{"MAIN", "Confirm", "Blank"}));
    EXPECT_EQ(p.Names("MAIN"),
              (std::vector<std::string>{"Heading", "Next", "Browse", "Address", "Name", "Progress", "Group", "Agree",
                                        "First", "Choice", "Printers", "Actions", "Items", "Table", "Split", "Movie",
                                        "Flags", "Page"}));
    EXPECT_EQ(p.Names("PAGE"), (std::vector<std::string>{"PageEdit"}));
    EXPECT_EQ(p.Names("EXTRA"), (std::vector<std::string>{"ExtraText"}));
    // A window without controls gets no set, only its record.
    EXPECT_EQ(p.Set("BLANK"), nullptr);
    // The included file includes itself: read once, logged.
    EXPECT_TRUE(log.Contains("GuiElement::ParseWindow: Template file included again, skipped.")) << log.Text();
}

// Kind and style are compared as plain numbers, and every record must carry a data object.
TEST_F(TemplateParser, RecordsCarryKindGeometryStyleAndData) {
    Parsed p("C:\\Config\\main.xml");
    struct Case {
        const char* name;
        int kind;
        int x, y, w, h;
        int style;
    } cases[] = {
        {"Heading", 20, 10, 10, 300, 30, -1}, {"Next", 2, 10, 50, 80, 25, -1},     {"Browse", 6, 100, 50, 80, 25, -1},
        {"Address", 7, 10, 90, 160, 24, -1},  {"Name", 7, 180, 90, 160, 24, -1},  {"Progress", 9, 10, 130, 200, 16, 0x30},
        {"Group", 18, 220, 120, 120, 60, -1}, {"Agree", 3, 10, 160, 100, 20, 0x20}, {"First", 16, 120, 160, 60, 20, 4},
        {"Choice", 4, 350, 10, 120, 24, -1},  {"Printers", 12, 350, 40, 140, 80, 0x2020},
        {"Actions", 14, 350, 130, 120, 24, -1}, {"Items", 21, 10, 190, 150, 100, -1},
        {"Table", 10, 170, 190, 150, 100, -1}, {"Split", 17, 330, 190, 160, 100, -1},
        {"Movie", 1, 10, 300, 40, 30, -1},    {"Flags", 11, 60, 300, 100, 30, -1},  {"Page", 19, 180, 300, 300, 40, -1},
    };
    for (const Case& c : cases) {
        ControlTemplate* r = p.Record("MAIN", c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->kind, c.kind) << c.name;
        EXPECT_EQ(r->x, c.x) << c.name;
        EXPECT_EQ(r->y, c.y) << c.name;
        EXPECT_EQ(r->width, c.w) << c.name;
        EXPECT_EQ(r->height, c.h) << c.name;
        EXPECT_EQ(r->style, c.style) << c.name;
        EXPECT_NE(r->data, nullptr) << c.name;
    }
    EXPECT_EQ(p.Record("MAIN", "Printers")->exStyle, 0x2000);
    // Only the Address edit box carries the IPADDRESS extra. The empty extra on Progress shows
    // that the value is not carried over from one element to the next.
    EXPECT_EQ(p.Record("MAIN", "Address")->GetExtra(), "IPADDRESS");
    // Nothing of the edit box before it reaches the next record.
    EXPECT_EQ(p.Record("MAIN", "Progress")->GetExtra(), "");
    // Looked up in lower case and still found, so record names inside a set are matched regardless
    // of case.
    ControlTemplate* main = p.Record("ROOT", "main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->style, 0x20400E40);
    EXPECT_EQ(p.Record("ROOT", "Confirm")->style, -1);
}

TEST_F(TemplateParser, DataObjectsOfEachKind) {
    Parsed p("C:\\Config\\main.xml");
    auto* window = dynamic_cast<WindowData*>(p.Record("ROOT", "MAIN")->data);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetValue(), "Printer removal");
    EXPECT_EQ(window->windowName, "MAIN");
    EXPECT_EQ(window->backgroundColour, wxColour(240, 240, 240));
    EXPECT_EQ(window->textColour, wxColour(0, 0, 0));

    auto* heading = dynamic_cast<TextData*>(p.Record("MAIN", "Heading")->data);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->GetValue(), "Remove printers");
    EXPECT_FALSE(heading->forceHtml);

    auto* next = dynamic_cast<ButtonData*>(p.Record("MAIN", "Next")->data);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isDefault);
    EXPECT_TRUE(next->simple);
    EXPECT_EQ(next->GetCaption(CaptionSelected), "Next");

    auto* browse = dynamic_cast<BrowseButtonData*>(p.Record("MAIN", "Browse")->data);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->GetEditBoxName(), "Address");
    EXPECT_EQ(browse->GetWildcard(), "*.*");

    ControlData* name = p.Record("MAIN", "Name")->data;
    // The template's UTF-8 text arrives converted to the language's single-byte code page, so the
    // expected value is written with the Latin-1 escape.
    EXPECT_EQ(name->GetValue(), "Caf\xE9");  // the file's UTF-8 in the language's code page
    EXPECT_EQ(name->GetControl(), 20);
    EXPECT_EQ(p.Record("MAIN", "Progress")->data->GetValue(), "GAUGE");

    auto* choice = dynamic_cast<BoxData*>(p.Record("MAIN", "Choice")->data);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->GetItems().size(), 2u);
    EXPECT_EQ(CStdString::FromWxString(choice->GetItems()[1]), "B\xE9ta");

    auto* printers = dynamic_cast<PrinterBoxData*>(p.Record("MAIN", "Printers")->data);
    ASSERT_NE(printers, nullptr);
    EXPECT_TRUE(printers->IsSingleDriver());
    EXPECT_TRUE(printers->GetItems().empty());
    ASSERT_EQ(printers->GetColumns().size(), 2u);
    EXPECT_EQ(printers->GetColumns()[0].caption, "Remove printers");
    EXPECT_EQ(printers->GetColumns()[0].width, 120);
    EXPECT_EQ(printers->GetColumns()[1].width, -1);
    ASSERT_EQ(printers->GetItemImages().size(), 2u);
    EXPECT_EQ(printers->GetItemImages()[0].image, "On");
    EXPECT_EQ(printers->GetItemImages()[1].image, "");

    auto* menu = dynamic_cast<BoxData*>(p.Record("MAIN", "Actions")->data);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetItems().size(), 2u);

    auto* tree = dynamic_cast<TreeControlData*>(p.Record("MAIN", "Items")->data);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetRootName(), "All");
    auto* grid = dynamic_cast<GridData*>(p.Record("MAIN", "Table")->data);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetColumns().size(), 1u);
    auto* split = dynamic_cast<SplitterData*>(p.Record("MAIN", "Split")->data);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->sashPosition, 50);
    EXPECT_EQ(split->splitMode, 2);
    auto* movie = dynamic_cast<AviData*>(p.Record("MAIN", "Movie")->data);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetFile(), "C:\\Program Files\\clip.avi");
    auto* flags = dynamic_cast<ImageListData*>(p.Record("MAIN", "Flags")->data);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->listSize, 4);
    auto* page = dynamic_cast<WindowData*>(p.Record("MAIN", "Page")->data);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetValue(), "Page title");
    // Counts the data objects of every set that main.xml and its includes produced, windows
    // included.
    EXPECT_EQ(p.data.size(), 24u);
}

TEST_F(TemplateParser, GeometryIsScaledForTheScreen) {
    guitest::SetScreenDpi(120);
    guitest::WriteFile("C:\\Config\\scaled.xml",
                       "<GUI><Window ID='W'><EditBox ID='a'><POSITION>10,7</POSITION><SIZE>-1,-1</SIZE></EditBox>"
                       "<EditBox ID='b'><POSITION>-1,5</POSITION><SIZE>100,20</SIZE></EditBox></Window></GUI>");
    Parsed p("C:\\Config\\scaled.xml");
    // Sets the dpi back before the assertions, so a failing ASSERT cannot leave later tests
    // scaling at 120.
    guitest::SetScreenDpi(96);
    ControlTemplate* a = p.Record("W", "a");
    ControlTemplate* b = p.Record("W", "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::make_pair(a->x, a->y), std::make_pair(12, 8));
    EXPECT_EQ(std::make_pair(a->width, a->height), std::make_pair(-1, -1));
    EXPECT_EQ(std::make_pair(b->x, b->y), std::make_pair(-1, 6));
    EXPECT_EQ(std::make_pair(b->width, b->height), std::make_pair(125, 25));
}

// Values that scaling takes past an int's range stay at its ends instead of
// wrapping (or whatever a conversion out of range would give).
TEST_F(TemplateParser, ScalingHoldsValuesInsideAnIntsRange) {
    // At 192 dpi the factor is 2. 2000000000 would become 4000000000, so it stops at INT_MAX.
    // 1073741824 doubles to INT_MAX + 1 and is held at INT_MAX, and -1073741825 doubles to
    // -2147483650 and is held at INT_MIN. 1073741823 and -1073741824 double exactly to 2147483646
    // and INT_MIN. The size -1 becomes -2, and the sash is scaled and held the same way.
    const struct Case {
        const char* position;
        const char* size;
        const char* sash;
        int x, y, width, height, sashPosition;
    } cases[] = {
        {"2000000000,-2000000000", "1500000000,-1500000000", "2000000000", INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX},
        {"2147483647,-2147483648", "1073741824,-1073741825", "-2000000000", INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MIN},
        {"1073741823,-1073741824", "-1,5", "1073741823", 2147483646, INT_MIN, -2, 10, 2147483646},
    };
    guitest::SetScreenDpi(192);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Rewrites the same file for each case, so every Parsed object reads only that case's
        // values.
        guitest::WriteFile("C:\\Config\\huge.xml", std::string("<GUI><Window ID='W'><EditBox ID='e'><POSITION>") +
                                                       c.position + "</POSITION><SIZE>" + c.size +
                                                       "</SIZE></EditBox><Splitter ID='s'><SASH>" + c.sash +
                                                       "</SASH></Splitter></Window></GUI>");
        Parsed p("C:\\Config\\huge.xml");
        ControlTemplate* e = p.Record("W", "e");
        ControlTemplate* s = p.Record("W", "s");
        ASSERT_TRUE(e && s);
        EXPECT_EQ(std::make_pair(e->x, e->y), std::make_pair(c.x, c.y));
        EXPECT_EQ(std::make_pair(e->width, e->height), std::make_pair(c.width, c.height));
        auto* split = dynamic_cast<SplitterData*>(s->data);
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(split->sashPosition, c.sashPosition);
    }
    guitest::SetScreenDpi(96);
}

// Parsing stops at the refused browse button. MAIN keeps only the record before it, and any window
// after it is never reached.
TEST_F(TemplateParser, ARefusedElementStopsItsWindowAndFailsTheParse) {
    guitest::InstallTemplate("failures.xml");
    guitest::LogCapture log;
    Parsed p("C:\\Config\\failures.xml");
    EXPECT_FALSE(p.result);
    EXPECT_EQ(p.Names("MAIN"), (std::vector<std::string>{"Before"}));
    EXPECT_EQ(p.Set("NEVERPARSED"), nullptr);
    EXPECT_TRUE(log.Contains("Parsing GUI elements: Missing an editBoxId attribute for a browse type button element."));
    // The refused element's data object is freed: the windows' and "Before"'s remain.
    EXPECT_EQ(p.data.size(), 3u);
}

// Each body is parsed inside a window W. Even an EditBox without an ID is reported with the Window
// message, an unknown property passes, and lower-case window tags and attributes are accepted.
TEST_F(TemplateParser, ElementFailuresTable) {
    struct Case {
        const char* body;
        bool ok;
        const char* logged;
    } cases[] = {
        {"<EditBox><CAPTION>x</CAPTION></EditBox>", false, "Missing id attribute for a Window Element."},
        {"<Window><EditBox ID='q'/></Window>", false, "Missing id attribute for a Window Element."},
        {"<EditBox ID='e'><POSITION>4</POSITION></EditBox>", false, "Position property is not defined correctly."},
        {"<Button ID='b' TYPE='REGULAR'><CAPTION>x</CAPTION></Button>", true, ""},
        {"<Button ID='b'><NotAProperty>1</NotAProperty></Button>", true, ""},
        {"<window id='lower'><EditBox ID='q'/></window>", true, ""},
    };
    for (const Case& c : cases) {
        // Writes each case to the same path and captures the log per case, so messages from one
        // case cannot satisfy another.
        guitest::WriteFile("C:\\Config\\case.xml", std::string("<GUI><Window ID='W'>") + c.body + "</Window></GUI>");
        guitest::LogCapture log;
        Parsed p("C:\\Config\\case.xml");
        EXPECT_EQ(p.result, c.ok) << c.body;
        EXPECT_TRUE(log.Contains(c.logged)) << c.body << "\n" << log.Text();
    }
}

// TYPE values match regardless of case. A missing or unknown TYPE gives the same kind, 2, as
// 'regular', and FORMAT changes only the simple flag, not the kind.
TEST_F(TemplateParser, ButtonKindsAndFormats) {
    guitest::WriteFile("C:\\Config\\buttons.xml",
                       "<GUI><Window ID='W'>"
                       "<Button ID='a' TYPE='regular'/><Button ID='b' TYPE='anything'/><Button ID='c'/>"
                       "<Button ID='d' TYPE='dirbrowse' EDITBOXID='e'/><Button ID='f' TYPE='FileBrowse' EDITBOXID='e'>"
                       "<WILDCARD>*.txt</WILDCARD></Button><Button ID='g' TYPE='PRINTERBROWSE' EDITBOXID='e'/>"
                       "<Button ID='h' TYPE='ComputerBrowse' EDITBOXID='e'/><Button ID='i' FORMAT='nonsimple'/>"
                       "<Button ID='j' FORMAT='SIMPLE'/></Window></GUI>");
    Parsed p("C:\\Config\\buttons.xml");
    ASSERT_TRUE(p.result);
    const std::map<std::string, int> kinds = {{"a", 2}, {"b", 2}, {"c", 2}, {"d", 6}, {"f", 8},
                                              {"g", 15}, {"h", 5}, {"i", 2}, {"j", 2}};
    for (const auto& k : kinds) EXPECT_EQ(p.Record("W", k.first.c_str())->kind, k.second) << k.first;
    EXPECT_FALSE(dynamic_cast<ButtonData*>(p.Record("W", "i")->data)->simple);
    EXPECT_TRUE(dynamic_cast<ButtonData*>(p.Record("W", "j")->data)->simple);
    EXPECT_FALSE(dynamic_cast<ButtonData*>(p.Record("W", "c")->data)->isDefault);
    EXPECT_EQ(dynamic_cast<BrowseButtonData*>(p.Record("W", "f")->data)->GetWildcard(), "*.txt");
}

// A SCRIPT list ignores its DATA items, while a regular list keeps the items of every DATA block.
// A MENU gets style -1 and exStyle 0. The custom box's library name is resolved into "C:\Program
// Files", and the box is marked slow.
TEST_F(TemplateParser, ListSourcesContainersAndMenuStyle) {
    guitest::WriteFile("C:\\Config\\lists.xml",
                       "<GUI><Window ID='W'>"
                       "<ListBox ID='s' TYPE='SCRIPT'><DATA><i>x</i></DATA></ListBox>"
                       "<ListBox ID='r' TYPE='REGULAR'><STYLE>LC_LIST</STYLE><EXSTYLE>XP2K_WS_EX_RIGHT</EXSTYLE>"
                       "<DATA><i>one</i></DATA><DATA><i>two</i></DATA></ListBox>"
                       "<MENU ID='m'><DATA><i>a</i></DATA></MENU>"
                       "<ComboBox ID='c' TYPE='custom'><FILENAME>list.dll</FILENAME><FUNCTION>Get</FUNCTION></ComboBox>"
                       "<ComboBox ID='x' TYPE='PRINTEREX'/><ComboBox ID='y' TYPE='Manufacturer'/>"
                       "<ListBox ID='z' TYPE='COMPUTER'/><Grid ID='g' TYPE='LangMismatch'/>"
                       "<StaticText ID='t'><FORCEHTML>true</FORCEHTML></StaticText>"
                       "</Window></GUI>");
    Parsed p("C:\\Config\\lists.xml");
    ASSERT_TRUE(p.result);
    auto* script = dynamic_cast<BoxData*>(p.Record("W", "s")->data);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->GetItems().empty());
    auto* regular = dynamic_cast<BoxData*>(p.Record("W", "r")->data);
    EXPECT_EQ(regular->GetItems().size(), 2u);
    ControlTemplate* menu = p.Record("W", "m");
    EXPECT_EQ(menu->style, -1);
    EXPECT_EQ(menu->exStyle, 0);
    auto* custom = dynamic_cast<DllBoxData*>(p.Record("W", "c")->data);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetLibrary(), "C:\\Program Files\\list.dll");
    EXPECT_EQ(custom->GetFunction(), "Get");
    EXPECT_TRUE(custom->IsSlow());
    auto* printerEx = dynamic_cast<PrinterBoxData*>(p.Record("W", "x")->data);
    ASSERT_NE(printerEx, nullptr);
    EXPECT_FALSE(printerEx->IsSingleDriver());
    EXPECT_NE(dynamic_cast<ManufacturerBoxData*>(p.Record("W", "y")->data), nullptr);
    EXPECT_NE(dynamic_cast<ComputerBoxData*>(p.Record("W", "z")->data), nullptr);
    EXPECT_NE(dynamic_cast<LanguageGridData*>(p.Record("W", "g")->data), nullptr);
    EXPECT_TRUE(dynamic_cast<TextData*>(p.Record("W", "t")->data)->forceHtml);
}

TEST_F(TemplateParser, LanguageBitmapsOfTheImageFolder) {
    // Every file gets the same small BMP; only the names matter to the list.
    const std::string bytes = guitest::BmpBytes(wxImage(4, 3));
    for (const char* f : {"de.bmp", "EN.bmp", "pt_BR.bmp", "english.bmp", "ab_cd.bmp", "fr.jpg"})
        guitest::WriteFile(SystemPath(SystemPathMediaRoot, false).GetDir() + "\\Flags\\" + f, bytes);
    guitest::WriteFile("C:\\Config\\flags.xml",
                       "<GUI><Window ID='W'><ImageListBox ID='f' TYPE='Language'><IMAGEDIR>Flags</IMAGEDIR>"
                       "<IMAGEEXCEPTION>AB_CD</IMAGEEXCEPTION></ImageListBox></Window></GUI>");
    Parsed p("C:\\Config\\flags.xml");
    auto* data = dynamic_cast<ImageListData*>(p.Record("W", "f")->data);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->bitmapList, nullptr);
    std::vector<std::string> langs(data->bitmapList->GetLanguages().begin(), data->bitmapList->GetLanguages().end());
    std::sort(langs.begin(), langs.end());
    // Language codes come back in lower case, so "EN" becomes "en" and "pt_BR" becomes "pt_br".
    // The exception AB_CD removes ab_cd.bmp even though the case differs, and neither english.bmp
    // nor the JPEG appears.
    EXPECT_EQ(langs, (std::vector<std::string>{"de", "en", "pt_br"}));
}

// The three files include one another in a ring. Each is read once, the sets from both included
// files still arrive, and the log names the file that was skipped.
TEST_F(TemplateParser, CyclicIncludesAreReadOnce) {
    for (const char* f : {"cycle_main.xml", "cycle_a.xml", "cycle_b.xml"}) guitest::InstallTemplate(f);
    guitest::LogCapture log;
    Parsed p("C:\\Config\\cycle_main.xml");
    EXPECT_TRUE(p.result);
    EXPECT_NE(p.Set("FROMA"), nullptr);
    EXPECT_NE(p.Set("FROMB"), nullptr);
    EXPECT_TRUE(log.Contains("included again")) << log.Text();
    EXPECT_TRUE(log.Contains("cycle_a.xml")) << log.Text();
}

// "Main" and "MAIN" map to one key, and the later window's set replaces the earlier one rather
// than merging with it.
TEST_F(TemplateParser, LaterWindowOfTheSameNameReplacesTheSet) {
    guitest::WriteFile("C:\\Config\\twice.xml",
                       "<GUI><Window ID='Main'><EditBox ID='old'/></Window>"
                       "<Window ID='MAIN'><EditBox ID='new'/></Window></GUI>");
    Parsed p("C:\\Config\\twice.xml");
    EXPECT_EQ(p.Names("MAIN"), (std::vector<std::string>{"new"}));
}

// Windows nested a few hundred levels deep are refused with a message
// instead of exhausting the stack; a moderate nesting is parsed whole.
TEST_F(TemplateParser, DeeplyNestedWindowsAreRefused) {
    // The refusal message names 256 levels; 100 is well inside that limit and both larger depths
    // are well past it.
    const struct Case {
        int depth;
        bool parsed;
    } cases[] = {{100, true}, {5500, false}, {50000, false}};
    for (const Case& c : cases) {
        std::string text = "<GUI>";
        // Each window holds an edit box and the next window, so every level has controls and gets
        // its own set.
        for (int i = 0; i < c.depth; ++i) text += "<Window ID='W" + std::to_string(i) + "'><EditBox ID='x'/>";
        for (int i = 0; i < c.depth; ++i) text += "</Window>";
        text += "</GUI>";
        guitest::WriteFile("C:\\Config\\deep.xml", text);
        guitest::LogCapture log;
        Parsed p("C:\\Config\\deep.xml");
        EXPECT_EQ(p.result, c.parsed) << c.depth;
        EXPECT_EQ(log.Contains("GuiElement::ParseWindow: Windows nested deeper than 256 levels, not parsed."),
                  !c.parsed)
            << log.Text();
        if (c.parsed) {
            // Depth 100 gives one set per window plus ROOT, which holds W0's record: 101 sets. The
            // innermost window, W99, holds only its edit box.
            EXPECT_EQ(p.sets.size(), static_cast<size_t>(c.depth) + 1);
            EXPECT_EQ(p.Names("W99"), (std::vector<std::string>{"x"}));
        }
    }
}

// The same setup, but the tests run through the application's BuildTemplates and lookups, whose
// sets persist between calls.
class BuildTemplates : public TemplateParser {};

TEST_F(BuildTemplates, FailuresOfTheWholeFile) {
    // The cases run in order against one application, so each case sees whatever sets the earlier
    // builds left. For the truncated and malformed files, a ROOT set is still found after the
    // failure. The lower-case <gui> root is accepted, and its window is found under the upper-case
    // key.
    for (const char* f : {"truncated.xml", "badxml.xml", "secondary_root.xml"}) guitest::InstallTemplate(f);
    guitest::WriteFile("C:\\Config\\lower.xml", "<gui><Window ID='LowerRoot'><EditBox ID='x'/></Window></gui>");
    struct Case {
        const char* file;
        bool result;
        const char* logged;
        const char* keptSet;
    } cases[] = {
        {"C:\\Config\\nothere.xml", false, "BaseApp::BuildTemplates: XML file does not exist: C:\\Config\\nothere.xml",
         nullptr},
        {"C:\\Config\\secondary_root.xml", false, "BaseApp::BuildTemplates: Invalid XmlElement.", nullptr},
        {"C:\\Config\\truncated.xml", false, "XmlDocument::Parse: ", "ROOT"},
        {"C:\\Config\\badxml.xml", false, "mismatched tag", "ROOT"},
        {"C:\\Config\\lower.xml", true, "", "LOWERROOT"},
    };
    for (const Case& c : cases) {
        guitest::LogCapture log;
        EXPECT_EQ(guitest::App().BuildTemplates(PathObject(c.file)), c.result) << c.file;
        EXPECT_TRUE(log.Contains(c.logged)) << c.file << "\n" << log.Text();
        if (c.keptSet) {
            EXPECT_NE(guitest::App().FindTemplateSet(c.keptSet), nullptr) << c.file;
        }
    }
}

// Pages naming one picture share its pixels within a file's parse; the next
// parse reads the file again.
TEST_F(BuildTemplates, WindowsNamingOnePictureShareIt) {
    // The picture is rewritten at a new width before each build. Seeing width 50 on the second
    // pass shows that the file was read again instead of being kept from the first parse.
    const auto writePicture = [](int width) {
        wxImage picture(width, 10);
        guitest::WriteFile("C:\\Config\\Image\\page.bmp", guitest::BmpBytes(picture));
    };
    guitest::WriteFile("C:\\Config\\pages.xml",
                       "<GUI><Window ID='Pages'>"
                       "<Window ID='One'><PROPERTIES><IMAGE>page.bmp</IMAGE></PROPERTIES></Window>"
                       "<Window ID='Two'><PROPERTIES><IMAGE>page.bmp</IMAGE></PROPERTIES></Window>"
                       "</Window></GUI>");
    // Returns null at any missing step, whether record, window data or bitmap, so that ASSERT_TRUE
    // reports the gap instead of crashing.
    const auto background = [](const char* window) -> wxBitmap* {
        ControlTemplate* record = guitest::App().FindWindowTemplate("Pages", window);
        auto* data = record ? dynamic_cast<WindowData*>(record->data) : nullptr;
        return data ? data->backgroundBitmap : nullptr;
    };
    for (int width : {30, 50}) {
        SCOPED_TRACE(width);
        writePicture(width);
        guitest::LogCapture log;
        ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\pages.xml"))) << log.Text();
        wxBitmap* one = background("One");
        wxBitmap* two = background("Two");
        ASSERT_TRUE(one && two);
        ASSERT_TRUE(one->IsOk());
        EXPECT_EQ(one->GetWidth(), width);
        // The two windows hold distinct wxBitmap objects, yet IsSameAs reports that both refer to
        // the same shared bitmap data.
        EXPECT_NE(one, two) << "each window owns its bitmap";
        EXPECT_TRUE(one->IsSameAs(*two)) << "and shares the picture's pixels";
    }
}

// Set and window names are both found regardless of case. An unknown window, or a window asked for
// in an unknown set, gives null.
TEST_F(BuildTemplates, MainFileIsFoundByAnyCase) {
    ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\main.xml")));
    EXPECT_NE(guitest::App().FindTemplateSet("root"), nullptr);
    EXPECT_NE(guitest::App().FindWindowTemplate("Root", "main"), nullptr);
    EXPECT_EQ(guitest::App().FindWindowTemplate("ROOT", "Nowhere"), nullptr);
    EXPECT_EQ(guitest::App().FindWindowTemplate("NoSet", "MAIN"), nullptr);
}

}  // namespace
