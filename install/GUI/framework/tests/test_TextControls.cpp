#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/html/htmlcell.h>
#include <wx/uiaction.h>

#include "EditBox.h"
#include "GuiEvents.h"
#include "GuiTestEnvironment.h"
#include "LanguageFonts.h"
#include "ScreenScaling.h"
#include "TextWindow.h"

namespace {

class TextControls : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::UseLanguage("en");
        frame = new wxFrame(nullptr, wxID_ANY, "text controls");
        frame->SetBackgroundColour(wxColour(1, 2, 3));
        frame->SetForegroundColour(wxColour(255, 16, 0));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::Pump();
    }
    EditBox* Box(const char* mask, long style = 0, int maxLength = 0) {
        return new EditBox(frame, wxID_ANY, "start", wxDefaultPosition, wxDefaultSize, style, mask, maxLength);
    }
    wxFrame* frame = nullptr;
};

// The mask engine: text and caret before, a key, text and caret after, and
// whether the key was swallowed.
TEST_F(TextControls, MaskEngine) {
    struct Case {
        const char* mask;
        const char* before;
        long caret;
        int key;
        const char* after;
        long caretAfter;
        bool swallowed;
    } cases[] = {
        {"IPADDRESS", "   .   .   .   ", 0, '1', "1  .   .   .   ", 1, true},
        {"IPADDRESS", "19 .   .   .   ", 2, '2', "192.   .   .   ", 4, true},
        {"IPADDRESS", "30 .   .   .   ", 2, '0', "255.   .   .   ", 4, true},
        {"IPADDRESS", "7  .   .   .   ", 3, WXK_RIGHT, "  7.   .   .   ", 3, false},
        {"IPADDRESS", "192.1  .   .   ", 4, WXK_LEFT, "192.  1.   .   ", 4, false},
        {"IPADDRESS", "192.168.   .   ", 4, WXK_BACK, "192.168.   .   ", 3, true},
        {"IPADDRESS", "192.168.   .   ", 3, WXK_BACK, "19 .168.   .   ", 2, true},
        {"IPADDRESS", "192.168.   .   ", 0, WXK_BACK, "192.168.   .   ", 0, true},
        {"IPADDRESS", "192.168.   .   ", 1, WXK_DELETE, "1 2.168.   .   ", 1, true},
        {"IPADDRESS", "192.168.   .   ", 3, WXK_DELETE, "192.168.   .   ", 3, true},
        {"IPADDRESS", "192.168.   .   ", 3, '5', "192.168.   .   ", 3, true},
        {"IPADDRESS", "192.168.   .   ", 0, 'a', "192.168.   .   ", 0, true},
        {"IPADDRESS", "192.168.001.25 ", 14, '9', "192.168.001.255", 15, true},
        {"IPADDRESS", "192.168.001.259", 15, WXK_LEFT, "192.168.001.259", 15, false},
        {"IPADDRESS", "192.168.001.259", 15, '1', "192.168.001.259", 15, true},
        {"##-##", "  -  ", 1, '4', " 4-  ", 3, true},
        {"##-##", " 4-  ", 3, WXK_BACK, " 4-  ", 2, true},
        {"##-##", " 4- 7", 5, WXK_BACK, " 4- 7", 5, false},
        {"#a#", "   ", 1, '4', "   ", 1, true},
    };
    for (const Case& c : cases) {
        EditBox* box = Box(c.mask);
        box->ChangeValue(c.before);
        box->SetInsertionPoint(c.caret);
        EXPECT_EQ(box->HandleKey(c.key), c.swallowed) << c.mask << " '" << c.before << "' key " << c.key;
        EXPECT_EQ(box->GetValue(), c.after) << c.mask << " '" << c.before << "' key " << c.key;
        EXPECT_EQ(box->GetInsertionPoint(), c.caretAfter) << c.mask << " '" << c.before << "' key " << c.key;
        delete box;
    }
}

