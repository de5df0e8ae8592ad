/*
 * Tests the list controls a factory builds from box data (report lists, combo boxes and drop-down
 * menus) inside a shown test window, checking their rows, columns, values, check pictures,
 * right-to-left layout and the filling of a slow library-backed source on a wait thread. Before
 * each test the fixture sets the language and makes the window, and it destroys the window
 * afterwards. Each test builds a BoxData or one of its kinds, hands it to the factory, and then
 * drives the control in one of three ways: synthetic events, the control operations that find
 * controls by name, or simulated real input. Helpers find the list's inner row window, locate a
 * row's picture or text by hit testing, and read ink columns from screenshots so that
 * left-to-right and right-to-left pictures can be compared as mirrors. The fixture's script counts
 * how often each named section ran, and tests use these counts to wait for fills and clicks.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>


#include <wx/timer.h>
#include <wx/uiaction.h>

#include "BoxDataWaitThread.h"
#include "ComboBox.h"
#include "ControlData.h"
#include "ControlOperations.h"
#include "ControlRegistry.h"
#include "ControlWindow.h"
#include "DllBoxData.h"
#include "DriversIni.h"
#include "DropdownMenu.h"
#include "FileUtil.h"
#include "GuiEvents.h"
#include "GuiTestEnvironment.h"
#include "ListBox.h"
#include "ListSources.h"
#include "RecordingScript.h"

namespace {

// A 12 x 16 box picture on white, ticked when asked.
std::string BoxPicture(bool ticked, bool grey) {
    // Everything outside the drawn frame and tick stays white, so only these strokes can count as
    // ink.
    wxImage image(12, 16);
    image.SetRGB(wxRect(0, 0, 12, 16), 255, 255, 255);
    // Black strokes count as ink for InkColumns (sum 0 < 330), while grey ones (3 × 160 = 480) do
    // not.
    const unsigned char edge = grey ? 160 : 0;
    // Draws an 11-pixel square frame: horizontal edges on rows 3 and 13 from x 1 to 11, and
    // vertical edges at x 1 and 11 from y 3 to 13.
    for (int i = 1; i <= 11; ++i) {
        image.SetRGB(i, 3, edge, edge, edge), image.SetRGB(i, 13, edge, edge, edge);
        if (i >= 3 && i <= 13) image.SetRGB(1, i, edge, edge, edge), image.SetRGB(11, i, edge, edge, edge);
    }
    // The tick is a V of six pixels at x 3..8 with y = 9 - |i - 2|, giving y 7, 8, 9, 8, 7, 6, so
    // its lowest point is (5, 9) inside the frame.
    if (ticked)
        for (int i = 0; i < 6; ++i) image.SetRGB(3 + i, 10 - (i > 2 ? i - 2 : 2 - i) - 1, edge, edge, edge);
    // The returned bytes are what the tests write out as picture files.
    return guitest::BmpBytes(image);
}

// Script strings resolve "$Model$"; everything else stays as it is.
class ListScript : public RecordingScript {
public:
    // Only the exact text "$Model$" is replaced; the first test expects "Laser" both in the row's
    // cell and as the control's value.
    CStdString ResolveString(const CStdString& text) override { return text == "$Model$" ? "Laser" : text; }
};

// Controls made by the factory in a shown window named "Printers".
class ListControls : public ::testing::Test {
protected:
    void SetUp() override {
        // The two extra strings are texts the slow-list tests expect to see: the heading shown
        // while filling and one resolved row.
        guitest::UseLanguage("en", {"ListBoxSearching=Searching...", "Word=resolved word"});
        // Tests that switch language replace this window with one made after their own UseLanguage
        // call.
        window = std::make_unique<guitest::ControlWindow>("Printers", wxSize(520, 380));
    }
    // Destroys the controls while the fixture's script and data still exist.
    void TearDown() override { window.reset(); }
    wxWindow* Make(int kind, const char* name, ControlData* data) {
        // Every control gets the same rectangle, 460 × 200 at (10, 10) inside the window.
        return window->Make(kind, name, data, wxRect(10, 10, 460, 200));
    }
    // dynamic_cast gives null when the factory built something other than a ListBox, which is why
    // the tests assert on null first.
    ListBox* MakeList(const char* name, ControlData* data) { return dynamic_cast<ListBox*>(Make(12, name, data)); }
    // Pumps until the section ran so many times or a generous limit passed.
    bool WaitFor(const std::string& section, int times = 1) {
        // Up to 500 rounds of pumping and a 10 ms sleep, about five seconds, give cross-thread
        // events time to reach the main loop.
        for (int i = 0; i < 500 && script.Count(section) < times; ++i) {
            guitest::Pump();
            wxMilliSleep(10);
        }
        return script.Count(section) >= times;
    }

    ListScript script;
    std::unique_ptr<guitest::ControlWindow> window;
};

// Reads every column of one row; a column the source item had no field for comes back as an empty
// string.
std::vector<std::string> Row(wxListCtrl* list, long row) {
    std::vector<std::string> cells;
    for (int k = 0; k < list->GetColumnCount(); ++k)
        cells.push_back(CStdString::FromWxString(list->GetItemText(row, k)));
    return cells;
}

// The list's inner window, which gets the rows' mouse and keys.
wxWindow* Rows(wxListCtrl* list) {
    // Of the list's children the tallest is taken as the row area, since the header is only one
    // line high; on equal heights the first child is kept.
    wxWindow* rows = nullptr;
    for (wxWindow* c : list->GetChildren())
        if (!rows || c->GetSize().GetHeight() > rows->GetSize().GetHeight()) rows = c;
    return rows;
}

// A point of the row in the inner window's coordinates, found as the list
// itself tells rows and pictures apart: on the row's picture or its text.
wxPoint RowPoint(ListBox* list, long row, bool onImage) {
    // Scans the left half of the row area line by line, hit testing 3 pixels lower than the
    // scanned line, until it finds the row with the wanted part under the point.
    const wxSize size = Rows(list)->GetClientSize();
    for (int y = 0; y < size.GetHeight(); ++y)
        for (int x = 1; x < size.GetWidth() / 2; ++x) {
            int flags = 0;
            if (list->HitTest(wxPoint(x, y + 3), flags) != row) continue;
            const bool icon = (flags & wxLIST_HITTEST_ONITEMICON) != 0;
            // The returned point is moved inwards, 2 pixels onto the picture or 20 pixels into the
            // text, so it lies clearly inside that part rather than on its border.
            if (icon == onImage) return wxPoint(onImage ? x + 2 : x + 20, y + 3);
        }
    // The point (-1, -1) with a recorded failure lets the caller carry on without crashing.
    ADD_FAILURE() << "row " << row << " not found";
    return wxPoint(-1, -1);
}

void Press(ListBox* list, const wxPoint& at) {
    guitest::Pump();  // the toolkit's list ignores the mouse until it has laid out its rows
    wxWindow* rows = Rows(list);
    // Down then up are delivered straight to the row window's handler, with no real mouse
    // involved.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(event);
    }
}

void ClickRow(ListBox* list, long row, bool onImage) { Press(list, RowPoint(list, row, onImage)); }

void Space(ListBox* list) {
    // A character event for the space bar sent to the row window; the tests expect it to toggle
    // the check of the selected row.
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = WXK_SPACE;
    key.SetEventObject(Rows(list));
    Rows(list)->GetEventHandler()->ProcessEvent(key);
}

TEST_F(ListControls, ListRowsAndColumnsFromTheSource) {
    BoxData data;
    // A width of -1 makes the list use ListBox::kDefaultColumnWidth, as the checks below expect.
    data.AddColumn({"Model", 120});
    data.AddColumn({"Driver", -1});
    // Fields split at "|" into columns, and fields beyond the two columns ("more", "fields") are
    // not shown.
    data.AddItem("$Model$|PCL 6|more|fields");
    data.AddItem("Alone");
    // A quoted field keeps its "|" as text, so row 2 shows "Quoted|text" in one cell.
    data.AddItem("\"Quoted|text\"|PS");
    ListBox* list = MakeList("Models", &data);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsKindOfClass(list, "ListBox"));
    EXPECT_EQ(list->GetName(), "wxListCtrl");
    EXPECT_TRUE(list->InReportView());
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetColumnCount(), 2);
    EXPECT_EQ(list->GetColumnWidth(0), 120);
    EXPECT_EQ(list->GetColumnWidth(1), ListBox::kDefaultColumnWidth);
    EXPECT_EQ(Row(list, 0), (std::vector<std::string>{"Laser", "PCL 6"}));
    EXPECT_EQ(Row(list, 1), (std::vector<std::string>{"Alone", ""}));
    EXPECT_EQ(Row(list, 2), (std::vector<std::string>{"Quoted|text", "PS"}));
    // The first row starts selected, and the control's value is that row's first field after
    // script resolution.
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    EXPECT_EQ(GetControlValue(list->GetId()), "Laser");
    // A source without item pictures gives the list no small image list.
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_SMALL), nullptr);

    // The operations by name drive the list through its source.
    AddControlValue("Models", "Added|PCL", false);
    EXPECT_EQ(GetControlItemCount("Models"), 4);
    RemoveListBoxItem("Models", "Alone", false);
    EXPECT_EQ(GetControlItemCount("Models"), 3);
    EXPECT_EQ(data.GetItems().size(), 3u);
    ClearControlItems("Models");
    EXPECT_EQ(GetControlItemCount("Models"), 0);
    EXPECT_TRUE(data.GetItems().empty());
}

TEST_F(ListControls, SkipHighlightLeavesSeveralRowsUnselected) {
    // With skip highlight, a single row is still selected and gives the value "Row 0"; with two
    // rows none is selected and the value stays empty.
    for (int rows : {1, 2}) {
        BoxData data;
        data.SetSkipHighlight(true);
        for (int i = 0; i < rows; ++i) data.AddItem("Row " + std::to_string(i));
        ListBox* list = MakeList("Skip", &data);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), rows == 1 ? 0 : -1) << rows;
        EXPECT_EQ(GetControlValue(list->GetId()), rows == 1 ? "Row 0" : "") << rows;
        // A list without columns has one as wide as the list.
        EXPECT_EQ(list->GetColumnWidth(0), list->GetClientSize().GetWidth());
    }
}

TEST_F(ListControls, CheckPicturesToggleByMouseAndSpace) {
    // Only three of the four pictures are written; "missing.bmp" stays absent on purpose.
    guitest::WriteFile("C:\\Img\\on.bmp", BoxPicture(true, false));
    guitest::WriteFile("C:\\Img\\off.bmp", BoxPicture(false, false));
    guitest::WriteFile("C:\\Img\\don.bmp", BoxPicture(true, true));
    BoxData data;
    data.AddItemImage({"On", "C:\\Img\\on.bmp"});
    data.AddItemImage({"off", "C:\\Img\\off.bmp"});
    data.AddItemImage({"DisableOn", "C:\\Img\\don.bmp"});
    data.AddItemImage({"DisableOff", "C:\\Img\\missing.bmp"});
    for (const char* row : {"First", "Second", "Third"}) data.AddItem(row);
    ListBox* list = MakeList("Checks", &data);
    ASSERT_NE(list, nullptr);
    wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(images, nullptr);
    // Picture indexes follow the order of AddItemImage: 0 On, 1 off, 2 DisableOn, 3 DisableOff.
    EXPECT_EQ(images->GetImageCount(), 4);  // the missing picture keeps its place
    EXPECT_FALSE(list->IsChecked(0));
    EXPECT_TRUE(list->IsItemEnabled(0));

    Space(list);  // row 0 is selected
    EXPECT_TRUE(list->IsChecked(0));
    // Giving row 1 picture 3 marks it as disabled and unchecked before the space bar is tried on
    // it.
    list->SetItemImage(1, 3);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Row 0 is deselected so that the next space applies only to row 1.
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    Space(list);
    EXPECT_FALSE(list->IsItemEnabled(1));
    EXPECT_FALSE(list->IsChecked(1));  // checked and disabled is image 3, not 1
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(list->GetItem(item));
    // The picture index is still 3, so the space changed nothing on the disabled row.
    EXPECT_EQ(item.GetImage(), 3);

    // This toggles row 0 back to unchecked, since the space bar checked it earlier.
    ClickRow(list, 0, true);  // on the picture: toggles, the selection stays
    EXPECT_FALSE(list->IsChecked(0));
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
    ClickRow(list, 2, false);  // on the text: selects
    EXPECT_FALSE(list->IsChecked(2));
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 2);
    // Below the last row nothing changes.
    Press(list, wxPoint(20, Rows(list)->GetClientSize().GetHeight() - 2));
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 2);
    // The change notification is expected only after pumping, so the value and section count are
    // checked afterwards.
    guitest::Pump();
    EXPECT_EQ(GetControlValue(list->GetId()), "Third");
    EXPECT_GE(script.Count("Printers.Checks.ListboxChange"), 1);
}

// The columns in which a band of the picture has dark ink (text, the row
// pictures' frames), from left to right.
std::vector<bool> InkColumns(const wxImage& shot, int top, int bottom) {
    // A column counts as inked when any pixel in rows top..bottom-1 has a colour sum under 330 (an
    // average under 110); the band is clipped to the picture.
    std::vector<bool> ink(static_cast<size_t>(shot.GetWidth()), false);
    for (int x = 0; x < shot.GetWidth(); ++x)
        for (int y = std::max(top, 0); y < std::min(bottom, shot.GetHeight()); ++y)
            if (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 3 * 110) ink[static_cast<size_t>(x)] = true;
    return ink;
}

// The first run of inked columns seen from one end, as (first, last) in the
// picture's columns; (-1, -1) when there is none. Runs closer than `joined`
// columns are one run (a word's letters, the words of a caption).
std::pair<int, int> FirstInk(const std::vector<bool>& ink, bool fromRight, int joined) {
    // Walks from the chosen end, starting a run at the first inked column and stopping once more
    // than `joined` blank columns follow it. Example: ink at 5, 6 and 9 with joined 1 stops at 8
    // (two blanks) and gives (5, 6); with joined 8 the gap is bridged and the result is (5, 9).
    const int n = static_cast<int>(ink.size());
    int start = -1, end = -1, blank = 0;
    for (int i = 0; i < n; ++i) {
        const int x = fromRight ? n - 1 - i : i;
        if (ink[static_cast<size_t>(x)]) {
            if (start == -1) start = x;
            end = x;
            blank = 0;
        } else if (start != -1 && ++blank > joined) {
            break;
        }
    }
    if (start == -1) return {-1, -1};
    // From the right, `start` is the run's right end, so the pair is swapped and is always (left,
    // right).
    return fromRight ? std::make_pair(end, start) : std::make_pair(start, end);
}

// In a right-to-left language the report list reads from the right: the first
// column at the right edge with its heading, the columns going leftwards,
// each row's picture and text at the right of its cell. The same content
// shows what a left-to-right list shows, seen in a mirror.
TEST_F(ListControls, RightToLeftListStartsAtTheRightEdge) {
    guitest::WriteFile("C:\\Img\\on.bmp", BoxPicture(true, false));
    guitest::WriteFile("C:\\Img\\off.bmp", BoxPicture(false, false));
    // The runs found in one language's screenshot, with the list's width in pixels.
    struct Seen {
        std::pair<int, int> heading, picture, text, secondText;
        int width;
    };
    std::map<std::string, Seen> seen;
    for (const char* language : {"en", "he"}) {
        SCOPED_TRACE(language);
        guitest::UseLanguage(language);
        // A new window after UseLanguage, so the list is made under the language being tested.
        window = std::make_unique<guitest::ControlWindow>("Printers", wxSize(520, 380));
        BoxData data;
        data.AddColumn({"Model", 200});
        data.AddColumn({"Driver", 110});
        data.AddItemImage({"On", "C:\\Img\\on.bmp"});
        data.AddItemImage({"Off", "C:\\Img\\off.bmp"});
        data.AddItem("Laser 5000|PCL 6");
        data.AddItem("Jet|PS");
        ListBox* list = MakeList("Models", &data);
        ASSERT_NE(list, nullptr);
        list->SetItemState(0, 0, wxLIST_STATE_SELECTED);  // the selection's colour would hide the ink
        // Painted twice before the screen is read, so the rows and header are drawn when the
        // screenshot is taken.
        guitest::PaintNow(window->frame);
        guitest::PaintNow(window->frame);
        // Through the parent, which runs left to right: a mirrored window's
        // own screen position is that of its right end.
        const wxRect area(window->child->ClientToScreen(list->GetPosition()), list->GetSize());
        const wxImage shot = guitest::ScreenImage(area);
        ASSERT_TRUE(shot.IsOk());
        EXPECT_TRUE(guitest::SaveArtifact(shot, std::string("list_report_") + language + ".png"));
        wxRect rowRect;
        ASSERT_TRUE(list->GetItemRect(0, rowRect));
        wxWindow* header = nullptr;
        // The child that is not the row area is taken as the header; its height bounds the heading
        // band.
        for (wxWindow* part : list->GetChildren())
            if (part != Rows(list)) header = part;
        ASSERT_NE(header, nullptr);
        const int headerHeight = header->GetSize().y;
        const bool rtl = std::string(language) == "he";
        EXPECT_EQ(list->GetLayoutDirection(), rtl ? wxLayout_RightToLeft : wxLayout_LeftToRight);
        Seen s;
        s.width = area.width;
        // Borders and the frame of the list are left out of the bands.
        std::vector<bool> headingInk = InkColumns(shot, 2, headerHeight - 2);
        // A row's rectangle is the list's own, below the header.
        std::vector<bool> rowInk = InkColumns(shot, rowRect.y + 2, rowRect.GetBottom() - 1);
        // Clears three columns at each end of both bands so the list's frame is not taken as ink.
        for (std::vector<bool>* ink : {&headingInk, &rowInk})
            for (int edge = 0; edge < 3; ++edge) (*ink)[edge] = (*ink)[ink->size() - 1 - edge] = false;
        // Heading words sit within 8 blank columns of each other, so a whole caption is one run.
        s.heading = FirstInk(headingInk, rtl, 8);
        // The frame's edges are solid lines, so joined 1 keeps the picture apart from the text
        // that follows it.
        s.picture = FirstInk(rowInk, rtl, 1);
        std::vector<bool> textInk = rowInk;
        // The picture's columns are blanked so the next run found is the first column's text, and
        // then that text is blanked to reach the second column's text.
        for (int x = std::min(s.picture.first, s.picture.second); x <= std::max(s.picture.first, s.picture.second); ++x)
            textInk[static_cast<size_t>(x)] = false;
        s.text = FirstInk(textInk, rtl, 8);
        for (int x = std::min(s.text.first, s.text.second); x <= std::max(s.text.first, s.text.second); ++x)
            textInk[static_cast<size_t>(x)] = false;
        s.secondText = FirstInk(textInk, rtl, 8);
        EXPECT_NE(s.heading.first, -1);
        EXPECT_NE(s.picture.first, -1);
        EXPECT_NE(s.text.first, -1);
        EXPECT_NE(s.secondText.first, -1);
        // The user's clicks land where the list shows things: on the second
        // row's picture it toggles, on its text it selects.
        wxRect second;
        ASSERT_TRUE(list->GetItemRect(1, second));
        const int rowY = area.y + second.y + second.height / 2;
        wxUIActionSimulator sim;
        // Clicks at the middle of the picture run and then of the text run, in screen coordinates,
        // with the real mouse.
        for (int x : {(s.picture.first + s.picture.second) / 2, (s.text.first + s.text.second) / 2}) {
            wxMilliSleep(600);  // apart from the last click: no double click
            sim.MouseMove(area.x + x, rowY);
            guitest::Pump();
            sim.MouseClick();
            guitest::PaintNow(window->frame);
        }
        EXPECT_TRUE(list->IsChecked(1)) << "a click on the picture toggles";
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1) << "a click on the text selects";
        seen[language] = s;
        window.reset();
    }
    const Seen& ltr = seen["en"];
    const Seen& rtl = seen["he"];
    ASSERT_EQ(ltr.width, rtl.width);
    const int last = rtl.width - 1;
    // Each thing stands where the left-to-right one stands seen in a mirror
    // (the words themselves still read left to right).
    const auto mirrored = [last](std::pair<int, int> a, std::pair<int, int> b) {
        return std::abs(last - a.first - b.second) <= 2 && std::abs((a.second - a.first) - (b.second - b.first)) <= 2;
    };
    EXPECT_TRUE(mirrored(ltr.heading, rtl.heading)) << "the first column's heading at the right edge";
    EXPECT_TRUE(mirrored(ltr.picture, rtl.picture)) << "the row's picture at the right edge";
    EXPECT_TRUE(mirrored(ltr.text, rtl.text)) << "the row's text right-aligned beside its picture";
    EXPECT_TRUE(mirrored(ltr.secondText, rtl.secondText)) << "the second column to the left of the first";
    // Besides mirroring, the right-to-left order is checked directly: the heading is in the right
    // half, the second column's text lies left of the first column's text, and that text lies left
    // of the picture.
    EXPECT_GT(rtl.heading.first, rtl.width / 2);
    EXPECT_LT(rtl.secondText.second, rtl.text.first);
    EXPECT_LT(rtl.text.second, rtl.picture.first);
}

// A Hebrew list as a user sees it, headings and rows in the language's own
// letters beside model names.
TEST_F(ListControls, PictureOfAHebrewList) {
    guitest::UseLanguage("he");
    window = std::make_unique<guitest::ControlWindow>("Printers", wxSize(520, 380));
    guitest::WriteFile("C:\\Img\\on.bmp", BoxPicture(true, false));
    guitest::WriteFile("C:\\Img\\off.bmp", BoxPicture(false, false));
    // Turns UTF-8 bytes into the string type the box data takes, so the non-ASCII headings and
    // cells reach the list intact.
    const auto hebrew = [](const char* utf8) { return CStdString::FromWxString(wxString::FromUTF8(utf8)); };
    BoxData data;
    data.AddColumn({hebrew("\xd7\x93\xd7\x92\xd7\x9d \xd7\x9e\xd7\x93\xd7\xa4\xd7\xa1\xd7\xaa"), 200});  // printer model
    data.AddColumn({hebrew("\xd7\xa1\xd7\x95\xd7\x92 \xd7\x9e\xd7\xa0\xd7\x94\xd7\x9c \xd7\x94\xd7\xaa\xd7\xa7\xd7\x9f"), 110});  // driver type
    data.AddColumn({hebrew("\xd7\xa9\xd7\xa4\xd7\x94"), -1});  // language
    data.AddItemImage({"On", "C:\\Img\\on.bmp"});
    data.AddItemImage({"Off", "C:\\Img\\off.bmp"});
    data.AddItem(hebrew("Acme LaserPrint 5000|PCL 6|\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa"));
    data.AddItem(hebrew("Acme LaserPrint 5000|PostScript 3|\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa"));
    data.AddItem(hebrew("\xd7\x9e\xd7\x93\xd7\xa4\xd7\xa1\xd7\xaa \xd7\xa8\xd7\xa9\xd7\xaa|PCL 6|English"));
    ListBox* list = MakeList("Models", &data);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    // Rows 0 and 2 are checked so the saved picture shows both check states.
    list->SetChecked(0, true);
    list->SetChecked(2, true);
    guitest::PaintNow(window->frame);
    guitest::PaintNow(window->frame);
    const wxRect area(window->child->ClientToScreen(list->GetPosition()), list->GetSize());
    // Only saving the screenshot is checked; the picture is for people to look at.
    ASSERT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(area), "list_report_hebrew.png"));
    window.reset();
}

// Ends a popup menu's loop from inside it: the screen is taken while the
// menu shows, then keys choose its first entry.
class MenuWatcher : public wxTimer {
public:
    // Runs from the timer while the popup's loop is running: it takes the whole screen with the
    // menu showing, then sends Down and Return, which the test expects to choose the first entry
    // and close the menu.
    void Notify() override {
        shot = guitest::ScreenImage(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
        wxUIActionSimulator sim;
        sim.Char(WXK_DOWN);
        sim.Char(WXK_RETURN);
    }
    wxImage shot;
};

// A drop-down menu pops up at its template point counted from the reading
// side of its window: in a right-to-left language from the window's right
// end; the keys choose an entry either way.
TEST_F(ListControls, MenuPopsUpAtItsPointFromTheReadingSide) {
    for (const char* language : {"en", "he"}) {
        SCOPED_TRACE(language);
        guitest::UseLanguage(language);
        window = std::make_unique<guitest::ControlWindow>("Printers", wxSize(520, 380));
        BoxData data;
        // The "|" entry is expected to become a separator between the two real entries.
        for (const char* e : {"print|Print a test page", "|", "help|Help index"}) data.AddItem(e);
        auto* menu = dynamic_cast<DropdownMenu*>(Make(14, "Actions", &data));
        ASSERT_NE(menu, nullptr);
        const bool rtl = std::string(language) == "he";
        EXPECT_EQ(menu->GetLayoutDirection(), rtl ? wxLayout_RightToLeft : wxLayout_LeftToRight);
        window->frame->Raise();
        guitest::PaintNow(window->frame);
        // The point: the template's position inside the window, from its
        // reading side (through the parent, which runs left to right).
        const wxRect at(window->child->ClientToScreen(menu->GetPosition()), menu->GetSize());
        // Ten pixels in from the reading side and ten down. In right-to-left the count starts from
        // the right end: GetRight() + 1 - 10.
        const wxPoint point(rtl ? at.GetRight() + 1 - 10 : at.x + 10, at.y + 10);
        // The screen before the menu, compared below with the watcher's shot to find where the
        // menu appeared.
        const wxImage before = guitest::ScreenImage(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
        MenuWatcher watcher;
        // Fires once after 400 ms, inside the menu loop that ShowMenu enters.
        watcher.StartOnce(400);
        menu->ShowMenu();
        guitest::Pump();
        ASSERT_TRUE(watcher.shot.IsOk()) << "the menu's loop ran";
        EXPECT_EQ(GetControlValue(menu->GetId()), "print") << "the keys chose the first entry";
        // The menu: where the screen changed.
        int left = before.GetWidth(), right = -1, top = before.GetHeight(), bottom = -1;
        // The bounding box of every pixel that differs between the two screenshots is taken as the
        // menu.
        for (int y = 0; y < before.GetHeight(); ++y)
            for (int x = 0; x < before.GetWidth(); ++x)
                if (before.GetRed(x, y) != watcher.shot.GetRed(x, y) ||
                    before.GetGreen(x, y) != watcher.shot.GetGreen(x, y) ||
                    before.GetBlue(x, y) != watcher.shot.GetBlue(x, y))
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
        ASSERT_GE(right, 0) << "no menu seen";
        const wxRect shown(wxPoint(left, top), wxPoint(right, bottom));
        EXPECT_EQ(shown.y, point.y);
        // The menu may open to the right of the point or end just before it, so either its left
        // edge or its right edge + 1 must match.
        EXPECT_TRUE(shown.x == point.x || shown.GetRight() + 1 == point.x)
            << "a corner of the menu at " << point.x << ", not " << shown.x << "-" << shown.GetRight();
        EXPECT_TRUE(guitest::SaveArtifact(watcher.shot.GetSubImage(shown), std::string("dropdown_menu_") + language +
                                                                                ".png"));
        window.reset();
    }
}

// A list over the list library, made slow by its answers file.
class SlowList : public ListControls {
protected:
    void SetUp() override {
        ListControls::SetUp();
        // Copies the library's bytes to a test path and removes any old ".calls" log, so call
        // counts start from zero.
        const std::string bytes = testsupport::ReadFileBytes(LISTLIB_LIBRARY);
        ASSERT_FALSE(bytes.empty());
        guitest::WriteFile("C:\\Tools\\list.dll", bytes);
        host = guitest::HostPath("C:\\Tools\\list.dll");
        std::remove((host + ".calls").c_str());
        // The answers file sets "DelayMs 400", and the tests expect that to keep the list filling
        // long enough to be observed.
        guitest::WriteFile("C:\\Tools\\list.dll.answers", "DelayMs 400\n");
        // The source names the library's function "ListEntries" and passes it "one|two"; the tests
        // expect three rows back.
        data = std::make_unique<DllBoxData>(PathObject("C:\\Tools\\list.dll"), "ListEntries", "one|two");
        data->AddColumn({"Printer", 200});
    }
    // Counts how often "ListEntries" appears in the library's ".calls" log, which the tests treat
    // as the number of fills.
    int Fills() const {
        const std::string calls = testsupport::ReadFileBytes(host + ".calls");
        int n = 0;
        for (size_t at = calls.find("ListEntries"); at != std::string::npos; at = calls.find("ListEntries", at + 1))
            ++n;
        return n;
    }
    std::string host;
    std::unique_ptr<DllBoxData> data;
};

TEST_F(SlowList, FilledOnTheWaitThreadThenDataFinished) {
    guitest::LogCapture log;
    ListBox* list = MakeList("Custom", data.get());
    ASSERT_NE(list, nullptr);
    // Filling has already started when the factory returns, so the list shows only the one
    // "Searching..." heading and no rows yet.
    EXPECT_TRUE(list->IsFilling());
    // The base class's column count is read directly, bypassing anything ListBox itself does.
    ASSERT_EQ(list->wxListCtrl::GetColumnCount(), 1);
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(0, heading);
    EXPECT_EQ(heading.GetText(), "Searching...");
    EXPECT_EQ(list->GetItemCount(), 0);

    // While the source fills, refills wait and script changes are refused.
    list->Fill(false, false);
    AddControlValue("Custom", "Added", false);
    EXPECT_TRUE(log.Contains("BoxData::AddItem: the list is being filled; the change is refused")) << log.Text();

    ASSERT_TRUE(WaitFor("Printers.Custom.DataFinished"));
    guitest::Pump();
    EXPECT_FALSE(list->IsFilling());
    EXPECT_EQ(script.Count("Printers.Custom.DataFinished"), 1);
    // Exactly one call, although Fill was asked for again while filling.
    EXPECT_EQ(Fills(), 1);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(Row(list, 0), std::vector<std::string>{"Entry one"});
    EXPECT_EQ(Row(list, 2), std::vector<std::string>{"resolved word"});
    EXPECT_EQ(GetControlValue(list->GetId()), "Entry one");

    // Afterwards the script's changes reach the source again.
    EXPECT_FALSE(data->IsFilling());
    // Now the add reaches the source and starts a new fill, seen as a second DataFinished and a
    // second call.
    AddControlValue("Custom", "Added", false);
    ASSERT_TRUE(WaitFor("Printers.Custom.DataFinished", 2));
    EXPECT_EQ(Fills(), 2);
}

TEST_F(SlowList, AWaitThreadWithoutControlOnlyFills) {
    // With no control, the thread only fills the source: the items arrive, the filling state ends,
    // and no DataFinished section runs.
    BoxDataWaitThread thread(data.get(), nullptr);
    ASSERT_EQ(thread.Run(), wxTHREAD_NO_ERROR);
    thread.Wait();
    EXPECT_EQ(data->GetItems().size(), 3u);
    EXPECT_FALSE(data->IsFilling());
    guitest::Pump();
    for (const std::string& section : script.Sections())
        EXPECT_EQ(section.find("DataFinished"), std::string::npos) << section;
}

TEST_F(ListControls, DataOfAnotherClassCountsAsNone) {
    // Plain ControlData is not box data, so the list treats it as having no source at all.
    ControlData plain;
    plain.SetValue("Row");
    ListBox* list = MakeList("Plain", &plain);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetBoxData(), nullptr);
    EXPECT_EQ(list->GetItemCount(), 0);
    // Even a forced fill adds nothing to the base list.
    list->Fill(true, true);
    EXPECT_EQ(list->wxListCtrl::GetItemCount(), 0);
}

TEST_F(SlowList, DestroyedWhileFilling) {
    ListBox* list = MakeList("Custom", data.get());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsFilling());
    delete list;  // waits for the fill; what it handed over goes with it
    // Pumps for about 200 ms so that any late finish event would have run before the check.
    for (int i = 0; i < 20; ++i) {
        guitest::Pump();
        wxMilliSleep(10);
    }
    // No DataFinished reaches the script, yet the source still finished with its three items.
    EXPECT_EQ(script.Count("Printers.Custom.DataFinished"), 0);
    EXPECT_FALSE(data->IsFilling());
    EXPECT_EQ(data->GetItems().size(), 3u);
}

TEST_F(ListControls, PictureOfAPrinterList) {
    guitest::WriteFile("C:\\pkg\\Drivers.ini",
                       "[Manufacturer]\r\nM1=Acme\r\n"
                       "[Acme]\r\nP1=Acme LaserPrint 5000\r\nP2=Acme LaserPrint 5000 MFP\r\nP3=Acme ColorJet 20\r\n"
                       "[Acme LaserPrint 5000]\r\nStreams=PCL,PS\r\nDefaultDriver=PCL\r\n"
                       "PCLName=Acme LaserPrint 5000 PCL 6\r\nPCLInf.2K=A.INF\r\nPCLDisplay.2K=PCL 6\r\n"
                       "PSName=Acme LaserPrint 5000 PS\r\nPSInf.2K=A.INF\r\nPSDisplay.2K=PostScript 3\r\n"
                       "[Acme LaserPrint 5000 MFP]\r\nStreams=PCL\r\nDefaultDriver=PCL\r\n"
                       "PCLName=Acme LaserPrint 5000 MFP PCL 6\r\nPCLInf.2K=A.INF\r\nPCLDisplay.2K=PCL 6\r\n"
                       "[Acme ColorJet 20]\r\nStreams=GDI\r\nDefaultDriver=GDI\r\n"
                       "GDIName=Acme ColorJet 20\r\nGDIInf.2K=C.INF\r\nGDIDisplay.2K=Host based\r\n");
    // The catalogue is cleared before loading so entries from other tests cannot add rows.
    DriversIni::GetCatalogue().Clear();
    ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\Drivers.ini"));
    guitest::WriteFile("C:\\Img\\on.bmp", BoxPicture(true, false));
    guitest::WriteFile("C:\\Img\\off.bmp", BoxPicture(false, false));
    // The rows come from the catalogue: the first model lists two streams and the others one each,
    // so 2 + 1 + 1 gives 4 rows.
    PrinterBoxData data(false);
    data.AddColumn({"Printer model", 200});
    data.AddColumn({"Driver type", 110});
    data.AddColumn({"Stream", -1});
    data.AddItemImage({"On", "C:\\Img\\on.bmp"});
    data.AddItemImage({"Off", "C:\\Img\\off.bmp"});
    ListBox* list = MakeList("PrinterList", &data);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 4);
    // Row 1 is the first model's second stream, shown with that stream's display name and its
    // stream key.
    EXPECT_EQ(Row(list, 1), (std::vector<std::string>{"Acme LaserPrint 5000", "PostScript 3", "PS"}));
    list->SetChecked(0, true);
    list->SetChecked(2, true);
    guitest::PaintNow(window->frame);
    const wxImage image = guitest::ScreenImage(list->GetScreenRect());
    ASSERT_TRUE(guitest::SaveArtifact(image, "printer_list.png"));
    // Clears the catalogue and its file name so later tests start without printers.
    DriversIni::GetCatalogue().Clear();
    DriversIni::GetCatalogue().SetFileName("");
}

TEST_F(ListControls, ComboBoxShowsTheDisplayPartSorted) {
    BoxData data;
    // The combo shows only the first field and sorts by it; "Middle" has no second field.
    data.AddItem("Zeta|z-value");
    data.AddItem("Alpha|a-value");
    data.AddItem("Middle");
    auto* combo = dynamic_cast<ComboBox*>(Make(4, "Kinds", &data));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(IsKindOfClass(combo, "ComboBox"));
    EXPECT_EQ(combo->GetName(), "ComboBox");
    ASSERT_EQ(combo->GetCount(), 3u);
    EXPECT_EQ(combo->GetString(0), "Alpha");
    EXPECT_EQ(combo->GetSelection(), 0);
    EXPECT_EQ(GetControlValue(combo->GetId()), "Alpha");
    // GetEntryValue takes a sorted position and returns the whole entry, both fields.
    EXPECT_EQ(combo->GetEntryValue(0), "Alpha|a-value");
    EXPECT_EQ(combo->GetEntryValue(2), "Zeta|z-value");

    AddControlValue("Kinds", "Beta|b", false);
    EXPECT_EQ(GetControlItemCount("Kinds"), 4);
    // A value matching no entry leaves no selection, but the control still reports that value.
    SetControlValue("Kinds", "Nothing");
    EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(GetControlValue(combo->GetId()), "Nothing");
    ClearControlItems("Kinds");
    EXPECT_EQ(combo->GetCount(), 0u);
    EXPECT_TRUE(data.GetItems().empty());

    BoxData empty;
    auto* none = dynamic_cast<ComboBox*>(Make(4, "Empty", &empty));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(GetControlValue(none->GetId()), "");
    // Plain ControlData gives a combo with no box data and no entries.
    ControlData wrong;
    auto* plain = dynamic_cast<ComboBox*>(Make(4, "Wrong", &wrong));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetBoxData(), nullptr);
    EXPECT_EQ(plain->GetCount(), 0u);
}

TEST_F(ListControls, MenuEntriesSeparatorsAndTheirClick) {
    BoxData data;
    // Both "|" and "" become separators. Menu ids count only the other entries, from kFirstMenuId:
    // print +0, help +1, bare +2, last +3.
    for (const char* e : {"print|Print a test page", "|", "", "help|\"Help | index\"", "bare", "last|Last"})
        data.AddItem(e);
    auto* menu = dynamic_cast<DropdownMenu*>(Make(14, "Actions", &data));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(IsKindOfClass(menu, "DropdownMenu"));
    // The menu control starts disabled, as the check expects.
    EXPECT_FALSE(menu->IsEnabled());
    wxMenu* popup = menu->GetMenu();
    ASSERT_EQ(popup->GetMenuItemCount(), 6u);
    EXPECT_TRUE(popup->FindItemByPosition(1)->IsSeparator());
    EXPECT_TRUE(popup->FindItemByPosition(2)->IsSeparator());
    EXPECT_EQ(popup->FindItemByPosition(0)->GetId(), DropdownMenu::kFirstMenuId);
    EXPECT_EQ(popup->FindItemByPosition(3)->GetId(), DropdownMenu::kFirstMenuId + 1);
    // The quoted label keeps its "|" and loses its quotes.
    EXPECT_EQ(popup->FindItemByPosition(3)->GetItemLabelText(), "Help | index");
    // "bare" has no label part, so its label is blank apart from spaces.
    EXPECT_EQ(popup->FindItemByPosition(4)->GetItemLabelText().Trim(), "");

    // Id kFirstMenuId + 3 is the fourth real entry, "last", although it sits at position 5 of the
    // menu.
    wxCommandEvent choose(wxEVT_MENU, DropdownMenu::kFirstMenuId + 3);
    popup->ProcessEvent(choose);
    guitest::Pump();
    // The control's value becomes the chosen entry's first field, and the click section runs once.
    EXPECT_EQ(GetControlValue(menu->GetId()), "last");
    EXPECT_EQ(script.Count("Printers.Actions.MenuClick"), 1);
}

}  // namespace
