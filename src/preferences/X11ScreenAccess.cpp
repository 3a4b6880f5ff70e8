// This one file reaches JUCE's own X11 layer: its connection to the display and the Xlib functions it has
// loaded (and, while the pointer is held, a second connection to the same display for the grab's events).
// The X headers come last, after JUCE's declarations, because their macros clash with JUCE's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenAccess.h"

namespace qm::tonquil
{
namespace
{
    /** The 8-bit value of the channel that `mask` selects in a pixel value. */
    juce::uint32 channelOf (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;

        int shift = 0;

        while (((mask >> shift) & 1) == 0)
            ++shift;

        const auto maximum = mask >> shift;
        const auto value = (pixel & mask) >> shift;
        return (juce::uint32) ((value * 255 + maximum / 2) / maximum);
    }

    juce::uint32 argbAt (XImage& image, int x, int y)
    {
        const auto pixel = XGetPixel (&image, x, y);
        return 0xff000000u
             | (channelOf (pixel, image.red_mask) << 16)
             | (channelOf (pixel, image.green_mask) << 8)
             | channelOf (pixel, image.blue_mask);
    }

    class X11ScreenAccess final : public ScreenAccess
    {
    public:
        X11ScreenAccess() = default;
        ~X11ScreenAccess() override { releasePointer(); }

        bool holdPointer() override
        {
            if (grabConnection != nullptr)
                return true;

            auto* display = getDisplay();

            if (display == nullptr)
                return false;

            auto* x11 = juce::X11Symbols::getInstance();

            // A connection of its own to the same display: the held pointer's events are reported to it
            // alone, so JUCE's event loop, which reads its own connection, never sees them, and they wait in
            // this one's queue, short presses included, until the next poll.
            juce::String displayName;
            {
                juce::XWindowSystemUtilities::ScopedXLock xLock;
                displayName = DisplayString (display);
            }

            auto* connection = x11->xOpenDisplay (displayName.toRawUTF8());

            if (connection == nullptr)
                return false;

            const auto cursor = x11->xCreateFontCursor (connection, XC_crosshair);

            // On the root window and with owner_events off: every press goes to this connection, wherever
            // the pointer is, the plug-in's own windows included.
            const auto result = x11->xGrabPointer (connection, x11->xDefaultRootWindow (connection), False,
                                                   ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                                   GrabModeAsync, None, cursor, CurrentTime);

            if (result != GrabSuccess)
            {
                x11->xFreeCursor (connection, cursor);
                x11->xCloseDisplay (connection);
                return false;
            }

            grabConnection = connection;
            grabCursor = cursor;
            return true;
        }

        void releasePointer() override
        {
            if (grabConnection == nullptr)
                return;

            auto* x11 = juce::X11Symbols::getInstance();
            x11->xUngrabPointer (grabConnection, CurrentTime);
            x11->xFreeCursor (grabConnection, grabCursor);
            // Closing sends the requests above before it returns.
            x11->xCloseDisplay (grabConnection);
            grabConnection = nullptr;
            grabCursor = 0;
        }

        std::vector<juce::Point<int>> takeLeftPresses() override
        {
            std::vector<juce::Point<int>> presses;

            if (grabConnection == nullptr)
                return presses;

            auto* x11 = juce::X11Symbols::getInstance();

            while (x11->xPending (grabConnection) > 0)
            {
                XEvent event {};
                x11->xNextEvent (grabConnection, &event);

                if (event.type == ButtonPress && event.xbutton.button == Button1)
                    presses.push_back ({ event.xbutton.x_root, event.xbutton.y_root });
            }

            return presses;
        }

        std::optional<PointerState> getPointerState() override
        {
            auto* display = getDisplay();

            if (display == nullptr)
                return {};

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            ::Window root = 0, child = 0;
            int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
            unsigned int mask = 0;

            if (juce::X11Symbols::getInstance()->xQueryPointer (display, getRoot (display), &root, &child,
                                                                &rootX, &rootY, &windowX, &windowY, &mask) == False)
                return {};

            return PointerState { { rootX, rootY }, (mask & Button1Mask) != 0 };
        }