TEST_F(TextControls, IpBoxesShowBlankTemplatesAndPaddedNumbers) {
    EditBox* box = Box("ipaddress");
    EXPECT_TRUE(box->IsIpMode());
    EXPECT_EQ(box->GetValue(), "   .   .   .   ");
    EXPECT_EQ(box->GetMaxLength(), 255);
    box->SetText("10.1.2.3");
    EXPECT_EQ(box->GetValue(), "010.001.002.003");
    EXPECT_EQ(box->GetText(), "010.001.002.003");
    box->SetText("Blank_IP");
    EXPECT_EQ(box->GetValue(), "   .   .   .   ");
    box->SetText("not an address");
    EXPECT_EQ(box->GetValue(), "   .   .   .   ");
}

TEST_F(TextControls, PlainBoxesReformatOnlyFourNumbers) {
    EditBox* box = Box("", 0, 30);
    EXPECT_EQ(box->GetValue(), "start");
    EXPECT_EQ(box->GetMaxLength(), 30);
    struct Case {
        const char* shown;
        const char* read;
    } cases[] = {{"01.02.03.04", "1.2.3.4"}, {"1.2.3", "1.2.3"}, {"1.2.3.4.5", "1.2.3.4.5"},
                 {"v1.2.3.4", "v1.2.3.4"}, {"1.2.3.4x", "1.2.3.4x"},   {"", ""}};
    for (const Case& c : cases) {
        box->SetText(c.shown);
        EXPECT_EQ(box->GetText(), c.read) << c.shown;
        EXPECT_EQ(box->GetInsertionPoint(), static_cast<long>(std::string(c.shown).size()));
    }
}

TEST_F(TextControls, DigitsOnlyAndTheDisabledLook) {
    EditBox* digits = Box("", 1);
    EXPECT_TRUE(digits->HandleKey('a'));
    EXPECT_FALSE(digits->HandleKey('5'));
    EXPECT_FALSE(digits->HandleKey(WXK_BACK));
    EXPECT_FALSE(digits->HandleKey(WXK_LEFT));
    EditBox* any = Box("");
    EXPECT_FALSE(any->HandleKey('a'));

    EXPECT_TRUE(digits->Enable(false));
    EXPECT_FALSE(digits->Enable(false));
    EXPECT_EQ(digits->GetBackgroundColour(), wxColour(212, 208, 200));
    EXPECT_FALSE(digits->IsEditable());
    EXPECT_TRUE(digits->IsEnabled());  // the toolkit's state is left alone
    EXPECT_TRUE(digits->HandleKey('5'));
    EXPECT_TRUE(digits->Enable(true));
    EXPECT_FALSE(digits->Enable(true));
    EXPECT_TRUE(digits->IsEditable());
    EXPECT_EQ(digits->GetBackgroundColour(), *wxWHITE);
    EditBox* readOnly = Box("", 16);
    readOnly->Enable(false);
    readOnly->Enable(true);
    EXPECT_FALSE(readOnly->IsEditable());
}

TEST_F(TextControls, TextWindowPages) {
    TextWindow* text = new TextWindow(frame, 321, wxDefaultPosition, wxSize(200, 50), 2);
    EXPECT_EQ(text->BuildPage("<b>hi</b>", ""),
              "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Windows-1252\">"
              "<body text=\"#ff1000\" bgcolor=\"#010203\"><b>hi</b></body></html>");
    EXPECT_NE(text->BuildPage("x", "pic.bmp").find("<img src=\"pic.bmp\">x"), std::string::npos);
    guitest::UseLanguage("tr");
    EXPECT_NE(text->BuildPage("x", "").find("charset=windows-1254"), std::string::npos);
    guitest::UseLanguage("en");
}

