#include "ColourPipette.h"

#include "ui/EmbeddedFonts.h"

namespace
{
    constexpr int cursorGap = 18;
    constexpr int lensInset = 3;
    constexpr int lensSize = 135;
    constexpr int cellSize = lensSize / WinMagnifierOverlay::grabSize;

    juce::Point<int> physicalToLogical (juce::Point<int> physical)
    {
        return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
    }
} // namespace

//==============================================================================
WinMagnifierOverlay::WinMagnifierOverlay (qm::tonquil::ScreenAccess& screenToRead)
    : screen (screenToRead),
      // Cleared, so that nothing but black shows before the first grab.
      screenGrab (juce::Image::RGB, grabSize, grabSize, true)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setSize (overlayWidth, overlayHeight);
}

WinMagnifierOverlay::~WinMagnifierOverlay() = default;

void WinMagnifierOverlay::showOnDesktop()
{
    setSize (overlayWidth, overlayHeight);
    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    setAlwaysOnTop (true);
    setVisible (true);
}

void WinMagnifierOverlay::updateAt (int x, int y)
{
    grabScreen (x, y);
    currentColour = juce::Colour (screen.readScreenPixel (x, y));
    const auto logical = physicalToLogical ({ x, y });
    followCursor (logical.x, logical.y);
    repaint();
}

void WinMagnifierOverlay::grabScreen (int x, int y)
{
    const auto half = grabSize / 2;

    if (! screen.readScreenBlock ({ x - half, y - half, grabSize, grabSize }, screenGrab))
        screenGrab.clear (screenGrab.getBounds(), juce::Colours::black);
}

void WinMagnifierOverlay::followCursor (int x, int y)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    juce::Array<juce::Rectangle<int>> totalAreas;

    for (const auto& display : displays)
        totalAreas.add (display.totalArea);

    const auto index = findDisplayIndex ({ x, y }, totalAreas);

    if (index >= 0)
        setTopLeftPosition (placeBesideCursor ({ x, y }, displays.getReference (index).userArea));
}

