#pragma once

#include "ScreenAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The colour pipette's magnifier: a small window beside the cursor that shows the 15 x 15 screen pixels around
    it enlarged, the pixel under the cursor framed, and that pixel's colour as a swatch and as "#RRGGBB".
    Outside the lens and the label it is transparent where the window system composites windows. */
class WinMagnifierOverlay : public juce::Component
{
public:
    static constexpr int overlayWidth = 141;
    static constexpr int overlayHeight = 174;
    static constexpr int grabSize = 15;

    /** Reads the screen through `screen`, which must outlive it. */
    explicit WinMagnifierOverlay (qm::tonquil::ScreenAccess& screen);
    ~WinMagnifierOverlay() override;

    /** A temporary, always-on-top window with a drop shadow at the current position, visible. */
    void showOnDesktop();

    /** Refreshes the magnifier for the cursor at (x, y), in the screen's physical pixels. */
    void updateAt (int x, int y);

    /** Copies the 15 x 15 screen block centred on the physical pixel (x, y); cells off the screen are black,
        and so is the whole block when the screen cannot be read. */
    void grabScreen (int x, int y);

    /** Moves beside the cursor at (x, y), in JUCE's logical screen coordinates, within the display that
        holds it. */
    void followCursor (int x, int y);

    void paint (juce::Graphics& g) override;

    const juce::Image& getScreenGrab() const noexcept { return screenGrab; }
    juce::Colour getCurrentColour() const noexcept { return currentColour; }

    /** "#" and the colour's red, green and blue as six upper-case hexadecimal digits. */
    static juce::String formatColourText (juce::Colour colour);

    /** The index of the first display whose area contains `cursor`; when none does, the one whose centre is
        nearest (whole pixels; the earlier one on a tie); -1 without displays. */
    static int findDisplayIndex (juce::Point<int> cursor, const juce::Array<juce::Rectangle<int>>& totalAreas);

    /** The top-left corner 18 px right of and below the cursor, flipped to the left or above when the window
        would cross the user area's right or bottom edge, and kept inside its left and top edges. */
    static juce::Point<int> placeBesideCursor (juce::Point<int> cursor, juce::Rectangle<int> userArea);

private:
    qm::tonquil::ScreenAccess& screen;
    juce::Image screenGrab;
    juce::Colour currentColour { 0xff808080 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMagnifierOverlay)
};

/** The colour pipette: shows the magnifier at once, then polls the pointer and Escape with its timer (started
    by its owner). Once the button that started it is up, it holds the pointer with a crosshair cursor, so
    that its click reaches no window beneath; when another program holds the pointer, it ends at once as if
    cancelled. A left press anywhere but on the magnifier, however short, picks the colour under the cursor;
    Escape cancels. It then lets the pointer go, stops, removes its magnifier and calls `onPicked` exactly
    once, with 0xffRRGGBB or with 0 for Escape or a refused pointer; it never deletes itself, so its owner
    deletes it afterwards (posted, as the callback runs inside the timer's). Deleting a running pipette lets
    the pointer go, stops it and calls nothing. Message thread only. */
class WinColorPickTimer : public juce::Timer
{
public:
    static constexpr int intervalMs = 16;

    WinColorPickTimer (std::function<void (juce::uint32)> onPicked, std::unique_ptr<qm::tonquil::ScreenAccess> screen);
    ~WinColorPickTimer() override;

    void timerCallback() override;

    /** The magnifier while the pick runs; null once it has ended. */
    WinMagnifierOverlay* getOverlay() const noexcept { return overlay.get(); }

private:
    void stopTracking();
    void report (juce::uint32 result);

    std::function<void (juce::uint32)> onPicked;
    std::unique_ptr<qm::tonquil::ScreenAccess> screen;
    std::unique_ptr<WinMagnifierOverlay> overlay;
    // The left button has not been seen up since the start: the click that started the pipette may be held.
    bool waitForRelease = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinColorPickTimer)
};