// A link of a text: the hand over it, and a click whose opening fails still
// tells the parent; in a text that never scrolls and in one that may.
TEST_F(TextControls, LinksShowTheHandAndTellTheParentWhenClicked) {
    frame->SetClientSize(420, 200);
    frame->Show();
    int clicked = 0;
    frame->Bind(OwnEvent(EVT_TYPE_LINK_CLICKED), [&](wxCommandEvent& e) { clicked = e.GetId(); });
    for (long style : {long(wxHW_SCROLLBAR_NEVER), 0L}) {
        clicked = 0;
        TextWindow* text = new TextWindow(frame, 323, wxPoint(10, 10), wxSize(400, 120), style);
        text->SetText("Words before <a href=\"nowhere:thing\">the link</a> and after", "");
        guitest::PaintNow(frame);
        const wxHtmlCell* link = nullptr;
        for (wxHtmlTerminalCellsInterator cell(text->GetInternalRepresentation()->GetFirstTerminal(),
                                               text->GetInternalRepresentation()->GetLastTerminal());
             cell && !link; ++cell)
            if (cell->GetLink()) link = *cell;
        ASSERT_NE(link, nullptr) << style;
        const wxPoint inLink = link->GetAbsPos() + wxPoint(link->GetWidth() / 2, link->GetHeight() / 2);
        wxUIActionSimulator sim;
        // The mouse moving within a cell is what hovering is.
        const auto moveWithin = [&](const wxPoint& at) {
            for (int dx : {0, 1}) {
                sim.MouseMove(text->ClientToScreen(at + wxPoint(dx, 0)));
                guitest::PaintNow(frame);
            }
        };
        moveWithin(wxPoint(14, 14));
        EXPECT_FALSE(text->IsHandShown()) << style;
        moveWithin(inLink);
        EXPECT_TRUE(text->IsHandShown()) << style;
        sim.MouseClick();
        for (int i = 0; i < 5 && !clicked; ++i) guitest::PaintNow(frame);
        EXPECT_EQ(clicked, 323) << style;
        moveWithin(wxPoint(14, 14));
        EXPECT_FALSE(text->IsHandShown()) << style;
        text->Destroy();
    }
}