int WinMagnifierOverlay::findDisplayIndex (juce::Point<int> cursor, const juce::Array<juce::Rectangle<int>>& totalAreas)
{
    for (int i = 0; i < totalAreas.size(); ++i)
        if (totalAreas.getReference (i).contains (cursor))
            return i;

    int nearest = -1;
    int nearestDistance = 0;

    for (int i = 0; i < totalAreas.size(); ++i)
    {
        const auto distance = (int) cursor.getDistanceFrom (totalAreas.getReference (i).getCentre());

        if (nearest < 0 || distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return nearest;
}

juce::Point<int> WinMagnifierOverlay::placeBesideCursor (juce::Point<int> cursor, juce::Rectangle<int> userArea)
{
    auto x = cursor.x + cursorGap;
    auto y = cursor.y + cursorGap;

    if (cursor.x + overlayWidth + cursorGap > userArea.getRight())
        x = cursor.x - overlayWidth - cursorGap;

    if (cursor.y + overlayHeight + cursorGap > userArea.getBottom())
        y = cursor.y - overlayHeight - cursorGap;

    return { juce::jmax (x, userArea.getX()), juce::jmax (y, userArea.getY()) };
}

juce::String WinMagnifierOverlay::formatColourText (juce::Colour colour)
{
    return "#" + juce::String::toHexString ((int) (colour.getARGB() & 0xffffffu)).toUpperCase().paddedLeft ('0', 6);
}

void WinMagnifierOverlay::paint (juce::Graphics& g)
{
    const auto lens = juce::Rectangle<int> (lensInset, lensInset, lensSize, lensSize);

    g.setColour (juce::Colour (0xff101018));
    g.fillEllipse (0.0f, 0.0f, (float) overlayWidth, (float) overlayWidth);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addEllipse (lens.toFloat());
        g.reduceClipRegion (clip);

        // Each screen pixel stays a sharp 9 x 9 square.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (screenGrab, lens.toFloat(), juce::RectanglePlacement::stretchToFit);

        g.setColour (juce::Colour (0x59000000));

        for (int o = lensInset + cellSize; o < lensInset + lensSize; o += cellSize)
        {
            g.fillRect (o, lensInset, 1, lensSize);
            g.fillRect (lensInset, o, lensSize, 1);
        }
    }

    const auto centreCell = lensInset + cellSize * (grabSize / 2);
    g.setColour (juce::Colours::white);
    g.drawRect (centreCell, centreCell, cellSize, cellSize, 2);
    g.setColour (juce::Colour (0x80000000));
    g.drawRect (centreCell + 1, centreCell + 1, cellSize - 2, cellSize - 2, 1);

    g.setColour (juce::Colour (0xd9e0e0f8));
    g.drawEllipse (0.5f, 0.5f, 140.0f, 140.0f, 2.0f);

    g.setColour (juce::Colour (0xf2101018));
    g.fillRoundedRectangle (15.5f, 146.0f, 110.0f, 28.0f, 14.0f);
    g.setColour (juce::Colour (0x55ffffff));
    g.drawRoundedRectangle (16.0f, 146.5f, 109.0f, 27.0f, 14.0f, 1.0f);

    g.setColour (currentColour);
    g.fillRoundedRectangle (23.5f, 151.0f, 18.0f, 18.0f, 3.0f);
    g.setColour (juce::Colour (0x55ffffff));
    g.drawRoundedRectangle (24.0f, 151.5f, 17.0f, 17.0f, 3.0f, 1.0f);

    g.setColour (juce::Colour (0xe6ffffff));
    // The plug-in's default typeface: the magnifier has no look-and-feel of ours, and the system may have none.
    g.setFont (qm::tonquil::getSansFont (12.5f));
    g.drawText (formatColourText (currentColour), juce::Rectangle<int> (47, 146, 72, 28),
                juce::Justification::centredLeft, false);
}

//==============================================================================
WinColorPickTimer::WinColorPickTimer (std::function<void (juce::uint32)> callback,
                                      std::unique_ptr<qm::tonquil::ScreenAccess> screenToRead)
    : onPicked (std::move (callback)),
      screen (std::move (screenToRead))
{
    jassert (screen != nullptr);
    overlay = std::make_unique<WinMagnifierOverlay> (*screen);
    // Never placed yet: it shows at the desktop's origin until the first update.
    overlay->showOnDesktop();
}

WinColorPickTimer::~WinColorPickTimer()
{
    stopTracking();
}

void WinColorPickTimer::timerCallback()
{
    if (overlay == nullptr)
        return;

    // Tested first: Escape held together with a click cancels.
    if (screen->isEscapeDown())
    {
        stopTracking();
        report (0);
        return;
    }

    const auto pointer = screen->getPointerState();

    if (! pointer.has_value())
        return;

    const auto p = pointer->position;

    if (waitForRelease)
    {
        // The button that started the pipette may still be held: its window holds the pointer until then.
        if (pointer->leftButtonDown)
            return;

        waitForRelease = false;

        // From now on the pointer is the pipette's alone: the pick's click reaches no window beneath the
        // cursor, and a press shorter than a tick still arrives. When another program holds it, the pick
        // ends at once and changes nothing.
        if (! screen->holdPointer())
        {
            stopTracking();
            report (0);
            return;
        }

        overlay->updateAt (p.x, p.y);
        return;
    }

    for (const auto press : screen->takeLeftPresses())
    {
        // A press on the magnifier picks nothing.
        if (overlay->getScreenBounds().contains (physicalToLogical (press)))
            continue;

        // The magnifier goes before the screen is read. Opaque, so that a picked black never reads as the
        // cancellation's 0.
        stopTracking();
        report (screen->readScreenPixel (press.x, press.y) | 0xff000000u);
        return;
    }

    // Not moved while the button is down, as on a press over the magnifier.
    if (! pointer->leftButtonDown)
        overlay->updateAt (p.x, p.y);
}

void WinColorPickTimer::stopTracking()
{
    stopTimer();
    screen->releasePointer();
    overlay.reset();
}

void WinColorPickTimer::report (juce::uint32 result)
{
    // Moved out first: the owner may delete this pipette from inside its callback.
    auto callback = std::move (onPicked);
    onPicked = nullptr;

    if (callback)
        callback (result);
}
