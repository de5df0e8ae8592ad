// The Windows faces that language files name, drawn with the host's stand-ins
// for them. A program of its own: the process-wide default fonts are made
// once, here from a language file that names "Tahoma".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <fontconfig/fontconfig.h>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/html/htmlcell.h>
#include <wx/settings.h>

#include "CheckableControl.h"
#include "ChildWindow.h"
#include "ControlRegistry.h"
#include "DefaultFonts.h"
#include "ExtButton.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "LanguageFonts.h"
#include "TextWindow.h"
#include "Tree.h"

namespace {

const char kSentence[] = "Clear the check box of each part you want to keep.";

int TextWidth(const wxFont& font) {
    wxBitmap bitmap(8, 8);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    return dc.GetTextExtent(kSentence).x;
}

bool Listed(const wxString& face) {
    FrontEndFontEnumerator enumerator;
    enumerator.EnumerateFacenames(wxFONTENCODING_SYSTEM, false);
    for (const wxString& f : enumerator.faces)
        if (f.CmpNoCase(face) == 0) return true;
    return false;
}

// The page as it was drawn while the face was missing: the controls in the
// face that the framework puts in its place, the HTML texts in the one that
// the text layout falls back on for a face it does not find.
void UseSubstitutes(wxWindow* window, const wxFont& font) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<TextWindow*>(child)) {
            text->SetStandardFonts(-1, "Face Nobody Has", "Face Nobody Has");
            text->SetPage(text->GetPageSource());
            continue;
        }
        child->SetFont(font);
        // A check box's caption takes no face from the language.
        if (!dynamic_cast<CheckableControl*>(child)) UseSubstitutes(child, font);
    }
    window->Refresh();
}

wxImage SideBySide(const wxImage& left, const wxImage& right) {
    wxImage both(left.GetWidth() + 8 + right.GetWidth(), std::max(left.GetHeight(), right.GetHeight()));
    both.SetRGB(wxRect(0, 0, both.GetWidth(), both.GetHeight()), 128, 128, 128);
    both.Paste(left, 0, 0);
    both.Paste(right, left.GetWidth() + 8, 0);
    return both;
}

// What a line of text leaves on its ground. A pixel's ink runs from 0 (the
// ground) to 1 (the text colour); a column belongs to a letter where a pixel
// in it reaches a third of the text colour.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;  // the box of the letters
    double darkness = 0;                                // mean ink in that box
    std::vector<bool> letter;                           // by column
    int Width() const { return right - left + 1; }
};

Ink MeasureInk(const wxImage& image, const wxColour& text, const wxColour& ground) {
    const auto luminance = [](int r, int g, int b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
    const double from = luminance(ground.Red(), ground.Green(), ground.Blue());
    const double to = luminance(text.Red(), text.Green(), text.Blue());
    const int w = image.GetWidth(), h = image.GetHeight();
    std::vector<double> ink(static_cast<size_t>(w) * h);
    Ink result;
    result.letter.assign(w, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a =
                (from - luminance(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y))) / (from - to);
            ink[static_cast<size_t>(y) * w + x] = std::max(0.0, std::min(a, 1.0));
            if (a < 1.0 / 3) continue;
            result.letter[x] = true;
            if (result.left < 0 || x < result.left) result.left = x;
            result.right = std::max(result.right, x);
            if (result.top < 0) result.top = y;
            result.bottom = y;
        }
    if (result.left < 0) return result;
    double sum = 0;
    for (int y = result.top; y <= result.bottom; ++y)
        for (int x = result.left; x <= result.right; ++x) sum += ink[static_cast<size_t>(y) * w + x];
    result.darkness = sum / (result.Width() * (result.bottom - result.top + 1));
    return result;
}

// Where the words of a line start as the font lays them out, from the
// first word's start.
std::vector<int> WordOffsets(const wxString& line, const wxFont& font) {
    wxBitmap bitmap(8, 8);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    std::vector<int> offsets;
    for (size_t start = 0; start < line.length();) {
        offsets.push_back(dc.GetTextExtent(line.Left(start)).x);
        const size_t end = line.find(' ', start);
        start = end == wxString::npos ? line.length() : end + 1;
    }
    return offsets;
}