// A text that never scrolls lays out and draws its page itself: the screen
// shows what the toolkit's HTML window shows for the same page, its words
// and background colour are the same.
//
// Where text of the other direction shares a line, the toolkit's window
// draws each word on its own and so scrambles the line: in a mirrored
// window a left-to-right phrase comes out word by word from the right
// ("Keep settings" as "settingsKeep"), and in a left-to-right window a
// Hebrew phrase comes out in its reading order from the left. There the
// picture must be what the toolkit's window shows for the words written in
// the order a reader sees them, left to right (right-aligned where the text
// is mirrored); words, height and background stay those of the toolkit's
// window with the page itself.
TEST_F(TextControls, PagesLookAsTheToolkitsHtmlWindowShowsThem) {
    frame->SetClientSize(960, 240);
    frame->Show();
    struct Case {
        const char* name;
        const char* text;  // UTF-8; through BuildPage, or the whole page when it starts with "<html"
        wxSize size;
        int borders;  // -1: left as made
        bool standardFonts;
        bool rightToLeft;
        const char* language = "en";
        // The words in the order they are seen, left to right, where the
        // toolkit's window scrambles the line; null where it shows it right.
        const char* seen = nullptr;
    } cases[] = {
        {"plain", "Choose the parts of the printer software to remove.", {452, 40}, -1, true, false},
        {"wrapped", "Uninstall removes the ACME LP5000 driver, its status monitor and the printers that use the "
                    "driver from this computer. Click Next to choose what to remove.", {300, 90}, 0, true, false},
        {"markup", "<b>Bold</b>, <i>italic</i>, <font color=\"#c00000\">red</font> and <a href=\"x:y\">a link</a>"
                   "<p>A second paragraph<br>with a break.</p><ul><li>one</li><li>two</li></ul>",
         {420, 150}, -1, false, false},
        {"caption", "&Next &gt;", {80, 20}, 0, false, false},
        {"table", "<table border=1><tr><td>Printer</td><td>LP5000</td></tr></table><center>centred</center>",
         {300, 80}, 5, true, false},
        {"own page", "<html><body><h3>Own</h3>page without colours</body></html>", {300, 80}, -1, false, false},
        {"mirrored", "Mirrored caption", {200, 24}, 0, false, true, "en", "Mirrored caption"},
        {"keep settings", "Keep settings", {200, 24}, 0, false, true, "he", "Keep settings"},
        {"heading", "<h3>Acme P7</h3>", {200, 50}, 0, false, true, "he", "<h3>Acme P7</h3>"},
        // All words right to left: the toolkit's window shows it right.
        {"hebrew", "התוכנה מסירה את הקבצים מהמחשב.", {300, 24}, 0, false, true, "he"},
        {"hebrew table", "<table border=1><tr><td>מדפסת</td><td>מנהל התקן</td></tr></table>", {300, 60}, 5, false,
         true, "he"},
        {"numbers", "גרסה 2.5 של 10 קבצים", {300, 24}, 0, false, true, "he", "קבצים 10 של 2.5 גרסה"},
        {"mixed sentence", "התוכנה מסירה את Acme P7 מהמחשב.", {300, 24}, 0, false, true, "he",
         "מהמחשב. Acme P7 את מסירה התוכנה"},
        {"mixed numbers", "Acme P7 גרסה 2.5 של 10 קבצים", {300, 24}, 0, false, true, "he",
         "קבצים 10 של 2.5 גרסה Acme P7"},
        // Direction marks, as characters and as references, are not seen
        // (and take no room).
        {"marks", "<h3>&rlm;מדפסת \u200e" "Acme P7&lrm; חדשה</h3>", {300, 50}, 0, false, true, "he",
         "<h3>חדשה Acme P7 מדפסת</h3>"},
        {"styles", "<b>מדפסת</b> Acme P7", {300, 24}, 0, false, true, "he", "Acme P7 <b>מדפסת</b>"},
        {"wrapped mixed", "התוכנה מסירה את Acme P7 ואת Keep settings מהמחשב הזה.", {180, 60}, 0, false, true,
         "he", "Acme P7 את מסירה התוכנה<br>מהמחשב Keep settings ואת<br>הזה."},
        {"mixed direction",
         "<h3>\u200fהסרת Acme P7\u200e</h3>התוכנה מסירה את Acme P7 מהמחשב.<br>Keep settings<br>"
         "גרסה 2.5 של 10 קבצים",
         {420, 110}, -1, false, true, "he",
         "<h3>Acme P7 הסרת</h3>מהמחשב. Acme P7 את מסירה התוכנה<br>Keep settings<br>קבצים 10 של 2.5 גרסה"},
        {"hebrew left to right", "Remove שלום עולם now", {300, 24}, 0, false, false, "he",
         "Remove עולם שלום now"},
        {"references", "Remove &#x5e9;&#x5dc;&#x5d5;&#x5dd; &#1506;&#1493;&#1500;&#1501; now", {300, 24}, 0, false,
         false, "he", "Remove עולם שלום now"},
    };
    for (const Case& c : cases) {
        guitest::UseLanguage(c.language);
        wxHtmlWindow* toolkit = new wxHtmlWindow(frame, wxID_ANY, wxPoint(0, 0), c.size, wxHW_SCROLLBAR_NEVER);
        TextWindow* text = new TextWindow(frame, wxID_ANY, wxPoint(480, 0), c.size, wxHW_SCROLLBAR_NEVER);
        // The words as seen, in a window that is not mirrored.
        wxHtmlWindow* seen =
            c.seen ? new wxHtmlWindow(frame, wxID_ANY, wxPoint(0, 120), c.size, wxHW_SCROLLBAR_NEVER) : nullptr;
        // The page's text in the language's code page, as SetText gets it.
        auto page = [&](const char* words, bool seenWords, bool alignRight) {
            if (wxString(words).StartsWith("<html")) return wxString::FromUTF8(words);
            CStdString body = CStdString::FromWxString(wxString::FromUTF8(words));
            if (seenWords) {
                // Each space a cell of its own: the toolkit draws a word with
                // its space after it, which a right-to-left word would take
                // to its left.
                body.Replace(" ", "<font> </font>");
                if (alignRight) body = "<div align=\"right\">" + body + "</div>";
            }
            return text->BuildPage(body, "").ToWxString();
        };
        if (c.rightToLeft) {
            toolkit->SetLayoutDirection(wxLayout_RightToLeft);
            text->SetLayoutDirection(wxLayout_RightToLeft);
        }
        for (wxHtmlWindow* reference : {toolkit, seen}) {
            if (!reference) continue;
            if (c.borders >= 0) reference->SetBorders(c.borders);
            if (c.standardFonts) reference->SetStandardFonts(-1, "", "");
        }
        if (c.borders >= 0) text->SetBorders(c.borders);
        if (c.standardFonts) text->SetStandardFonts(-1, "", "");
        toolkit->SetPage(page(c.text, false, false));
        text->SetPage(page(c.text, false, false));
        if (seen) seen->SetPage(page(c.seen, true, c.rightToLeft));
        guitest::PaintNow(frame);
        // Through the frame, which runs left to right: a mirrored window's
        // own screen position is that of its right end.
        auto picture = [&](wxWindow* window) {
            return guitest::ScreenImage(wxRect(frame->ClientToScreen(window->GetPosition()), c.size));
        };
        const wxImage expected = picture(seen ? seen : toolkit);
        const wxImage shown = picture(text);
        ASSERT_TRUE(expected.IsOk() && shown.IsOk()) << c.name;
        int differing = 0;
        for (int y = 0; y < c.size.y; ++y)
            for (int x = 0; x < c.size.x; ++x)
                differing += expected.GetRed(x, y) != shown.GetRed(x, y) ||
                             expected.GetGreen(x, y) != shown.GetGreen(x, y) ||
                             expected.GetBlue(x, y) != shown.GetBlue(x, y);
        EXPECT_EQ(differing, 0) << c.name;
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        if (differing) {
            guitest::SaveArtifact(expected, "text_window_expected_" + name + ".png");
            guitest::SaveArtifact(shown, "text_window_shown_" + name + ".png");
        }
        // The richest page, the mirrored ones and the mixed page beside the
        // toolkit's own picture of it, as the window draws them itself, to be
        // looked at.
        if (name == "markup" || c.rightToLeft) {
            EXPECT_TRUE(guitest::SaveArtifact(shown, "text_window_" + name + ".png"));
        }
        if (name == "mixed_direction") {
            EXPECT_TRUE(guitest::SaveArtifact(picture(toolkit), "text_window_" + name + "_toolkit.png"));
        }
        EXPECT_EQ(text->ToText(), toolkit->ToText()) << c.name;
        EXPECT_EQ(text->GetBackgroundColour(), toolkit->GetBackgroundColour()) << c.name;
        EXPECT_EQ(text->GetInternalRepresentation()->GetHeight(), toolkit->GetInternalRepresentation()->GetHeight())
            << c.name;
        toolkit->Destroy();
        text->Destroy();
        if (seen) seen->Destroy();
    }
}

