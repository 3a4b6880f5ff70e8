#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

namespace qm::tonquil
{

/** What the colour pipette needs of the window system: the global pointer and Escape state, whichever window
    has the focus, and the screen's pixels. Positions and areas are in the screen's physical pixels.
    Message thread only. */
class ScreenAccess
{
public:
    virtual ~ScreenAccess() = default;

    struct PointerState
    {
        juce::Point<int> position;
        bool leftButtonDown = false;
    };

    /** Empty when the pointer cannot be read (no display, or the pointer is on another X screen). */
    virtual std::optional<PointerState> getPointerState() = 0;

    virtual bool isEscapeDown() = 0;

    /** The pixel's colour as opaque ARGB (0xffRRGGBB), or failedPixel when it cannot be read. */
    virtual juce::uint32 readScreenPixel (int x, int y) = 0;

    /** Copies the screen's pixels of `area` into `destination` (an image of the area's size), opaque; the
        cells that lie outside the screen become black. False, with `destination` unchanged, when the screen
        cannot be read. */
    virtual bool readScreenBlock (juce::Rectangle<int> area, juce::Image& destination) = 0;

    /** Holds the pointer for this object alone, with a crosshair cursor, as colour pickers do: until
        `releasePointer` (or this object's end), no window sees the pointer's buttons, and every left press is
        kept for `takeLeftPresses`, however short. False, holding nothing, when the window system refuses
        (another program holds the pointer). */
    virtual bool holdPointer() = 0;

    /** Lets the pointer go; harmless when it is not held. */
    virtual void releasePointer() = 0;

    /** The positions of the left-button presses made while the pointer was held, oldest first, each given
        once. */
    virtual std::vector<juce::Point<int>> takeLeftPresses() = 0;

    /** A pixel that cannot be read reads as opaque white. */
    static constexpr juce::uint32 failedPixel = 0xffffffff;

    /** The window system's own implementation; on Linux, X11 through JUCE's connection to the display. */
    static std::unique_ptr<ScreenAccess> createForThisSystem();
};

} // namespace qm::tonquil
