// Kept apart from JUCE's headers, whose names clash with Xlib's macros.
#include "RealPointer.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace qm::tonquil::test
{

// Fails the build if the header's constant for callers without Xlib ever differs from Xlib's own
// Escape keysym.
static_assert (RealPointer::escapeKey == XK_Escape);

// Keeps the Display pointer out of the header, so callers need not include Xlib.
struct RealPointer::Connection
{
    Display* display = nullptr;
};

RealPointer::RealPointer() : connection (std::make_unique<Connection>())
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    connection->display = XOpenDisplay (nullptr);

    // Without the XTest extension the connection is closed and nulled, so `isAvailable` reports
    // false and every other method does nothing.
    if (connection->display != nullptr && ! XTestQueryExtension (connection->display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (connection->display);
        connection->display = nullptr;
    }
}

RealPointer::~RealPointer()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool RealPointer::isAvailable() const
{
    return connection->display != nullptr;
}

void RealPointer::moveTo (int screenX, int screenY)
{
    if (auto* display = connection->display)
    {
        // Screen -1 moves the pointer on whichever screen it is currently on.
        XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
        // Each fake event is followed by a sync that waits until the server has handled it, so
        // callers can check the result right after the call returns.
        XSync (display, False);
    }
}

void RealPointer::pressLeft()
{
    if (auto* display = connection->display)
    {
        // Button 1 is the left button.
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
    }
}

void RealPointer::releaseLeft()
{
    if (auto* display = connection->display)
    {
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }
}

bool RealPointer::grabPointer()
{
    auto* display = connection->display;

    if (display == nullptr)
        return false;

    // The grab is on the root window with owner events off and both modes asynchronous; it is
    // checked against GrabSuccess after the sync.
    const auto result = XGrabPointer (display, DefaultRootWindow (display), False, ButtonPressMask | ButtonReleaseMask,
                                      GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XSync (display, False);
    return result == GrabSuccess;
}

void RealPointer::ungrabPointer()
{
    if (auto* display = connection->display)
    {
        XUngrabPointer (display, CurrentTime);
        XSync (display, False);
    }
}

void RealPointer::pressKey (unsigned long keysym)
{
    if (auto* display = connection->display)
    {
        // The keysym is mapped to a keycode through this display's keyboard mapping before the
        // fake press is sent.
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) keysym), True, CurrentTime);
        XSync (display, False);
    }
}

void RealPointer::releaseKey (unsigned long keysym)
{
    if (auto* display = connection->display)
    {
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) keysym), False, CurrentTime);
        XSync (display, False);
    }
}

void RealPointer::wake (unsigned long window)
{
    if (auto* display = connection->display)
    {
        // The atom is created if it does not exist yet; replacing a one-byte property on `window`
        // is the change that produces the wake-up event.
        const auto atom = XInternAtom (display, "TONQUIL_TEST_WAKE", False);
        const unsigned char value = 1;
        XChangeProperty (display, (Window) window, atom, XA_STRING, 8, PropModeReplace, &value, 1);
        XSync (display, False);
    }
}

} // namespace qm::tonquil::test

