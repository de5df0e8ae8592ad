// Saves a picture of a program's window as PNG: the top-level window of the X
// display whose title contains the text. For showing the programs' windows
// where nobody looks at the display (scripts/demo).
//   snapwindow TITLE-TEXT OUT.png [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <wx/image.h>
#include <wx/init.h>

#include "ScreenCapture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::string TitleOf(Display* display, Window window) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

Window Find(Display* display, Window parent, const std::string& text) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            TitleOf(display, children[i]).find(text) != std::string::npos)
            found = children[i];
        if (!found) found = Find(display, children[i], text);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: snapwindow TITLE-TEXT OUT.png [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "snapwindow: no display\n");
        return 1;
    }
    Window window = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!(window = Find(display, DefaultRootWindow(display), argv[1])) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!window) {
        std::fprintf(stderr, "snapwindow: no window titled \"%s\"\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    // Let it paint.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XCloseDisplay(display);
    wxInitializer toolkit;
    wxImage::AddHandler(new wxPNGHandler);
    const wxImage image = testsupport::CaptureScreen(wxRect(0, 0, attributes.width, attributes.height), window);
    if (!image.IsOk()) return 1;
    return image.SaveFile(wxString::FromUTF8(argv[2]), wxBITMAP_TYPE_PNG) ? 0 : 1;
}
