// Kept apart: the X headers define names (Status, Bool ...) that the stand-in
// layer's headers use.
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

wxImage CaptureScreen(const wxRect& area, unsigned long window) {
    wxImage image(area.width, area.height);
    Display* display = XOpenDisplay(nullptr);
    // Without a display the image is still returned at the requested size, but with none of its
    // pixels read.
    if (!display) return image;
    // A window id of 0 means the root window, so the area is then in screen coordinates.
    XImage* shot = XGetImage(display, window ? window : DefaultRootWindow(display), area.x, area.y,
                             static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes,
                             ZPixmap);
    if (shot) {
        // Scales one colour field of a pixel to 0..255 by shifting the mask down to its lowest set
        // bit and dividing by the mask. For the 5-bit red mask 0xF800 and a field of 31, 31 * 255
        // / 31 gives 255.
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) mask >>= 1, ++shift;
            // A zero mask divides by 1, so it yields 0 instead of dividing by zero.
            return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
        };
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, channel(pixel, shot->red_mask), channel(pixel, shot->green_mask),
                             channel(pixel, shot->blue_mask));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

}  // namespace testsupport