// The page's body colour is the window's background, white where the page
// names none; a colour set after the page wins over it, one set before does
// not. What counts is what the window has once it is drawn.
TEST_F(TextControls, ThePageColourUnlessAColourIsSetAfterIt) {
    frame->SetClientSize(300, 100);
    frame->Show();
    const wxColour page(0x10, 0x20, 0x30), set(0xc0, 0xb0, 0xa0);
    const struct Case {
        const char* name;
        const char* body;
        bool setBefore, setAfter;
        wxColour expected;
    } cases[] = {
        {"page colour", "<body bgcolor=\"#102030\">x</body>", false, false, page},
        {"no colour in the page", "<body>x</body>", false, false, *wxWHITE},
        {"set before the page", "<body bgcolor=\"#102030\">x</body>", true, false, page},
        {"set after the page", "<body bgcolor=\"#102030\">x</body>", false, true, set},
        {"set after a page without one", "<body>x</body>", false, true, set},
    };
    {
        // Before its first page, a text shows the empty white page that the
        // toolkit's HTML window starts with.
        wxHtmlWindow* reference = new wxHtmlWindow(frame, wxID_ANY, wxPoint(0, 50), wxSize(200, 40), wxHW_SCROLLBAR_NEVER);
        TextWindow* text = new TextWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 40), wxHW_SCROLLBAR_NEVER);
        guitest::PaintNow(frame);
        EXPECT_EQ(text->GetBackgroundColour(), *wxWHITE);
        EXPECT_EQ(text->GetBackgroundColour(), reference->GetBackgroundColour());
        EXPECT_EQ(text->ToText(), "");
        reference->Destroy();
        text->Destroy();
    }
    for (const Case& c : cases) {
        TextWindow* text = new TextWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 40), wxHW_SCROLLBAR_NEVER);
        if (c.setBefore) text->SetBackgroundColour(set);
        text->SetPage(wxString("<html>") + c.body + "</html>");
        if (c.setAfter) text->SetBackgroundColour(set);
        guitest::PaintNow(frame);
        EXPECT_EQ(text->GetBackgroundColour(), c.expected) << c.name;
        const wxImage shown = guitest::ScreenImage(wxRect(text->GetScreenPosition() + wxPoint(150, 30), wxSize(1, 1)));
        EXPECT_EQ(wxColour(shown.GetRed(0, 0), shown.GetGreen(0, 0), shown.GetBlue(0, 0)), c.expected) << c.name;
        EXPECT_EQ(text->ToText(), "x") << c.name;
        text->Destroy();
    }
}

