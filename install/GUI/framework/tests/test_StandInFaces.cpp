// The Windows faces that language files name, drawn with the host's stand-ins
// for them. A program of its own: the process-wide default fonts are made
// once, here from a language file that names "Tahoma".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "CheckableControl.h"
#include "ChildWindow.h"
#include "ControlRegistry.h"
#include "DefaultFonts.h"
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

}  // namespace
