/*
 * Feeds attribute name and value pairs to a fresh GuiElement and checks what its ElementProperties
 * holds afterwards: colours, style flags, geometry, texts, images and text files. Names match
 * without regard to case. Values are resolved through the language table from SetUp, so %Key%
 * turns into its text. Several tests call Reset(false) first so that style, mode, size and
 * position start from known values. The screen DPI stays at 96 unless a test changes it and puts
 * it back.
 */
#include <gtest/gtest.h>

#include <wx/settings.h>

#include "ElementProperties.h"
#include "GuiElement.h"
#include "GuiTestEnvironment.h"
#include "MachineImage.h"
#include "ScreenScaling.h"
#include "TemplateParseScope.h"

namespace {

class Properties : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::UseLanguage("en", {"Key=the key's text", "Mode=split_horizontal"});
        // At 96 DPI the scale is 1.0, which the geometry and sash checks take as their base.
        guitest::SetScreenDpi(96);
    }
};

TEST_F(Properties, ColoursTakeTheLowBytesOrTheSlotsFallback) {
    // Three numbers separated by commas set a colour, each keeping only its low byte, so 256,1,2
    // becomes 0,1,2. A colour name, an empty value or too few numbers leave the slot at its
    // fallback: black for the background, white for the foreground, and a system colour for the
    // button focus slot.
    struct Case {
        const char* name;
        const char* value;
        int slot;
        wxColour expected;
    } cases[] = {
        {"BGCOLOR", "255,0,0", ElementProperties::ColourBackground, wxColour(255, 0, 0)},
        {"bgcolor", "RED", ElementProperties::ColourBackground, *wxBLACK},
        {"FGCOLOR", "", ElementProperties::ColourForeground, *wxWHITE},
        {"BGCOLOR", "256,1,2", ElementProperties::ColourBackground, wxColour(0, 1, 2)},
        {"BUTTONCOLORFOCUS", "1,2", ElementProperties::ColourButtonFocus,
         wxSystemSettings::GetColour(static_cast<wxSystemColour>(13))},
    };
    for (const Case& c : cases) {
        GuiElement e;
        EXPECT_TRUE(e.SetAttribute(c.name, c.value));
        EXPECT_EQ(e.Properties().GetColour(c.slot), c.expected) << c.name << "=" << c.value;
    }
    GuiElement all;
    // BUTTONCOLORALL writes one colour into every button slot from face through outline.
    all.SetAttribute("BUTTONCOLORALL", "0,0,255");
    for (int slot = ElementProperties::ColourButtonFace; slot <= ElementProperties::ColourButtonOutline; ++slot)
        EXPECT_EQ(all.Properties().GetColour(slot), wxColour(0, 0, 255)) << slot;
}

TEST_F(Properties, StylesAreTheOrOfTheNamesFound) {
    // Each value is a list of names split by |, with blanks allowed around them and case ignored.
    // The flags of the names found are ORed together, and unknown names are skipped. An empty
    // STYLE still sets style to 0, while MODE and EXSTYLE entries leave style at the -1 that
    // Reset(false) gives it. MODE takes a single name, and an unknown one keeps mode at -1.
    struct Case {
        const char* entry;
        const char* value;
        int style, exStyle, mode;
    } cases[] = {
        {"STYLE", "TE_MULTILINE|TE_READONLY", 0x30, 0, -1},
        {"style", " te_multiline | te_readonly |NOT_A_STYLE", 0x30, 0, -1},
        {"STYLE", "", 0, 0, -1},
        {"STYLE", "SP_3D", 0x300, 0, -1},
        {"STYLE", "SP_NOBORDER|TR_SINGLE", 0, 0, -1},
        {"STYLE", "BMP", 1, 0, -1},
        {"MODE", "split_vertical", -1, 0, 2},
        {"MODE", "NOWHERE", -1, 0, -1},
        {"EXSTYLE", "XP2K_WS_EX_LAYOUTRTL|9X_WS_EX_LAYOUTRTL", -1, 0x400000, -1},
    };
    for (const Case& c : cases) {
        GuiElement e;
        const_cast<ElementProperties&>(e.Properties()).Reset(false);
        EXPECT_TRUE(e.SetAttribute(c.entry, c.value));
        EXPECT_EQ(e.Properties().style, c.style) << c.entry << "=" << c.value;
        EXPECT_EQ(e.Properties().exStyle, c.exStyle) << c.entry << "=" << c.value;
        EXPECT_EQ(e.Properties().mode, c.mode) << c.entry << "=" << c.value;
    }
}

