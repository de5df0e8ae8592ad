#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include "AviFile.h"
#include "AviTestFiles.h"
#include "AviWindow.h"
#include "ControlData.h"
#include "GuiTestEnvironment.h"

namespace {

using namespace avitest;

const std::vector<uint32_t> kPalette = {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255)};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The picture's pixels as palette numbers by their colour, rows top first.
std::string Pixels(const AviFile& avi) {
    std::string out;
    const std::vector<uint8_t>& rgb = avi.GetPicture();
    for (int y = 0; y < avi.GetHeight(); ++y) {
        if (y) out += '/';
        for (int x = 0; x < avi.GetWidth(); ++x) {
            const size_t i = (static_cast<size_t>(y) * avi.GetWidth() + x) * 3;
            out += rgb[i] == 255 ? 'r' : rgb[i + 2] == 255 ? 'b' : '.';
        }
    }
    return out;
}

// Four by two, RLE8: a red bottom row; then blue drawn by a move, an
// absolute run and the end of the picture over it.
std::string RleAvi() {
    const std::string first = std::string("\x04\x01", 2) + std::string("\x00\x00", 2) + std::string("\x00\x01", 2);
    const std::string second = std::string("\x00\x02\x01\x01", 4) + std::string("\x00\x03\x02\x00\x02\x00", 6) +
                               std::string("\x00\x01", 2);
    return Avi(4, 2, 8, 1, kPalette, {first, second});
}

TEST(AviFileTest, Rle8FramesDrawOverTheOnesBefore) {
    AviFile avi;
    ASSERT_TRUE(avi.Load(Bytes(RleAvi())));
    EXPECT_EQ(avi.GetFrameCount(), 2u);
    EXPECT_EQ(avi.GetFrameMilliseconds(), 50);
    ASSERT_TRUE(avi.DecodeFrame(0));
    EXPECT_EQ(Pixels(avi), "..../rrrr");
    ASSERT_TRUE(avi.DecodeFrame(1));
    EXPECT_EQ(Pixels(avi), ".b.b/rrrr");
    // Back to the first: drawn afresh.
    ASSERT_TRUE(avi.DecodeFrame(0));
    EXPECT_EQ(Pixels(avi), "..../rrrr");
    EXPECT_FALSE(avi.DecodeFrame(2));
}

TEST(AviFileTest, UncompressedPictures) {
    // 8 bits, rows of 4 bytes, bottom row first.
    AviFile palette;
    ASSERT_TRUE(palette.Load(Bytes(Avi(3, 2, 8, 0, kPalette, {std::string("\x01\x00\x02\x00\x02\x02\x02\x00", 8)}))));
    ASSERT_TRUE(palette.DecodeFrame(0));
    EXPECT_EQ(Pixels(palette), "bbb/r.b");
    // 24 bits: blue, green, red; a row of one pixel padded to 4 bytes.
    AviFile direct;
    ASSERT_TRUE(direct.Load(Bytes(Avi(1, 2, 24, 0, {}, {std::string("\xff\x00\x00\x00\x00\x00\xff\x00", 8)}))));
    ASSERT_TRUE(direct.DecodeFrame(0));
    EXPECT_EQ(Pixels(direct), "r/b");
    // A frame shorter than a picture is not drawn.
    AviFile shortFrame;
    ASSERT_TRUE(shortFrame.Load(Bytes(Avi(3, 2, 8, 0, kPalette, {std::string("\x01\x01", 2)}))));
    EXPECT_FALSE(shortFrame.DecodeFrame(0));
}