// Where each word's letters start, from the first letter of the line: the
// first letter column near where the font puts the word.
std::vector<int> WordStarts(const Ink& ink, const std::vector<int>& offsets) {
    std::vector<int> starts;
    for (int offset : offsets) {
        int x = std::max(ink.left + offset - 2, ink.left);
        while (x <= ink.right && !ink.letter[x]) ++x;
        starts.push_back(x - ink.left);
    }
    return starts;
}

// The blanks between the letters of each word: their widest, and all of
// them told as a share of the line's width.
struct LetterGaps {
    int widest = 0;
    double share = 0;
};

LetterGaps MeasureLetterGaps(const Ink& ink, const std::vector<int>& offsets) {
    LetterGaps gaps;
    const std::vector<int> starts = WordStarts(ink, offsets);
    int total = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        // The word's letters: from its first letter column to its last one
        // before the next word's.
        const int from = ink.left + starts[i];
        int to = i + 1 < starts.size() ? ink.left + starts[i + 1] - 1 : ink.right;
        while (to > from && !ink.letter[to]) --to;
        int blank = 0;
        for (int x = from; x <= to; ++x) {
            if (ink.letter[x]) {
                gaps.widest = std::max(gaps.widest, blank);
                total += blank;
                blank = 0;
            } else {
                ++blank;
            }
        }
    }
    gaps.share = ink.Width() > 0 ? static_cast<double>(total) / ink.Width() : 0;
    return gaps;
}

// The font a page's first word is drawn in, as the page's cells set it.
wxFont FirstWordFont(TextWindow* text) {
    wxBitmap bitmap(8, 8);
    wxMemoryDC dc(bitmap);
    wxDefaultHtmlRenderingStyle style(text);
    wxHtmlRenderingInfo info;
    info.SetStyle(&style);
    wxHtmlContainerCell* page = text->GetInternalRepresentation();
    if (!page) return wxNullFont;
    for (wxHtmlTerminalCellsInterator it(page->GetFirstTerminal(), page->GetLastTerminal()); it; ++it) {
        wxHtmlCell* cell = const_cast<wxHtmlCell*>(*it);
        if (dynamic_cast<wxHtmlWordCell*>(cell)) return dc.GetFont();
        cell->DrawInvisible(dc, 0, 0, info);
    }
    return wxNullFont;
}

// A line as the toolkit draws it in a font of its own, on white.
class ToolkitLine : public wxWindow {
public:
    ToolkitLine(wxWindow* parent, const wxPoint& at, const wxSize& size, const wxString& text, const wxFont& font,
                const wxColour& colour)
        : wxWindow(parent, wxID_ANY, at, size), m_text(text), m_font(font), m_colour(colour) {
        SetBackgroundColour(*wxWHITE);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetFont(m_font);
            dc.SetTextForeground(m_colour);
            dc.DrawText(m_text, 2, 2);
        });
    }

private:
    wxString m_text;
    wxFont m_font;
    wxColour m_colour;
};

TEST(StandInFaces, OnlyFacesWithAStandInHaveFiles) {
    for (const char* face : {"Tahoma", "TAHOMA"}) {
        const std::vector<CStdString> files = StandInFiles(face);
        ASSERT_EQ(files.size(), 2u) << face;
        EXPECT_EQ(files[0], "/usr/share/wine/fonts/tahoma.ttf");
        EXPECT_EQ(files[1], "/usr/share/wine/fonts/tahomabd.ttf");
    }
    // MS Sans Serif's stand-in holds bitmaps only, which the toolkit lays out
    // with the letters run together.
    for (const char* face : {"MS Sans Serif", "Arial", "Courier New", ""})
        EXPECT_TRUE(StandInFiles(face).empty()) << face;
    // Faces without a stand-in add nothing, and nothing fails.
    EXPECT_TRUE(AddStandInFaces({"Arial", ""}));
}

