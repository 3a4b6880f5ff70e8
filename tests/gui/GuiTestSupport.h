#pragma once

#include "support/TestAudio.h"
#include "support/XErrorHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qm::tonquil::test
{

/** Drives a component on the desktop through its peer, the path that the window system's own mouse and
    key events take; the real pointer moves with the mouse events. Positions are in the top-level
    component's coordinates unless a child is given. */
struct PeerInput
{
    explicit PeerInput (juce::Component& topLevel);

    /** A point of `child`, in the top-level component's coordinates. */
    juce::Point<float> pointIn (juce::Component& child, juce::Point<float> pointInChild) const;
    juce::Point<float> centreOf (juce::Component& child) const;

    void move (juce::Point<float> position, juce::ModifierKeys keys = {});
    void press (juce::Point<float> position, juce::ModifierKeys buttonAndKeys = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Point<float> position);
    void release (juce::Point<float> position);
    void click (juce::Point<float> position, juce::ModifierKeys buttonAndKeys = juce::ModifierKeys::leftButtonModifier);
    void wheel (juce::Point<float> position, float deltaY, juce::ModifierKeys keys = {});

    /** Sends a key press to the focused component (or the top level), as the window system would. */
    bool key (const juce::KeyPress& keyPress);

    juce::Component& top;

private:
    juce::ComponentPeer& peer() const;
    void send (juce::Point<float> position, juce::ModifierKeys mods);

    juce::ModifierKeys held;
    juce::int64 lastTime = 0;
};

/** A plain window, by default the size of the smallest editor, filled with paper, with a small component in it
    for a call-out box to point at: the parent that the boxes of the dialogs get in the editor. */
struct BoxHostWindow : public juce::Component
{
    explicit BoxHostWindow (juce::Rectangle<int> anchorBounds = { 300, 10, 20, 20 }, int width = 880, int height = 651);
    void paint (juce::Graphics&) override;

    juce::Component anchor;
};

/** Puts a component on the desktop at (0, 0) and waits until it shows; the real mouse pointer is moved
    out of the way first, so that it hovers over nothing. */
void showOnDesktop (juce::Component& component);

/** Lets the message loop run for the given time: timers, posted calls and repaints happen meanwhile. */
void pumpMessages (int milliseconds);

/** Writes an image as PNG, creating the folder; returns whether it worked. */
bool writePng (const juce::Image& image, const juce::File& file);

/** The build folder's "screenshots" folder, where the GUI tests leave their pictures for review. */
juce::File screenshotFolder();

/** The number of pixels of `area` whose colour differs from `background` by more than `tolerance` in
    some channel. */
int countPixelsDifferentFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 8);

/** The first of the desktop's windows of the given type, or null. */
template <typename ComponentType>
ComponentType* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
            return found;

    return nullptr;
}

/** The open alert window with this title, or null. */
juce::AlertWindow* findAlert (const juce::String& title);

/** Waits up to 3 s for the alert with this title, clicks its button with this text and waits until it has
    gone; false when there was no such alert or button. */
bool answerAlert (const juce::String& title, const juce::String& buttonText);

/** How many of the desktop's windows are of the given type. */
template <typename ComponentType>
int countOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    int count = 0;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<ComponentType*> (desktop.getComponent (i)) != nullptr)
            ++count;

    return count;
}

/** True when every channel of the two colours is within `tolerance`. */
bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 2);

} // namespace qm::tonquil::test
