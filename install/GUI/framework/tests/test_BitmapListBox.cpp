/*
 * Tests LangBitmapList, which loads one .bmp per language code from a folder of the image and
 * draws a picture in a list row's system colours, and BitmapListBox, made by the control factory
 * in a "Setup" window, with its size, keys, mouse, scrolling and values by name. Pictures are
 * written as BMP files before each load, and RecordingScript collects the ImageListChange sections
 * that selection changes raise.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/settings.h>

#include "BitmapListBox.h"
#include "ControlData.h"
#include "ControlOperations.h"
#include "ControlRegistry.h"
#include "ControlWindow.h"
#include "GuiEvents.h"
#include "GuiTestEnvironment.h"
#include "LangBitmapList.h"
#include "RecordingScript.h"

namespace {

const char kFolder[] = "C:\\Media\\Flags";

// "de" becomes C:\Media\Flags\de.bmp, the file that loads for that code.
void WritePicture(const std::string& code, const wxImage& image) {
    guitest::WriteFile(std::string(kFolder) + "\\" + code + ".bmp", guitest::BmpBytes(image));
}

// The language's name in black on white, as the package's pictures are.
wxImage NamePicture(const wxString& name, int width = 90, int height = 18) {
    wxBitmap bitmap(width, height, 24);
    {
        // The DC is closed before ConvertToImage so the drawing is in the bitmap when it is read.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS)));
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(name, 4, 1);
    }
    wxImage image = bitmap.ConvertToImage();
    // Anti-aliased edges become black or white: the pictures have two colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Green alone decides: a grey of 100 becomes black, one of 200 white.
            const unsigned char v = image.GetGreen(x, y) < 128 ? 0 : 255;
            image.SetRGB(x, y, v, v, v);
        }
    return image;
}

wxColour Sys(wxSystemColour c) { return wxSystemSettings::GetColour(c); }

wxColour At(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(LangBitmapList, LoadsFindsAndDrawsPictures) {
    wxImage picture(4, 2);
    picture.SetRGB(wxRect(0, 0, 4, 2), 255, 255, 255);
    picture.SetRGB(0, 0, 0, 0, 0);      // black: glyph
    picture.SetRGB(1, 0, 255, 0, 0);    // red, green 0: glyph
    picture.SetRGB(2, 0, 255, 255, 0);  // yellow: background
    WritePicture("de", picture);
    WritePicture("pt_br", NamePicture("pt", 6, 5));

    LangBitmapList list;
    ASSERT_TRUE(list.Load(kFolder, {"de", "pt_br"}));
    // Codes match without regard to case; an unknown one gives -1.
    EXPECT_EQ(list.IndexOf("DE"), 0);
    EXPECT_EQ(list.IndexOf("PT_BR"), 1);
    EXPECT_EQ(list.IndexOf("fr"), -1);
    // Both largest sizes come from the 6 by 5 picture, not the 4 by 2 one.
    EXPECT_EQ(list.GetLargestWidth(), 6);
    EXPECT_EQ(list.GetLargestHeight(), 5);

    struct Case {
        bool selected, focused;
        wxSystemColour glyph, back;
    } cases[] = {{false, false, wxSYS_COLOUR_WINDOWTEXT, wxSYS_COLOUR_WINDOW},
                 {true, true, wxSYS_COLOUR_HIGHLIGHTTEXT, wxSYS_COLOUR_HIGHLIGHT},
                 {true, false, wxSYS_COLOUR_WINDOWTEXT, wxSYS_COLOUR_3DLIGHT}};
    for (const Case& c : cases) {
        wxBitmap target(8, 4, 24);
        {
            wxMemoryDC dc(target);
            dc.SetBackground(*wxBLUE_BRUSH);
            dc.Clear();
            EXPECT_TRUE(list.Draw(0, dc, 1, 1, c.selected, c.focused));
        }
        // Drawn at (1, 1), picture pixel (0, 0) lands on (1, 1), (1, 0) on (2, 1), yellow (2, 0)
        // on (3, 1) and white (3, 1) on (4, 2); the picture covers x 1 to 4, y 1 to 2.
        const wxImage drawn = target.ConvertToImage();
        EXPECT_EQ(At(drawn, 1, 1), Sys(c.glyph));
        EXPECT_EQ(At(drawn, 2, 1), Sys(c.glyph));
        EXPECT_EQ(At(drawn, 3, 1), Sys(c.back));
        EXPECT_EQ(At(drawn, 4, 2), Sys(c.back));
        EXPECT_EQ(At(drawn, 0, 0), *wxBLUE);  // nothing outside the picture
        EXPECT_EQ(At(drawn, 5, 1), *wxBLUE);
    }

    // A missing picture ends the load; the codes before it stay.
    LangBitmapList partial;
    // Loading stops at "xx", so "pt_br" is not read although its file exists.
    EXPECT_FALSE(partial.Load(kFolder, {"de", "xx", "pt_br"}));
    EXPECT_EQ(partial.GetLanguages(), std::vector<CStdString>{"de"});
    LangBitmapList none;
    EXPECT_TRUE(none.Load(kFolder, {}));
    EXPECT_EQ(none.GetLargestWidth(), -1);
}

class PictureList : public ::testing::Test {
protected:
    // Pictures show "Deutsch" for "de" and the code itself otherwise; the calls raised while the
    // box is made are cleared so only the test's own changes count.
    void Make(const std::vector<std::string>& codes, int rows) {
        guitest::UseLanguage("en");
        for (const std::string& code : codes) WritePicture(code, NamePicture(code == "de" ? "Deutsch" : code));
        data.bitmapList = new LangBitmapList;
        std::vector<CStdString> list(codes.begin(), codes.end());
        ASSERT_TRUE(data.bitmapList->Load(kFolder, list));
        data.listSize = rows;
        window = std::make_unique<guitest::ControlWindow>("Setup", wxSize(300, 300));
        // The template's size is not used: the list sizes itself.
        box = dynamic_cast<BitmapListBox*>(window->Make(11, "Languages", &data, wxRect(20, 20, 400, 400)));
        ASSERT_NE(box, nullptr);
        script.calls.clear();
    }
    // Destroys the window and its box while data, which the box was made with, and the script
    // still exist.
    void TearDown() override { window.reset(); }
    // Pumps first so queued events reach the script, then clears the calls, so each call counts
    // only the changes since the one before.
    int Changes() {
        guitest::Pump();
        const int n = script.Count("Setup.Languages.ImageListChange");
        script.calls.clear();
        return n;
    }
    // The key goes straight to the box's handler, so the box needs no focus.
    void Key(int code) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        key.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(key);
    }
    void Mouse(wxEventType type, int row, bool leftDown) {
        wxMouseEvent event(type);
        // Two pixels into the row, turned from unscrolled to scrolled coordinates: row 1 with
        // 18-pixel rows is y 20 before scrolling.
        event.SetPosition(box->CalcScrolledPosition(wxPoint(5, row * box->GetItemHeight() + 2)));
        event.SetLeftDown(leftDown);
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    // Scroll units are one row high, so the view start is the index of the first visible row.
    int FirstShown() {
        int x = 0, y = 0;
        box->GetViewStart(&x, &y);
        return y;
    }

    RecordingScript script;
    ImageListData data;
    std::unique_ptr<guitest::ControlWindow> window;
    BitmapListBox* box = nullptr;
};

TEST_F(PictureList, SizeKeysAndEvents) {
    Make({"de", "en", "fr", "it", "es"}, 3);
    EXPECT_TRUE(IsKindOfClass(box, "BitmapListBox"));
    EXPECT_EQ(box->GetName(), "bitmapListBox");
    EXPECT_EQ(box->GetItemHeight(), 18);
    EXPECT_EQ(box->GetSize(), wxSize(90, 3 * 18 + 3));
    int unitX = 0, unitY = 0;
    box->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitY, 18);
    EXPECT_EQ(box->GetSelection(), -1);

    Key(WXK_UP);  // nothing to go up to
    EXPECT_EQ(Changes(), 0);
    // From no selection, Down selects the first row, whose value is its code.
    Key(WXK_DOWN);
    EXPECT_EQ(box->GetSelection(), 0);
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(GetControlValue(box->GetId()), "de");
    Key(WXK_UP);
    EXPECT_EQ(Changes(), 0);
    Key(WXK_RETURN);
    EXPECT_EQ(box->GetSelection(), 0);

    // A row just past the visible ones scrolls into view as the last one.
    for (int i = 0; i < 3; ++i) Key(WXK_DOWN);
    EXPECT_EQ(box->GetSelection(), 3);
    EXPECT_EQ(Changes(), 3);
    EXPECT_EQ(GetControlValue(box->GetId()), "it");
    // If three rows fit, selecting row 3 scrolls so rows 1 to 3 show, row 3 last.
    const int shown = box->GetClientSize().GetHeight() / 18;
    EXPECT_EQ(FirstShown(), 3 - shown + 1);
    Key(WXK_DOWN);
    Key(WXK_DOWN);  // the last one already
    EXPECT_EQ(box->GetSelection(), 4);
    // Only the first of the two Down keys moved, so one change.
    EXPECT_EQ(Changes(), 1);

    // Selecting above the visible rows scrolls up to it.
    box->SelectIndex(0);
    EXPECT_EQ(FirstShown(), 0);
    EXPECT_EQ(Changes(), 1);
    box->SelectIndex(0);
    EXPECT_EQ(Changes(), 0);
}

TEST_F(PictureList, MouseSelectsAndDragsOverItems) {
    Make({"de", "en", "fr"}, 3);
    // Pressing on row 1 and dragging to row 2 are the two changes; the motion over row 1 repeats
    // the selection and the last has no button.
    Mouse(wxEVT_LEFT_DOWN, 1, true);
    EXPECT_EQ(box->GetSelection(), 1);
    Mouse(wxEVT_MOTION, 1, true);
    Mouse(wxEVT_MOTION, 2, true);
    Mouse(wxEVT_MOTION, 0, false);  // without the button, motion selects nothing
    EXPECT_EQ(box->GetSelection(), 2);
    EXPECT_EQ(Changes(), 2);
    EXPECT_EQ(GetControlValue(box->GetId()), "fr");
}

TEST_F(PictureList, ValuesByName) {
    Make({"de", "en", "fr"}, 3);
    // Values are matched by the control's name and without regard to case.
    SetControlValue("Languages", "FR");
    EXPECT_EQ(box->GetSelection(), 2);
    SetControlValue("Languages", "ja");
    EXPECT_EQ(box->GetSelection(), 1);  // "en" when the language is missing
}

TEST_F(PictureList, WithoutEnglishTheFirst) {
    Make({"de", "fr"}, 2);
    SetControlValue("Languages", "ja");
    EXPECT_EQ(box->GetSelection(), 0);
}

TEST_F(PictureList, PictureOfLanguages) {
    Make({"de", "en", "fr", "it", "es", "nl"}, 5);
    SetControlValue("Languages", "fr");
    box->SetFocus();
    guitest::PaintNow(window->frame);
    const wxImage image = guitest::ScreenImage(wxRect(box->ClientToScreen(wxPoint(0, 0)), box->GetClientSize()));
    ASSERT_TRUE(guitest::SaveArtifact(image, "language_pictures.png"));
    // The selected row is drawn in the highlight colour.
    const wxPoint selected = box->CalcScrolledPosition(wxPoint(1, 2 * 18 + 9));
    EXPECT_EQ(At(image, selected.x, selected.y), Sys(wxSYS_COLOUR_HIGHLIGHT));
}

}  // namespace
