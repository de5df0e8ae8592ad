/*
 * Shows an AVI animation in a plain window. The file name and colours come from AviData. Play
 * loads the file once, draws frame 0 and starts a timer when there are several frames. Each tick
 * steps m_frame round the frames and repaints. Show starts or stops playback, and OnPaint draws
 * the current picture at the top left over the background.
 */
#include "AviWindow.h"

#include <vector>

#include <wx/dcclient.h>
#include <wx/image.h>

#include "AviFile.h"
#include "ControlData.h"
#include "WindowsImage.h"

namespace {

// Larger files are not animations of a template.
const size_t kMaxAviBytes = 64u * 1024u * 1024u;

}  // namespace

AviWindow::AviWindow(wxWindow* parent, ControlData* data, const wxPoint& position, int width, int height,
                     long style)
    : wxWindow(parent, wxID_ANY, position, wxSize(width, height), style, "panel"), m_timer(this) {
    // With other kinds of data, the file name stays empty and the window keeps its default
    // colours.
    if (auto* avi = dynamic_cast<AviData*>(data)) {
        m_file = avi->GetFile();
        SetForegroundColour(avi->textColour);
        SetBackgroundColour(avi->backgroundColour);
    }
    Bind(wxEVT_TIMER, &AviWindow::OnTimer, this);
    Bind(wxEVT_PAINT, &AviWindow::OnPaint, this);
    Play();
}

AviWindow::~AviWindow() { Stop(); }

void AviWindow::Play() {
    // The player is kept across Show calls, so the file is read only once and a failed Load is not
    // retried.
    if (!m_player) {
        m_player = std::make_unique<AviFile>();
        std::vector<unsigned char> bytes;
        ReadWindowsFile(m_file, kMaxAviBytes, bytes);
        m_player->Load(bytes);
    }
    m_frame = 0;
    // An unreadable file stops here: the timer stays off, and painting shows only the background.
    if (!m_player->IsOk()) return;
    m_player->DecodeFrame(0);
    Refresh(false);
    // The animation loops: the timer runs until the window is hidden.
    if (m_player->GetFrameCount() > 1) m_timer.Start(m_player->GetFrameMilliseconds());
}

void AviWindow::Stop() { m_timer.Stop(); }

bool AviWindow::Show(bool show) {
    const bool changed = wxWindow::Show(show);
    if (show) Play();
    else Stop();
    return changed;
}

void AviWindow::OnTimer(wxTimerEvent&) {
    if (!m_player || !m_player->IsOk()) return;
    // Wraps round: with 4 frames, frame 3 is followed by 0, which makes DecodeFrame replay from
    // the start.
    m_frame = (m_frame + 1) % m_player->GetFrameCount();
    m_player->DecodeFrame(m_frame);
    Refresh(false);
}

void AviWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!m_player || !m_player->IsOk()) return;
    // The picture is copied, as the image takes its data over.
    const std::vector<uint8_t>& rgb = m_player->GetPicture();
    unsigned char* copy = static_cast<unsigned char*>(malloc(rgb.size()));
    if (!copy) return;
    std::copy(rgb.begin(), rgb.end(), copy);
    // wxImage built from a data pointer takes it over and releases it with free, which is why
    // malloc is used.
    const wxImage image(m_player->GetWidth(), m_player->GetHeight(), copy);
    dc.DrawBitmap(wxBitmap(image), 0, 0, false);
}