TEST_F(Properties, StyleNamesOfTheRunningWindowsFamilyOnly) {
    // Under a machine image of each family, only the prefixed names of that family take effect. XP
    // and 98 each get 0x400000 from the pair of layout names, and NT4 gets nothing from them.
    // NT_WS_EX_RIGHT counts only under NT4, yet the table holds 66 names in every case.
    struct Case {
        const char* os;
        int layoutRtl;
        size_t names;
    } cases[] = {{"XP", 0x400000, 66}, {"98", 0x400000, 66}, {"NT4", 0, 66}};
    for (const Case& c : cases) {
        testsupport::MachineImage image(c.os);
        GuiElement e;
        const_cast<ElementProperties&>(e.Properties()).Reset(false);
        e.SetAttribute("EXSTYLE", "XP2K_WS_EX_LAYOUTRTL|9X_WS_EX_LAYOUTRTL");
        EXPECT_EQ(e.Properties().exStyle, c.layoutRtl) << c.os;
        EXPECT_EQ(e.Properties().StyleCount(), c.names) << c.os;
        e.SetAttribute("EXSTYLE", "NT_WS_EX_RIGHT");
        EXPECT_EQ(e.Properties().exStyle, std::string(c.os) == "NT4" ? 0x1000 : 0) << c.os;
    }
}

// Each element asks for the screen's scale and the Windows family of its
// style names; a parse reads them once, the next parse afresh.
TEST_F(Properties, AParseReadsTheScreenScaleAndTheWindowsFamilyOnce) {
    // Builds a fresh element and returns the extended style set by the XP2K-prefixed name alone.
    // The two blocks below show it nonzero under the family the first parse starts with, and 0
    // under 98.
    const auto layoutRtl = [] {
        GuiElement e;
        const_cast<ElementProperties&>(e.Properties()).Reset(false);
        e.SetAttribute("EXSTYLE", "XP2K_WS_EX_LAYOUTRTL");
        return e.Properties().exStyle;
    };
    guitest::SetScreenDpi(120);
    {
        TemplateParseScope parse;
        // 120 DPI over the base of 96 gives 1.25.
        EXPECT_DOUBLE_EQ(GetDpiScale(), 1.25);
        EXPECT_EQ(layoutRtl(), 0x400000);
        guitest::SetScreenDpi(144);
        testsupport::MachineImage windows98("98");
        guitest::SetScreenDpi(144);
        // The DPI of 144 and the 98 image both arrive after the parse has read its values, so the
        // scale stays 1.25 and the XP2K name still counts.
        EXPECT_DOUBLE_EQ(GetDpiScale(), 1.25) << "kept while the parse lasts";
        EXPECT_EQ(layoutRtl(), 0x400000) << "the family the parse began with";
        {
            TemplateParseScope nested;
            EXPECT_DOUBLE_EQ(GetDpiScale(), 1.25);
        }
        EXPECT_DOUBLE_EQ(GetDpiScale(), 1.25) << "a nested scope ends nothing";
    }
    // Outside any parse the scale is read afresh: 144 / 96 = 1.5.
    EXPECT_DOUBLE_EQ(GetDpiScale(), 1.5);
    {
        testsupport::MachineImage windows98("98");
        guitest::SetScreenDpi(96);
        TemplateParseScope parse;
        // The 98 image was in place before this parse began, so the XP2K name gives 0.
        EXPECT_EQ(layoutRtl(), 0) << "a new parse reads the running family";
        EXPECT_DOUBLE_EQ(GetDpiScale(), 1.0);
    }
    // Puts the DPI back at 96 so later tests start from a scale of 1.0.
    guitest::SetScreenDpi(96);
}