        bool isEscapeDown() override
        {
            auto* display = getDisplay();

            if (display == nullptr)
                return false;

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            const auto keycode = (int) juce::X11Symbols::getInstance()->xKeysymToKeycode (display, XK_Escape);

            if (keycode <= 0)
                return false;

            // The keyboard of the whole display, whichever window has the focus.
            char keys[32] = {};
            XQueryKeymap (display, keys);
            return (keys[keycode >> 3] & (1 << (keycode & 7))) != 0;
        }

        juce::uint32 readScreenPixel (int x, int y) override
        {
            // A pixel off the screen cannot be read: it is not a black one.
            if (! getScreenBounds().contains (x, y))
                return failedPixel;

            juce::Image pixel (juce::Image::RGB, 1, 1, false);

            if (! readScreenBlock ({ x, y, 1, 1 }, pixel))
                return failedPixel;

            return pixel.getPixelAt (0, 0).getARGB();
        }

        bool readScreenBlock (juce::Rectangle<int> area, juce::Image& destination) override
        {
            jassert (destination.getBounds() == area.withZeroOrigin());
            auto* display = getDisplay();

            if (display == nullptr || area.isEmpty())
                return false;

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            auto* x11 = juce::X11Symbols::getInstance();

            // XGetImage fails (with an X error) for a rectangle that reaches past the root window.
            const auto screen = getScreenBounds();
            const auto readable = area.getIntersection (screen);
            XImage* image = nullptr;

            if (! readable.isEmpty())
            {
                image = x11->xGetImage (display, getRoot (display), readable.getX(), readable.getY(),
                                        (unsigned int) readable.getWidth(), (unsigned int) readable.getHeight(),
                                        AllPlanes, ZPixmap);

                if (image == nullptr)
                    return false;
            }
            else if (screen.isEmpty())
            {
                return false;
            }

            destination.clear (destination.getBounds(), juce::Colours::black);

            if (image != nullptr)
            {
                juce::Image::BitmapData pixels (destination, juce::Image::BitmapData::writeOnly);
                const auto offset = readable.getPosition() - area.getPosition();

                for (int y = 0; y < readable.getHeight(); ++y)
                    for (int x = 0; x < readable.getWidth(); ++x)
                        pixels.setPixelColour (offset.x + x, offset.y + y, juce::Colour (argbAt (*image, x, y)));

                x11->xDestroyImage (image);
            }

            return true;
        }

    private:
        // The connection that holds the pointer, and the cursor shown meanwhile; empty when not held.
        ::Display* grabConnection = nullptr;
        ::Cursor grabCursor = 0;

        static ::Display* getDisplay()
        {
            // Read each time: JUCE closes its connection at shutdown.
            if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
                return windowSystem->getDisplay();

            return nullptr;
        }

        static ::Window getRoot (::Display* display)
        {
            auto* x11 = juce::X11Symbols::getInstance();
            return x11->xRootWindow (display, x11->xDefaultScreen (display));
        }

        /** The root window's area; empty when it cannot be read. Asked each time, as screens come and go. */
        static juce::Rectangle<int> getScreenBounds()
        {
            auto* display = getDisplay();

            if (display == nullptr)
                return {};

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            ::Window root = 0;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;

            if (juce::X11Symbols::getInstance()->xGetGeometry (display, getRoot (display), &root, &x, &y,
                                                               &width, &height, &border, &depth) == 0)
                return {};

            return { 0, 0, (int) width, (int) height };
        }

        JUCE_DECLARE_NON_COPYABLE (X11ScreenAccess)
    };
} // namespace

std::unique_ptr<ScreenAccess> ScreenAccess::createForThisSystem()
{
    return std::make_unique<X11ScreenAccess>();
}

} // namespace qm::tonquil