// A text far longer than a formatted text may be (a licence read from a file)
// reaches the page and the window whole.
TEST_F(TextControls, LongTextsReachThePageWhole) {
    TextWindow* window = new TextWindow(frame, 322, wxDefaultPosition, wxSize(200, 50), 2);
    const struct Case {
        size_t length;
        const char* image;
    } cases[] = {{43000, ""}, {44000, "pic.bmp"}, {250000, ""}};
    for (const Case& c : cases) {
        std::string text;
        while (text.size() < c.length) text += "Licence line " + std::to_string(text.size()) + ".\n";
        text += "THE END";
        const CStdString page = window->BuildPage(text, c.image);
        const std::string tail = text + "</body></html>";
        ASSERT_GT(page.size(), tail.size()) << c.length;
        EXPECT_EQ(page.substr(page.size() - tail.size()), tail) << c.length;
        window->SetText(text, "");
        const std::string shown = window->ToText().ToStdString();
        ASSERT_GE(shown.size(), 7u) << c.length;
        EXPECT_EQ(shown.substr(shown.size() - 7), "THE END") << c.length;
    }
}

TEST_F(TextControls, LanguagesChooseEncodingsCharsetsAndFaces) {
    struct Case {
        const char* language;
        wxFontEncoding encoding;
        const char* charset;
    } cases[] = {{"ja", wxFONTENCODING_CP932, "Shift-JIS"},    {"zh_TW", wxFONTENCODING_CP950, "Windows-950"},
                 {"ZH_HK", wxFONTENCODING_CP950, "Windows-950"}, {"zh_CN", wxFONTENCODING_CP936, "Windows-936"},
                 {"ko", wxFONTENCODING_CP949, "Windows-949"},    {"th_TH", wxFONTENCODING_CP874, "Windows-874"},
                 {"bg", wxFONTENCODING_CP1251, "Windows-1251"},  {"cs", wxFONTENCODING_CP1250, "Windows-1250"},
                 {"el", wxFONTENCODING_CP1253, "Windows-1253"},  {"he", wxFONTENCODING_CP1255, "Windows-1255"},
                 {"ar", wxFONTENCODING_CP1256, "windows-1256"},  {"tr_TR", wxFONTENCODING_CP1254, "windows-1254"},
                 {"iw", wxFONTENCODING_DEFAULT, "Windows-1252"}, {"de", wxFONTENCODING_DEFAULT, "Windows-1252"}};
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageToFontEncoding(c.language), c.encoding) << c.language;
        EXPECT_EQ(LanguageToCharset(c.language), c.charset) << c.language;
    }
    SetFaceLister([](wxFontEncoding) { return std::vector<wxString>{"Tahoma", "Arial", "Courier New"}; });
    std::unique_ptr<wxFont> font(CreateLanguageFont("en", "arial", 10));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->GetFaceName().IsSameAs("Arial", false));
    EXPECT_EQ(font->GetPointSize(), 10);
    font.reset(CreateLanguageFont("en", "", 10));
    EXPECT_EQ(font->GetFaceName(), "Arial");
    font.reset(CreateLanguageFont("ja", "MS UI Gothic", 9));
    EXPECT_EQ(font->GetFaceName(), "Tahoma");
    SetFaceLister([](wxFontEncoding) { return std::vector<wxString>{}; });
    EXPECT_EQ(CreateLanguageFont("en", "Arial", 10), nullptr);
    SetFaceLister(nullptr);
    font.reset(CreateLanguageFont("en", "Arial", 10));
    EXPECT_TRUE(font && font->IsOk());  // the system's faces
}