TEST(StandInFaces, APageInTheNamedFaceIsDrawnInThatFace) {
    guitest::UseLanguage("en", {"DefaultFont=Tahoma", "Title=Choose",
                                "KeepSettings=Keep the printer settings for later",
                                "ChoiceText=Clear the check box of each part you want to keep. A part that "
                                "needs a chosen part is removed with it."});
    // Not known before a page asks for it.
    EXPECT_FALSE(Listed("Tahoma"));
    guitest::InstallTemplate("choice.xml");
    ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\choice.xml")));
    ControlTemplate* record = guitest::App().FindWindowTemplate("ROOT", "MAIN");
    ASSERT_NE(record, nullptr);
    auto* frame = new FrameWindow(&guitest::App(), record, "Choose", wxDefaultPosition, wxSize(330, 230),
                                  record->style);
    frame->SetClientSize(330, 230);
    frame->Show();
    auto* tree = dynamic_cast<Tree*>(FindControlWindow("Parts"));
    ASSERT_NE(tree, nullptr);
    tree->AddItem("Driver", "PCL 6 printer driver and its spool helper", "", true, false, false);
    tree->AddItem("Driver.Helper", "Spool helper service (AcmeSpool)", "", true, false, false);
    tree->AddItem("Monitor", "Status Monitor for the LaserPrint 5000", "", true, false, false);
    tree->ExpandAll();

    // The language's face is the default font, found under its own name.
    EXPECT_EQ(GetDefaultFaceText(), "Tahoma");
    EXPECT_TRUE(Listed("Tahoma"));
    const wxFont tahoma = GetDefaultFont();
    ASSERT_TRUE(tahoma.IsOk());
    EXPECT_TRUE(tahoma.GetFaceName().IsSameAs("Tahoma", false)) << tahoma.GetFaceName();
    EXPECT_EQ(tree->GetFont(), tahoma);

    // It measures as that face: the face put in place of a missing one
    // measures wider, and a face nobody has measures as that substitute.
    std::unique_ptr<wxFont> substitute(CreateLanguageFont("en", "Face Nobody Has", 10));
    ASSERT_TRUE(substitute);
    EXPECT_FALSE(substitute->GetFaceName().IsSameAs("Tahoma", false));
    const wxFont missing(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Face Nobody Has");
    const int drawn = TextWidth(tahoma), instead = TextWidth(*substitute);
    EXPECT_LT(drawn, instead) << substitute->GetFaceName();
    EXPECT_LT(drawn, TextWidth(missing));
    // Its bold is the stand-in's own bold face, wider than the regular one (a
    // bold made from the regular face keeps its widths).
    EXPECT_GT(TextWidth(tahoma.Bold()), drawn * 11 / 10);

    // The page in Tahoma next to the same page in the substitute.
    ChildWindow* page = dynamic_cast<ChildWindow*>(frame->GetMainWindow());
    ASSERT_NE(page, nullptr);
    frame->Raise();
    guitest::PaintNow(frame);
    guitest::PaintNow(frame);
    const wxRect area(page->GetScreenPosition(), page->GetSize());
    const wxImage inTahoma = guitest::ScreenImage(area);
    UseSubstitutes(page, *substitute);
    guitest::PaintNow(frame);
    guitest::PaintNow(frame);
    const wxImage inSubstitute = guitest::ScreenImage(area);
    ASSERT_TRUE(inTahoma.IsOk() && inSubstitute.IsOk());
    EXPECT_NE(memcmp(inTahoma.GetData(), inSubstitute.GetData(), inTahoma.GetWidth() * inTahoma.GetHeight() * 3), 0);
    EXPECT_TRUE(guitest::SaveArtifact(SideBySide(inTahoma, inSubstitute), "fonts_tahoma_next_to_substitute.png"));

    guitest::App().ExitApp(false);
    frame->Close(true);
    guitest::Pump();
}

// The font configuration finds each file of the face for its weight and
// thickens the letters of the bold file, which are the regular design's, and
// only those.
TEST(StandInFaces, TheBoldFileIsThickenedAndTheRegularOneNot) {
    ASSERT_TRUE(AddStandInFaces({"Tahoma"}));
    const std::vector<CStdString> files = StandInFiles("Tahoma");
    ASSERT_EQ(files.size(), 2u);
    const struct Case {
        const char* pattern;
        const CStdString& file;
        bool thickened;
    } cases[] = {{"Tahoma", files[0], false}, {"Tahoma:bold", files[1], true}, {"Tahoma:italic", files[0], false}};
    for (const Case& c : cases) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(c.pattern));
        ASSERT_NE(pattern, nullptr);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* font = FcFontMatch(nullptr, pattern, &result);
        ASSERT_NE(font, nullptr) << c.pattern;
        FcChar8* file = nullptr;
        FcBool embolden = FcFalse;
        ASSERT_EQ(FcPatternGetString(font, FC_FILE, 0, &file), FcResultMatch) << c.pattern;
        EXPECT_EQ(CStdString(reinterpret_cast<const char*>(file)), c.file) << c.pattern;
        FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden);
        EXPECT_EQ(embolden == FcTrue, c.thickened) << c.pattern;
        FcPatternDestroy(font);
        FcPatternDestroy(pattern);
    }
}

