// Template windows as the screen shows them: background pictures, and the
// right-to-left layout that a template gives a control itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "ChildWindow.h"
#include "ControlFactory.h"
#include "ControlRegistry.h"
#include "GuiTestEnvironment.h"
#include "RecordingScript.h"
#include "ScreenScaling.h"

namespace {

class TemplateWindows : public ::testing::Test {
protected:
    void SetUp() override { guitest::SetScreenDpi(96); }
    void TearDown() override {
        Close();
        guitest::SetScreenDpi(96);
        guitest::UseLanguage("en");
    }
    // The window of the file's ROOT set, made by the factory in a shown frame.
    wxWindow* Open(const char* file, const char* window) {
        Close();
        frame = new wxFrame(nullptr, wxID_ANY, "template windows", wxPoint(20, 20), wxSize(400, 300));
        // The frame stretches a lone child over its client area: the
        // template window gets a holder of its own.
        holder = new wxPanel(frame);
        frame->Show();
        guitest::Pump();
        EXPECT_TRUE(guitest::App().BuildTemplates(PathObject(file)));
        ControlTemplate* record = guitest::App().FindWindowTemplate("ROOT", window);
        EXPECT_NE(record, nullptr) << window;
        if (!record) return nullptr;
        wxWindow* made = CreateControlFromTemplate(*record, holder, &guitest::App());
        guitest::Pump();
        return made;
    }
    void Close() {
        if (!frame) return;
        frame->Destroy();
        frame = nullptr;
        guitest::Pump();
    }

    RecordingScript script;
    wxFrame* frame = nullptr;
    wxPanel* holder = nullptr;
};

bool Near(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    return std::abs(image.GetRed(x, y) - r) < 16 && std::abs(image.GetGreen(x, y) - g) < 16 &&
           std::abs(image.GetBlue(x, y) - b) < 16;
}

// A window's picture is read from the image folder's file and painted; a
// window without a size of its own takes the picture's (scaled) size.
TEST_F(TemplateWindows, BackgroundPicturesAreShownAndSizeTheirWindow) {
    // 60 x 40, red on the left, blue on the right.
    wxImage picture(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) picture.SetRGB(x, y, x < 30 ? 255 : 0, 0, x < 30 ? 0 : 255);
    guitest::WriteFile("C:\\Config\\Image\\Back.bmp", guitest::BmpBytes(picture));
    guitest::WriteFile("C:\\Config\\pictures.xml",
                       "<GUI><Window ID='Sized'><PROPERTIES><IMAGE>back.bmp</IMAGE></PROPERTIES></Window>"
                       "<Window ID='Given'><PROPERTIES><IMAGE>back.bmp</IMAGE><POSITION>0,0</POSITION>"
                       "<SIZE>100,70</SIZE><BGCOLOR>0,255,0</BGCOLOR></PROPERTIES></Window></GUI>");
    const struct Case {
        int dpi;
        const char* window;
        wxSize size;
        const char* artifact;
    } cases[] = {{96, "Sized", wxSize(60, 40), "window_background_picture.png"},
                 {192, "Sized", wxSize(120, 80), ""},
                 {96, "Given", wxSize(100, 70), ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " at " + std::to_string(c.dpi));
        guitest::SetScreenDpi(c.dpi);
        wxWindow* window = Open("C:\\Config\\pictures.xml", c.window);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetSize(), c.size);
        guitest::PaintNow(window);
        const wxImage shown = guitest::ScreenImage(window->GetScreenRect());
        if (*c.artifact) {
            EXPECT_TRUE(guitest::SaveArtifact(shown, c.artifact));
        }
        const int w = c.dpi == 96 ? 60 : 120, h = c.dpi == 96 ? 40 : 80;
        EXPECT_TRUE(Near(shown, w / 4, h / 2, 255, 0, 0));
        EXPECT_TRUE(Near(shown, w * 3 / 4, h / 2, 0, 0, 255));
        if (c.size.x > w) {
            EXPECT_FALSE(Near(shown, c.size.x - 5, h / 2, 0, 0, 255));
        }
    }
}

// Where the dark pixels of a text field lie: the mean column, in its area.
double TextCentre(const wxImage& image) {
    double sum = 0;
    long count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) < 96 && image.GetGreen(x, y) < 96 && image.GetBlue(x, y) < 96) {
                sum += x;
                ++count;
            }
    return count ? sum / count : -1;
}

// The first column of the row that is not the window's white.
int LeftEdge(const wxImage& image, int y) {
    for (int x = 0; x < image.GetWidth(); ++x)
        if (image.GetRed(x, y) < 240 || image.GetGreen(x, y) < 240 || image.GetBlue(x, y) < 240) return x;
    return -1;
}

// A control whose template asks for a right-to-left layout itself is laid out
// right to left like one whose language asks for it, and placed mirrored
// once in a right-to-left language; the others keep the language's way.
TEST_F(TemplateWindows, ATemplatesOwnRightToLeftLayoutIsApplied) {
    guitest::WriteFile("C:\\Config\\mirror.xml",
                       "<GUI><Window ID='Mirror'><PROPERTIES><POSITION>0,0</POSITION><SIZE>300,200</SIZE>"
                       "<BGCOLOR>255,255,255</BGCOLOR></PROPERTIES>"
                       "<EditBox ID='Own'><POSITION>10,10</POSITION><SIZE>180,28</SIZE>"
                       "<EXSTYLE>XP2K_WS_EX_LAYOUTRTL|9X_WS_EX_LAYOUTRTL</EXSTYLE></EditBox>"
                       "<EditBox ID='Plain'><POSITION>10,60</POSITION><SIZE>180,28</SIZE></EditBox>"
                       "</Window></GUI>");
    const struct Case {
        const char* language;
        const char* control;
        wxLayoutDirection direction;
        int x;
        long exBits;
    } cases[] = {
        {"en", "Own", wxLayout_RightToLeft, 10, 0x400000},
        {"en", "Plain", wxLayout_LeftToRight, 10, 0},
        {"he", "Own", wxLayout_RightToLeft, 110, 0x400000},
        {"he", "Plain", wxLayout_RightToLeft, 110, 0x500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.control);
        guitest::UseLanguage(c.language);
        wxWindow* window = Open("C:\\Config\\mirror.xml", "Mirror");
        ASSERT_NE(window, nullptr);
        auto* edit = dynamic_cast<wxTextCtrl*>(FindControlWindow(c.control));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetLayoutDirection(), c.direction);
        EXPECT_EQ(edit->GetPosition().x, c.x);
        EXPECT_EQ(GetWindowExStyle(edit) & 0x500000, c.exBits);
        // What the screen shows: the field where it was placed, and digits
        // (which take the field's direction) from its right end when it is
        // right to left.
        edit->ChangeValue("12345");
        guitest::PaintNow(window);
        const wxImage all = guitest::ScreenImage(window->GetScreenRect());
        const wxRect area(edit->GetPosition(), edit->GetSize());
        EXPECT_NEAR(LeftEdge(all, area.y + area.height / 2), c.x, 2);
        const double centre = TextCentre(all.GetSubImage(area));
        ASSERT_GE(centre, 0);
        EXPECT_EQ(centre > area.width / 2.0, c.direction == wxLayout_RightToLeft) << centre;
        if (std::string(c.language) == "he" && std::string(c.control) == "Own") {
            EXPECT_TRUE(guitest::SaveArtifact(all, "template_rtl_layout.png"));
        }
    }
}

}  // namespace
