#include "AviWindow.h"

#include <vector>

#include <wx/dcclient.h>
#include <wx/image.h>

#include "AviFile.h"
#include "ControlData.h"
#include "win32.h"

namespace {

// Larger files are not animations of a template.
const DWORD kMaxAviBytes = 64u * 1024u * 1024u;

std::vector<uint8_t> ReadFileBytes(const CStdString& path) {
    std::vector<uint8_t> bytes;
    if (path.empty()) return bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    const DWORD size = GetFileSize(file, nullptr);
    if (size != INVALID_FILE_SIZE && size > 0 && size <= kMaxAviBytes) {
        bytes.resize(size);
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size) bytes.clear();
    }
    CloseHandle(file);
    return bytes;
}

}  // namespace

AviWindow::AviWindow(wxWindow* parent, ControlData* data, const wxPoint& position, int width, int height,
                     long style)
    : wxWindow(parent, wxID_ANY, position, wxSize(width, height), style, "panel"), m_timer(this) {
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
    if (!m_player) {
        m_player = std::make_unique<AviFile>();
        m_player->Load(ReadFileBytes(m_file));
    }
    m_frame = 0;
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
    const wxImage image(m_player->GetWidth(), m_player->GetHeight(), copy);
    dc.DrawBitmap(wxBitmap(image), 0, 0, false);
}