// A bold heading and the default button's bold caption in the named face
// are drawn as the toolkit draws the same line in that face's bold: as wide,
// as dark, the words in the same places. And bold they are: darker than the
// line in the regular face, the letters of a word no further apart than
// there. (The stand-in's bold file, drawn as it is, gives regular letters
// spread over the bold advances: "Fin ish".)
TEST(StandInFaces, BoldTextsAreDrawnBoldAndEvenlyAsTheToolkitDrawsTheFace) {
    const char heading[] = "Finish removing the Acme LaserPrint software";
    const char caption[] = "Finish";
    guitest::UseLanguage("en", {"DefaultFont=Tahoma", "Title=Removal finished", std::string("FinishTitle=") + heading,
                                "FinishText=Click Finish to close the program.", std::string("Finish=") + caption});
    guitest::InstallTemplate("bold.xml");
    ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\bold.xml")));
    ControlTemplate* record = guitest::App().FindWindowTemplate("ROOT", "MAIN");
    ASSERT_NE(record, nullptr);
    auto* frame = new FrameWindow(&guitest::App(), record, "Finish", wxPoint(0, 0), wxSize(360, 120), record->style);
    frame->SetClientSize(360, 120);
    frame->Show();
    ASSERT_EQ(GetDefaultFaceText(), "Tahoma");
    auto* title = dynamic_cast<TextWindow*>(FindControlWindow("FinishTitle"));
    auto* button = dynamic_cast<ExtButton*>(FindControlWindow("FinishClose"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(button, nullptr);
    TextWindow* label = button->GetLabelWindow();
    // The caption's colour, as its page names it.
    wxColour buttonText = button->GetForegroundColour();
    if (!buttonText.IsOk()) buttonText = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    ASSERT_NE(label->GetPageSource().Find(HtmlColour(buttonText).ToWxString()), wxNOT_FOUND) << label->GetPageSource();

    // The fonts the pages draw their lines in: the named face, bold.
    const wxFont titleFont = FirstWordFont(title), captionFont = FirstWordFont(label);
    for (const wxFont& font : {titleFont, captionFont}) {
        ASSERT_TRUE(font.IsOk());
        EXPECT_TRUE(font.GetFaceName().IsSameAs("Tahoma", false)) << font.GetFaceName();
        EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    }

    // The toolkit's own lines, each in a font of its own of the face and
    // size: bold, and regular for the measure of what bold is.
    const auto tahoma = [](const wxFont& like, bool bold) {
        wxFontInfo info(like.GetFractionalPointSize());
        info.FaceName("Tahoma");
        if (bold) info.Bold();
        return wxFont(info);
    };
    const struct Line {
        const char* name;
        const char* text;
        TextWindow* window;
        wxFont font;
        wxColour colour;
    } cases[] = {
        {"heading", heading, title, titleFont, *wxBLACK},
        {"caption", caption, label, captionFont, buttonText},
    };
    auto* lines = new wxFrame(nullptr, wxID_ANY, "toolkit", wxPoint(0, 200), wxDefaultSize);
    lines->SetClientSize(360, 160);
    lines->SetBackgroundColour(*wxWHITE);
    std::vector<ToolkitLine*> bold, regular;
    int y = 0;
    for (const Line& c : cases) {
        const wxSize size = c.window->GetSize();
        bold.push_back(new ToolkitLine(lines, wxPoint(0, y), size, c.text, tahoma(c.font, true), c.colour));
        regular.push_back(new ToolkitLine(lines, wxPoint(0, y + 40), size, c.text, tahoma(c.font, false), c.colour));
        y += 80;
    }
    lines->Show();
    for (int i = 0; i < 2; ++i) {
        guitest::PaintNow(frame);
        guitest::PaintNow(lines);
    }
    const auto picture = [](wxWindow* window) {
        return guitest::ScreenImage(wxRect(window->GetScreenPosition(), window->GetSize()));
    };

    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Line& c = cases[i];
        const wxImage shownPicture = picture(c.window), drawnPicture = picture(bold[i]);
        const wxImage regularPicture = picture(regular[i]);
        ASSERT_TRUE(shownPicture.IsOk() && drawnPicture.IsOk() && regularPicture.IsOk()) << c.name;
        EXPECT_TRUE(guitest::SaveArtifact(SideBySide(shownPicture, drawnPicture),
                                          std::string("fonts_bold_tahoma_") + c.name + ".png"));
        const Ink shown = MeasureInk(shownPicture, c.colour, *wxWHITE);
        const Ink drawn = MeasureInk(drawnPicture, c.colour, *wxWHITE);
        const Ink plain = MeasureInk(regularPicture, c.colour, *wxWHITE);
        ASSERT_GE(shown.left, 0) << c.name;
        ASSERT_GE(drawn.left, 0) << c.name;
        ASSERT_GE(plain.left, 0) << c.name;
        const std::vector<int> words = WordOffsets(c.text, tahoma(c.font, true));
        const LetterGaps shownGaps = MeasureLetterGaps(shown, words), drawnGaps = MeasureLetterGaps(drawn, words);
        const LetterGaps plainGaps = MeasureLetterGaps(plain, WordOffsets(c.text, tahoma(c.font, false)));
        const std::string what = std::string(c.name) + ": width " + std::to_string(shown.Width()) + "/" +
                                 std::to_string(drawn.Width()) + "/" + std::to_string(plain.Width()) + ", darkness " +
                                 std::to_string(shown.darkness) + "/" + std::to_string(drawn.darkness) + "/" +
                                 std::to_string(plain.darkness) + ", letter gaps " + std::to_string(shownGaps.share) +
                                 "/" + std::to_string(drawnGaps.share) + "/" + std::to_string(plainGaps.share) +
                                 " (framework/toolkit/regular)";

        // The framework's line is the toolkit's.
        EXPECT_NEAR(shown.Width(), drawn.Width(), 2) << what;
        EXPECT_NEAR(shown.darkness, drawn.darkness, 0.1 * drawn.darkness) << what;
        const std::vector<int> shownWords = WordStarts(shown, words), drawnWords = WordStarts(drawn, words);
        for (size_t w = 0; w < words.size(); ++w) EXPECT_NEAR(shownWords[w], drawnWords[w], 2) << what << ", word " << w;

        // Both are bold and evenly spaced.
        for (const auto& line : {std::make_pair(&shown, &shownGaps), std::make_pair(&drawn, &drawnGaps)}) {
            EXPECT_GT(line.first->darkness, 1.2 * plain.darkness) << what;
            EXPECT_GT(line.first->Width(), plain.Width()) << what;
            EXPECT_LE(line.second->share, 1.25 * plainGaps.share + 0.01) << what;
            EXPECT_LE(line.second->widest, plainGaps.widest + 1) << what;
        }
    }

    lines->Destroy();
    guitest::App().ExitApp(false);
    frame->Close(true);
    guitest::Pump();
}

}  // namespace