TEST_F(Properties, GeometryListsAndNumbers) {
    guitest::LogCapture log;
    GuiElement e;
    const_cast<ElementProperties&>(e.Properties()).Reset(false);
    // A single number is not a size: width and height stay at the -1 from Reset(false), though the
    // call still reports success.
    EXPECT_TRUE(e.SetAttribute("SIZE", "100"));
    EXPECT_EQ(e.Properties().width, -1);
    EXPECT_EQ(e.Properties().height, -1);
    // Blanks around each number are skipped and trailing letters are dropped, so 12x gives 12 and
    // -3 keeps its sign.
    EXPECT_TRUE(e.SetAttribute("POSITION", " 12x, -3 ,9"));
    EXPECT_EQ(e.Properties().x, 12);
    EXPECT_EQ(e.Properties().y, -3);
    // A position needs two numbers, so with one the call fails, logs, and x keeps its 12.
    EXPECT_FALSE(e.SetAttribute("POSITION", "5"));
    EXPECT_EQ(e.Properties().x, 12);
    EXPECT_TRUE(log.Contains("Parsing GUI elements: Position property is not defined correctly.")) << log.Text();
    // A malformed focus rect or text position is logged but still reported as success.
    EXPECT_TRUE(e.SetAttribute("BUTTONFOCUSRECT", "1,2,3"));
    EXPECT_TRUE(log.Contains("Parsing GUI elements: Button Focus Rect property is not defined correctly."));
    EXPECT_TRUE(e.SetAttribute("BUTTONTEXTPOSITION", "7"));
    EXPECT_TRUE(log.Contains("Parsing GUI elements: Button Text Position property is not defined correctly."));
    EXPECT_TRUE(e.SetAttribute("MAXSIZE", "abc"));
    // A non-numeric MAXSIZE reads as 0, and an unknown entry name is accepted without effect.
    EXPECT_EQ(e.Properties().maxSize, 0);
    EXPECT_TRUE(e.SetAttribute("NOSUCHENTRY", "whatever"));
    EXPECT_TRUE(e.SetAttribute("MOUSEOVERFOCUS", "TRUE"));
    EXPECT_TRUE(e.Properties().mouseOverFocus);
    EXPECT_TRUE(e.SetAttribute("MOUSEOVERFOCUS", "1"));
    // Only the word TRUE turns the flag on, and 1 turns it off.
    EXPECT_FALSE(e.Properties().mouseOverFocus);
}

TEST_F(Properties, SashScalesOutsideTheBandAroundOne) {
    // At 120 DPI the scale is 1.25, so 100 becomes 125; at 72 DPI it is 0.75, giving 75. At 100
    // DPI the scale of about 1.042 falls in the band around one and leaves 100 as it is. At 101
    // DPI, about 1.052, it is scaled to 105.
    struct Case {
        int dpi, sash;
    } cases[] = {{120, 125}, {96, 100}, {100, 100}, {101, 105}, {72, 75}};
    for (const Case& c : cases) {
        guitest::SetScreenDpi(c.dpi);
        GuiElement e;
        e.SetAttribute("SASH", "100");
        EXPECT_EQ(e.Properties().sash, c.sash) << c.dpi;
    }
    guitest::SetScreenDpi(96);
}

