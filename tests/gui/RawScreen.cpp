// Kept apart from JUCE's headers, whose names clash with Xlib's macros.
#include "RawScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qm::tonquil::test
{

namespace
{
    // Opens its own connection to the default display for the length of one call and closes it at
    // scope end; `display` stays null when no display can be opened, and both callers then return
    // their empty results.
    struct Connection
    {
        Connection() : display (XOpenDisplay (nullptr)) {}
        ~Connection() { if (display != nullptr) XCloseDisplay (display); }
        Display* display;
    };

    // Only the 8-bit channels of a 24- or 32-bit true-colour screen, as a test server has.
    std::uint32_t channel (unsigned long pixel, unsigned long mask)
    {
        // Finds the mask's lowest set bit; with mask 0xff0000 and pixel 0x123456 the shift ends at
        // 16, giving 0x12. A zero mask leaves the shift at 0 and yields 0.
        int shift = 0;

        while (mask != 0 && ((mask >> shift) & 1) == 0)
            ++shift;

        return (std::uint32_t) (((pixel & mask) >> shift) & 0xff);
    }
} // namespace

void RawScreen::getSize (int& width, int& height)
{
    Connection connection;
    // Zeroed first so both outputs are defined when no display opens.
    width = height = 0;

    if (connection.display != nullptr)
    {
        width = DisplayWidth (connection.display, DefaultScreen (connection.display));
        height = DisplayHeight (connection.display, DefaultScreen (connection.display));
    }
}

std::vector<std::uint32_t> RawScreen::read (int x, int y, int width, int height)
{
    Connection connection;
    std::vector<std::uint32_t> pixels;

    if (connection.display == nullptr)
        return pixels;

    auto* image = XGetImage (connection.display, DefaultRootWindow (connection.display), x, y,
                             (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    // A failed read gives a null image, and the vector is returned empty rather than partly
    // filled.
    if (image == nullptr)
        return pixels;

    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel (image, column, row);
            // Each pixel is rebuilt as 0xffRRGGBB with alpha forced opaque, in row-major order
            // from the top-left corner.
            pixels.push_back (0xff000000u | (channel (pixel, image->red_mask) << 16)
                                          | (channel (pixel, image->green_mask) << 8)
                                          | channel (pixel, image->blue_mask));
        }
    }

    // The image is freed here, before the connection closes at scope end.
    XDestroyImage (image);
    return pixels;
}

} // namespace qm::tonquil::test
