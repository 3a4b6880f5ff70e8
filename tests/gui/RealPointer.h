#pragma once

#include <memory>

namespace qm::tonquil::test
{

/** The X server's own pointer, moved and pressed through the XTest extension: the window system then sends
    the events to whichever window lies under it, as for a user's hand (drags between windows included). */
class RealPointer
{
public:
    RealPointer();
    ~RealPointer();

    /** False when the display or the extension is missing. */
    bool isAvailable() const;

    void moveTo (int screenX, int screenY);
    void pressLeft();
    void releaseLeft();

    /** Holds the pointer on this connection, as another program would (a menu, another colour picker):
        false when the server refuses. Held until `ungrabPointer` or this object's end. */
    bool grabPointer();
    void ungrabPointer();

    /** Presses or releases the key of an X keysym on the server's keyboard, whichever window has the focus. */
    void pressKey (unsigned long keysym);
    void releaseKey (unsigned long keysym);

    /** XK_Escape, for callers that do not include Xlib's headers. */
    static constexpr unsigned long escapeKey = 0xff1b;

    /** Sends `window` a harmless event (a property change). JUCE reads X events only when its connection
        has new data: events that one of its round trips has already pulled into Xlib's queue wait there until
        the next event arrives, and during a drag the pointer's events all go to the other program. */
    void wake (unsigned long window);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace qm::tonquil::test
