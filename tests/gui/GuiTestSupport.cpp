/*
 * Implements the GUI test helpers. PeerInput turns press, drag, release, click, wheel and key
 * calls into events handed to a top-level component's peer, keeps the held buttons and modifiers
 * between calls and moves the real pointer along with the mouse events. The free functions put
 * windows on the desktop, run the message loop for a given time, compare and save images, and find
 * and answer alert windows. PeerInput needs the component to have a peer already, so showOnDesktop
 * must come first.
 */
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{

PeerInput::PeerInput (juce::Component& topLevel) : top (topLevel)
{
    // The peer exists only once the component is on the desktop, so a PeerInput is made after
    // showOnDesktop.
    jassert (topLevel.getPeer() != nullptr);
}

juce::ComponentPeer& PeerInput::peer() const
{
    auto* p = top.getPeer();
    jassert (p != nullptr);
    return *p;
}

juce::Point<float> PeerInput::pointIn (juce::Component& child, juce::Point<float> pointInChild) const
{
    return top.getLocalPoint (&child, pointInChild);
}

juce::Point<float> PeerInput::centreOf (juce::Component& child) const
{
    return pointIn (child, child.getLocalBounds().toFloat().getCentre());
}

void PeerInput::send (juce::Point<float> position, juce::ModifierKeys mods)
{
    // JUCE asks the window system where the pointer is (whether a button is under the mouse on release,
    // the tooltips), so the real pointer follows the events.
    juce::Desktop::setMousePosition (top.localPointToGlobal (position).roundToInt());
    // The platform layer updates the global modifier state before it hands an event to the peer.
    juce::ModifierKeys::currentModifiers = mods;
    // Each event's time is at least one millisecond after the previous one, so events sent within
    // the same millisecond still have increasing times.
    lastTime = juce::jmax (lastTime + 1, juce::Time::currentTimeMillis());
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             lastTime);
}

void PeerInput::move (juce::Point<float> position, juce::ModifierKeys keys)
{
    held = keys.withoutMouseButtons();
    send (position, held);
}

void PeerInput::press (juce::Point<float> position, juce::ModifierKeys buttonAndKeys)
{
    // A button-free event at the press position comes first, so the component under the point sees
    // the mouse arrive before the button goes down.
    send (position, held.withoutMouseButtons());
    held = buttonAndKeys;
    send (position, held);
}

void PeerInput::drag (juce::Point<float> position)
{
    send (position, held);
}

void PeerInput::release (juce::Point<float> position)
{
    // Release clears only the buttons; the keys held with the press stay set for the release
    // event.
    held = held.withoutMouseButtons();
    send (position, held);
}

void PeerInput::click (juce::Point<float> position, juce::ModifierKeys buttonAndKeys)
{
    press (position, buttonAndKeys);
    release (position);
}

void PeerInput::wheel (juce::Point<float> position, float deltaY, juce::ModifierKeys keys)
{
    move (position, keys);
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    // Wheel events use the same rising clock as the mouse events.
    lastTime = juce::jmax (lastTime + 1, juce::Time::currentTimeMillis());
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, lastTime, details);
}

bool PeerInput::key (const juce::KeyPress& keyPress)
{
    // The modifiers are set only while the key is handled and are reset to none afterwards, so a
    // later mouse event does not see a stale shift.
    juce::ModifierKeys::currentModifiers = keyPress.getModifiers();
    const bool used = peer().handleKeyPress (keyPress);
    juce::ModifierKeys::currentModifiers = {};
    return used;
}

//==============================================================================
BoxHostWindow::BoxHostWindow (juce::Rectangle<int> anchorBounds, int width, int height)
{
    // The anchor gives a call-out box something to point at.
    addAndMakeVisible (anchor);
    anchor.setBounds (anchorBounds);
    setSize (width, height);

    // As the editor: the keys come to the window when no field of a box has them.
    setWantsKeyboardFocus (true);
}

void BoxHostWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xfffbf6ec));
}

void showOnDesktop (juce::Component& component)
{
    installTolerantXErrorHandler();
    // The pointer is parked at (4000, 4000) before the window appears, so it hovers over nothing.
    juce::Desktop::setMousePosition ({ 4000, 4000 });
    component.setTopLeftPosition (0, 0);
    component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    component.setVisible (true);
    // The wait's result is ignored: after at most 5 s the call carries on regardless, followed by
    // 30 ms more of messages.
    runMessageLoopUntil ([&] { return component.isShowing() && component.getPeer() != nullptr; }, 5000);
    pumpMessages (30);
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // Runs the dispatch loop in slices of at most 5 ms until the time is up.
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // Any old file is deleted first because FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::File screenshotFolder()
{
    return juce::File (TONQUIL_SCREENSHOT_DIR);
}

int countPixelsDifferentFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance)
{
    int count = 0;
    // The area is clipped to the image, so parts outside it count nothing and an area lying fully
    // outside gives 0.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! coloursClose (image.getPixelAt (x, y), background, tolerance))
                ++count;

    return count;
}

bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
{
    // Every channel, alpha included, must be within the tolerance, inclusive.
    return std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance
        && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

juce::AlertWindow* findAlert (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();

    // Alerts are matched by component name, and the first alert with that title wins.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->getName() == title)
                return alert;

    return nullptr;
}

bool answerAlert (const juce::String& title, const juce::String& buttonText)
{
    if (! runMessageLoopUntil ([&] { return findAlert (title) != nullptr; }, 3000))
        return false;

    // findAlert is called again here because the wait above only reported that the alert exists.
    for (auto* child : findAlert (title)->getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            return runMessageLoopUntil ([&] { return findAlert (title) == nullptr; }, 3000);
        }
    }

    // Reached when no child button has that text; the alert is left open.
    return false;
}

} // namespace qm::tonquil::test