TEST(AviFileTest, WhatIsNotAPlayableAviIsRefused) {
    const std::string good = RleAvi();
    std::string truncatedList = good;
    truncatedList.resize(good.size() - 20);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"wave", "RIFF" + good.substr(4, 4) + "WAVE" + good.substr(12)},
        {"no frames", Avi(4, 2, 8, 1, kPalette, {})},
        {"compressed otherwise", Avi(4, 2, 8, 2, kPalette, {"xx"})},
        {"16 bits", Avi(4, 2, 16, 0, {}, {"xx"})},
        {"too wide", Avi(5000, 2, 24, 0, {}, {"xx"})},
        {"too many pixels", Avi(4096, 4096, 24, 0, {}, {"xx"})},
        {"zero height", Avi(4, 0, 24, 0, {}, {"xx"})},
        {"cut in its frames", truncatedList},
    };
    for (const Case& c : cases) {
        AviFile avi;
        const bool loaded = avi.Load(Bytes(c.bytes));
        if (c.bytes == truncatedList) {
            // The frames' list is cut: what lies inside the file still plays.
            EXPECT_TRUE(!loaded || avi.GetFrameCount() <= 2) << c.what;
        } else {
            EXPECT_FALSE(loaded) << c.what;
            EXPECT_FALSE(avi.IsOk()) << c.what;
        }
    }
    // Runs past the picture's edges and moves beyond it stay inside it.
    const std::string wild = std::string("\xff\x01", 2) + std::string("\x00\x02\xff\xff", 4) +
                             std::string("\x00\x05\x01\x01\x01\x01\x01", 7);
    AviFile avi;
    ASSERT_TRUE(avi.Load(Bytes(Avi(4, 2, 8, 1, kPalette, {wild}))));
    EXPECT_TRUE(avi.DecodeFrame(0));
    EXPECT_EQ(Pixels(avi), "..../rrrr");
}

class AviWindows : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::UseLanguage("en");
        frame = new wxFrame(nullptr, wxID_ANY, "avi", wxPoint(30, 30), wxSize(200, 120));
        panel = new wxPanel(frame, wxID_ANY);
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        guitest::Pump();
    }
    // Waits for the animation to reach the frame; false when it does not.
    bool WaitForFrame(AviWindow* w, size_t frame) {
        for (int i = 0; i < 100; ++i) {
            if (w->GetFrame() == frame) return true;
            guitest::Pump();
            wxMilliSleep(10);
        }
        return w->GetFrame() == frame;
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
};

TEST_F(AviWindows, PlaysInALoopStopsWhenHiddenAndRestartsFromTheFirstFrame) {
    guitest::WriteFile("C:\\Movies\\clip.avi", RleAvi());
    AviData data;
    data.SetFile("C:\\Movies\\clip.avi");
    data.backgroundColour = wxColour(10, 20, 30);
    AviWindow* avi = new AviWindow(panel, &data, wxPoint(5, 5), 60, 40, 0x80000);
    ASSERT_NE(avi->GetPlayer(), nullptr);
    EXPECT_EQ(avi->GetBackgroundColour(), wxColour(10, 20, 30));
    EXPECT_EQ(avi->GetId() < 0, true);
    EXPECT_TRUE(avi->IsPlaying());
    ASSERT_TRUE(WaitForFrame(avi, 1));
    ASSERT_TRUE(WaitForFrame(avi, 0)) << "it loops";
    ASSERT_TRUE(WaitForFrame(avi, 1));
    avi->Hide();
    EXPECT_FALSE(avi->IsPlaying());
    guitest::Pump();
    wxMilliSleep(120);
    guitest::Pump();
    EXPECT_EQ(avi->GetFrame(), 1u) << "no frame while hidden";
    avi->Show();
    EXPECT_EQ(avi->GetFrame(), 0u);
    EXPECT_TRUE(avi->IsPlaying());
    // What the window shows: the first frame's red bottom row at its origin.
    guitest::PaintNow(frame);
    avi->Hide();
    avi->Show();
    guitest::PaintNow(frame);
    const wxImage shown = guitest::ScreenImage(avi->GetScreenRect());
    EXPECT_EQ(shown.GetRed(1, 1), 255);
    EXPECT_EQ(shown.GetGreen(1, 1), 0);
}

TEST_F(AviWindows, AFileThatCannotBeOpenedLeavesAnEmptyWindow) {
    guitest::WriteFile("C:\\Movies\\broken.avi", "RIFF....AVI nothing");
    for (const char* file : {"C:\\Movies\\broken.avi", "C:\\Movies\\missing.avi", ""}) {
        AviData data;
        data.SetFile(file);
        AviWindow* avi = new AviWindow(panel, &data, wxPoint(5, 5), 60, 40, 0);
        ASSERT_NE(avi->GetPlayer(), nullptr) << file;
        EXPECT_FALSE(avi->GetPlayer()->IsOk()) << file;
        EXPECT_FALSE(avi->IsPlaying()) << file;
        guitest::PaintNow(frame);
        delete avi;
    }
    // Without AVI data, too.
    AviWindow* plain = new AviWindow(panel, nullptr, wxPoint(5, 5), 60, 40, 0);
    EXPECT_FALSE(plain->GetPlayer()->IsOk());
}

}  // namespace
