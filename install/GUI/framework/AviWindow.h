// A window of the template that plays an AVI animation over and over while
// it is shown, from its first frame each time it is shown again. The player
// is the framework's own for the files the system's animation control plays
// (uncompressed and RLE8 frames); a file it cannot open leaves the window
// empty, without a message.
#pragma once
#include <memory>

#include <wx/timer.h>
#include <wx/window.h>

#include "CStdString.h"

class AviFile;
class ControlData;

class AviWindow : public wxWindow {
public:
    AviWindow(wxWindow* parent, ControlData* data, const wxPoint& position, int width, int height, long style);
    ~AviWindow() override;

    bool Show(bool show = true) override;

    // The player, made at the first playback; null before.
    const AviFile* GetPlayer() const { return m_player.get(); }
    CStdString GetFile() const { return m_file; }
    size_t GetFrame() const { return m_frame; }
    bool IsPlaying() const { return m_timer.IsRunning(); }

private:
    void Play();
    void Stop();
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);

    std::unique_ptr<AviFile> m_player;
    CStdString m_file;
    wxTimer m_timer;
    size_t m_frame = 0;
};