// A button's label: the owner is a window that takes the keyboard focus
// itself, the label covers it. What is checked is what the screen shows.
class ButtonLabel : public TextControls {
protected:
    void SetUp() override {
        TextControls::SetUp();
        frame->SetClientSize(320, 160);
        owner = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 120), wxWANTS_CHARS);
        owner->SetBackgroundColour(*wxWHITE);
        owner->SetForegroundColour(*wxBLACK);
        other = new wxButton(frame, wxID_ANY, "Other", wxPoint(220, 10));
        label = new TextWindow(owner, wxID_ANY, wxPoint(0, 0), wxSize(200, 120), wxHW_SCROLLBAR_NEVER);
        frame->Show();
        frame->Raise();
        guitest::PaintNow(frame);
    }
    // A green picture with a red square from (4, 4) to (11, 11).
    static wxBitmap Picture() {
        wxBitmap picture(24, 24);
        wxMemoryDC dc(picture);
        dc.SetBackground(wxBrush(wxColour(0, 255, 0)));
        dc.Clear();
        dc.SetPen(*wxRED_PEN);
        dc.SetBrush(*wxRED_BRUSH);
        dc.DrawRectangle(4, 4, 8, 8);
        dc.SelectObject(wxNullBitmap);
        return picture;
    }
    wxImage Shown() {
        guitest::PaintNow(label);
        return guitest::ScreenImage(wxRect(label->ClientToScreen(wxPoint(0, 0)), label->GetClientSize()));
    }
    static bool Dark(const wxImage& image, int x, int y) {
        return image.GetRed(x, y) < 96 && image.GetGreen(x, y) < 96 && image.GetBlue(x, y) < 96;
    }
    // The box around the dark pixels in the area, empty when there is none.
    static wxRect DarkBox(const wxImage& image, const wxRect& area) {
        wxRect box;
        for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
            for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
                if (Dark(image, x, y)) box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
        return box;
    }
    // Dark pixels along the focus rectangle's four edges.
    int DarkOnFocusEdges(const wxImage& image) const {
        int dark = 0;
        for (int x = focus.GetLeft(); x <= focus.GetRight(); ++x)
            dark += Dark(image, x, focus.GetTop()) + Dark(image, x, focus.GetBottom());
        for (int y = focus.GetTop() + 1; y < focus.GetBottom(); ++y)
            dark += Dark(image, focus.GetLeft(), y) + Dark(image, focus.GetRight(), y);
        return dark;
    }
    int FocusEdgePixels() const { return 2 * (focus.width + focus.height) - 4; }
    wxWindow* owner = nullptr;
    wxButton* other = nullptr;
    TextWindow* label = nullptr;
    const wxRect focus{30, 4, 100, 24};
    const wxRect below{0, 32, 200, 88};  // where the text is, under the picture and the rectangle
};