TEST_F(Properties, TextsAreResolvedAfterTheirLeadingBlanks) {
    GuiElement e;
    // The leading blanks go before %Key% is resolved. An unknown reference comes back wrapped in #
    // signs, as the next case shows.
    e.SetAttribute("TITLE", "  %Key%");
    EXPECT_EQ(e.Properties().GetText(ElementProperties::TextTitle), "the key's text");
    e.SetAttribute("CAPTIONDISABLED", "%Missing%");
    EXPECT_EQ(e.Properties().GetText(ElementProperties::TextDisabled), "#Missing#");
    // The disabled caption survives a reset, the others do not.
    const_cast<ElementProperties&>(e.Properties()).Reset(false);
    EXPECT_EQ(e.Properties().GetText(ElementProperties::TextTitle), "");
    EXPECT_EQ(e.Properties().GetText(ElementProperties::TextDisabled), "#Missing#");
    e.SetAttribute("WILDCARD", "*.%Key%");
    EXPECT_EQ(e.Properties().wildcard, "*.the key's text");
    // Reset(true) puts style at 0x20400E40, where Reset(false) leaves -1.
    const_cast<ElementProperties&>(e.Properties()).Reset(true);
    EXPECT_EQ(e.Properties().style, 0x20400E40);
}

TEST_F(Properties, ImagesAreFoundInTheConfigImageFolder) {
    // The file named back has no extension, yet the test expects image type 1 from it, while
    // up.jpg later gives type 17.
    guitest::WriteFile("C:\\Config\\Image\\back", "BM");
    guitest::WriteFile("C:\\Config\\Image\\up.jpg", "x");
    guitest::LogCapture log;
    GuiElement e;
    EXPECT_TRUE(e.SetAttribute("IMAGE", "back"));
    EXPECT_EQ(e.Properties().imageType, 1);
    EXPECT_EQ(e.Properties().imagePath, "C:\\Config\\Image\\back");
    // GIF is refused by its format before any lookup, since anim.gif was never written. A missing
    // file clears imagePath and logs the full path.
    EXPECT_FALSE(e.SetAttribute("IMAGE", "anim.gif"));
    EXPECT_TRUE(log.Contains("Parsing GUI elements: Image format not supported: GIF(Filename: anim.gif)"));
    EXPECT_FALSE(e.SetAttribute("IMAGE", "gone.bmp"));
    EXPECT_EQ(e.Properties().imagePath, "");
    EXPECT_TRUE(log.Contains("Parsing GUI elements: Image file not found: C:\\Config\\Image\\gone.bmp"));
    EXPECT_TRUE(e.SetAttribute("BUTTONUPIMAGE", "up.jpg"));
    EXPECT_EQ(e.Properties().GetImage(ElementProperties::ImageUp), "C:\\Config\\Image\\up.jpg");
    EXPECT_EQ(e.Properties().imageType, 17);
    // A missing button image still returns true and keeps the path set before.
    EXPECT_TRUE(e.SetAttribute("BUTTONUPIMAGE", "none.bmp"));
    EXPECT_EQ(e.Properties().GetImage(ElementProperties::ImageUp), "C:\\Config\\Image\\up.jpg");
}

TEST_F(Properties, TextFilesFromConfigThenTheLanguageFolder) {
    // CRLF line ends become LF. The language folder serves the file until C:\Config holds one of
    // the same name, which then takes precedence.
    guitest::WriteFile("C:\\en\\notice.txt", "first\r\nsecond\r\n");
    guitest::LogCapture log;
    GuiElement e;
    EXPECT_TRUE(e.SetAttribute("TEXTFILE", "notice.txt"));
    EXPECT_EQ(e.Properties().GetText(ElementProperties::TextCaption), "first\nsecond\n");
    guitest::WriteFile("C:\\Config\\notice.txt", "config\r\n");
    EXPECT_TRUE(e.SetAttribute("TEXTFILE", "notice.txt"));
    EXPECT_EQ(e.Properties().GetText(ElementProperties::TextCaption), "config\n");
    EXPECT_FALSE(e.SetAttribute("TEXTFILE", "absent.txt"));
    EXPECT_TRUE(log.Contains("Parsing GUI elements: Text file not found:absent.txt")) << log.Text();
}

}  // namespace