TEST_F(ButtonLabel, PictureFocusRectangleAndTextPosition) {
    label->SetText("<b>Remove</b>", "");
    owner->SetFocus();
    // The toolkit's own painting of the page, for the place of the text.
    const wxRect atOrigin = DarkBox(Shown(), wxRect(0, 0, 200, 120));
    ASSERT_FALSE(atOrigin.IsEmpty());
    ASSERT_LT(atOrigin.GetBottom() + 40, 120);

    label->SetTextPosition(wxPoint(40, 40));
    label->SetFocusRect(focus);
    label->SetPicture(Picture());
    ASSERT_TRUE(label->HasPicture());
    ASSERT_EQ(wxWindow::FindFocus(), owner);
    const wxImage shown = Shown();
    ASSERT_TRUE(guitest::SaveArtifact(shown, "text_window_label.png"));
    // The picture at the origin, its green left out.
    EXPECT_EQ(wxColour(shown.GetRed(6, 6), shown.GetGreen(6, 6), shown.GetBlue(6, 6)), *wxRED);
    EXPECT_EQ(wxColour(shown.GetRed(1, 1), shown.GetGreen(1, 1), shown.GetBlue(1, 1)), *wxWHITE);
    EXPECT_EQ(wxColour(shown.GetRed(20, 20), shown.GetGreen(20, 20), shown.GetBlue(20, 20)), *wxWHITE);
    // A dotted rectangle: black dots with gaps between them.
    const int dots = DarkOnFocusEdges(shown);
    EXPECT_GT(dots, FocusEdgePixels() / 4) << dots;
    EXPECT_LT(dots, FocusEdgePixels() * 3 / 4) << dots;
    // The same text, moved by the text position.
    EXPECT_EQ(DarkBox(shown, below), wxRect(atOrigin.GetPosition() + wxPoint(40, 40), atOrigin.GetSize()));

    // Without the focus on the owner there is no rectangle.
    other->SetFocus();
    ASSERT_NE(wxWindow::FindFocus(), owner);
    EXPECT_EQ(DarkOnFocusEdges(Shown()), 0);

    // A new page clears the picture, and with it the rectangle.
    owner->SetFocus();
    label->SetText("<b>Remove</b>", "");
    EXPECT_FALSE(label->HasPicture());
    const wxImage caption = Shown();
    EXPECT_EQ(wxColour(caption.GetRed(6, 6), caption.GetGreen(6, 6), caption.GetBlue(6, 6)), *wxWHITE);
    EXPECT_EQ(DarkOnFocusEdges(caption), 0);
    EXPECT_EQ(DarkBox(caption, below), wxRect(atOrigin.GetPosition() + wxPoint(40, 40), atOrigin.GetSize()));
}

// The uninstaller's status text comes from a worker: the page is built and
// shown by the GUI thread, in order.
TEST_F(TextControls, TextWindowSetTextFromAWorker) {
    TextWindow* status = new TextWindow(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 50), 0);
    status->SetText("Waiting", "");
    std::thread worker([status] {
        status->SetText("Removing <b>drivers</b>", "");
        status->SetText("Removing files", "");
    });
    worker.join();
    EXPECT_EQ(status->ToText(), "Waiting");  // nothing until the GUI thread gets to it
    guitest::Pump();
    EXPECT_EQ(status->ToText(), "Removing files");
    EXPECT_NE(status->GetPageSource().find("<body text=\"#ff1000\" bgcolor=\"#010203\">"),
              wxString::npos);
}

// A text set right to left (as the factory sets a control's in a
// right-to-left language) runs right to left whether it draws its page
// itself or holds a page that scrolls: its words stand at the right end.
TEST_F(TextControls, RightToLeftLayoutReachesTextsThatScrollAndThoseThatDoNot) {
    frame->SetClientSize(420, 100);
    frame->Show();
    for (long style : {long(wxHW_SCROLLBAR_NEVER), 0L}) {
        TextWindow* text = new TextWindow(frame, wxID_ANY, wxPoint(10, 10), wxSize(400, 60), style);
        text->SetText("Words", "");
        SetRightToLeftLayout(text);
        guitest::PaintNow(frame);
        guitest::PaintNow(frame);
        EXPECT_EQ(text->GetLayoutDirection(), wxLayout_RightToLeft) << style;
        // The page's text is the frame's red on its near black. The area is
        // found through the frame, which runs left to right.
        const wxRect area(frame->ClientToScreen(text->GetPosition()), text->GetSize());
        const wxImage shown = guitest::ScreenImage(area);
        ASSERT_TRUE(shown.IsOk());
        long sum = 0, count = 0;
        for (int y = 0; y < shown.GetHeight(); ++y)
            for (int x = 0; x < shown.GetWidth(); ++x)
                if (shown.GetRed(x, y) > 128 && shown.GetGreen(x, y) < 100) {
                    sum += x;
                    ++count;
                }
        ASSERT_GT(count, 0) << style;
        EXPECT_GT(sum / count, shown.GetWidth() / 2) << style;
        text->Destroy();
    }
}

}  // namespace
