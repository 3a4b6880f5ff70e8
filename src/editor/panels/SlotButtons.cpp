/*
 * Draws the slot panel's two small buttons without a look-and-feel: a die that grows and shrinks
 * once after each click, and a padlock toggle. A click on the die records a start time and starts
 * a 16 ms timer. Each tick repaints, and paintButton turns the time since that start into a scale
 * factor, so the animation lives entirely in the paint. The timer stops at the first tick past 200
 * ms.
 */
#include "SlotButtons.h"

#include <cmath>

namespace qm::tonquil
{

namespace
{
    constexpr double bounceMilliseconds = 200.0;
    constexpr int bounceTimerInterval = 16;
    const juce::Colour lockedColour { 0xffa8404c };
} // namespace

BouncingDiceButton::BouncingDiceButton() : juce::Button ("Dice")
{
    // The window's arrow and note keys stay with the editor.
    setWantsKeyboardFocus (false);
}

BouncingDiceButton::~BouncingDiceButton()
{
    stopTimer();
}

void BouncingDiceButton::setColours (const SlotColours& newColours)
{
    colours = newColours;
    repaint();
}

void BouncingDiceButton::clicked()
{
    // A click during a bounce restarts it: only the start time moves, and the running timer is
    // kept rather than a second one started.
    bounceStart = juce::Time::getMillisecondCounter();

    if (! isTimerRunning())
        startTimer (bounceTimerInterval);
}

void BouncingDiceButton::timerCallback()
{
    // An unsigned millisecond difference; about 13 ticks of 16 ms pass before it exceeds 200.
    if ((double) (juce::Time::getMillisecondCounter() - bounceStart) > bounceMilliseconds)
        stopTimer();

    // The last tick repaints too, so the die comes to rest at its full size.
    repaint();
}

void BouncingDiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // One unit stays clear on each side, and the centre sits in that inner area; for a 24 by 24
    // button, w = h = 22 and cx = cy = 12.
    const auto w = (float) juce::jmax (0, getWidth() - 2);
    const auto h = (float) juce::jmax (0, getHeight() - 2);
    const auto cx = w / 2.0f + 1.0f;
    const auto cy = h / 2.0f + 1.0f;

    auto k = down ? 0.92f : 1.0f;

    if (isTimerRunning())
    {
        // t runs from 0 to 1 over the bounce, and sin(pi t) rises to 1 at t = 0.5 and falls back
        // to 0. The die peaks at 118 % after 100 ms, or 0.92 × 1.18 ≈ 1.09 while held down at that
        // moment.
        const auto t = juce::jlimit (0.0, 1.0, (double) (juce::Time::getMillisecondCounter() - bounceStart) / bounceMilliseconds);
        k *= 1.0f + 0.18f * (float) std::sin (juce::MathConstants<double>::pi * t);
    }

    // The resting case, with a scale within 0.001 of 1, draws without a transform.
    if (std::abs (k - 1.0f) > 0.001f)
        g.addTransform (juce::AffineTransform::scale (k, k, cx, cy));

    const auto s = juce::jmin (w, h);
    const auto alpha = ! isEnabled() ? 0.4f : (highlighted ? 1.0f : 0.85f);
    g.setColour (colours.dark.withAlpha (alpha));

    const auto side = juce::jmax (0.0f, s - 2.0f);
    // A square outline of side s − 2 centred on (cx, cy), with a corner radius of 22 % of s;
    // continuing the 24 by 24 example, the side is 20 and the corner 4.84.
    g.drawRoundedRectangle (cx - s / 2.0f + 1.0f, cy - s / 2.0f + 1.0f, side, side, 0.22f * s, 1.6f);

    const auto r = 0.085f * s;
    const auto offset = 0.22f * s;

    // Four pips sit at ±22 % of s from the centre, each with a radius of 8.5 % of s.
    for (const auto dx : { -offset, offset })
        for (const auto dy : { -offset, offset })
            g.fillEllipse (cx + dx - r, cy + dy - r, 2.0f * r, 2.0f * r);
}

//==============================================================================
SlotLockButton::SlotLockButton() : juce::Button ("slotlock")
{
    setClickingTogglesState (true);
    setTooltip (juce::CharPointer_UTF8 ("Lock this slot \xe2\x80\x94 excludes it from all randomization."));
    // The window's arrow and note keys stay with the editor.
    setWantsKeyboardFocus (false);
}

void SlotLockButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);
    const auto side = 0.88f * s;
    // Centres a square of side s and insets the lock by 6 % on each side, so the drawing fills 88
    // % of it.
    const auto left = (w - s) / 2.0f + 0.06f * s;
    const auto top = (h - s) / 2.0f + 0.06f * s;
    const auto cx = left + side / 2.0f;
    const auto on = getToggleState();

    // A locked slot uses the fixed colour. An unlocked one uses the accent's contrast colour,
    // dimmed to 75 % unless hovered.
    g.setColour (on ? lockedColour
                    : contrastColour (getAccentColour (*this)).withAlpha (highlighted ? 1.0f : 0.75f));

    const auto bodyW = 0.82f * side;
    const auto bodyH = 0.58f * side;
    const juce::Rectangle<float> body { cx - bodyW / 2.0f, top + side - bodyH, bodyW, bodyH };

    if (on)
        g.fillRoundedRectangle (body, 2.0f);
    else
        g.drawRoundedRectangle (body, 2.0f, 1.8f);

    // The shackle's ends sink half a unit into the body's top edge.
    juce::Path shackle;
    // Half an ellipse from the left (-halfPi) over the top to the right. Its horizontal radius is
    // a third of the body's width, so the shackle's legs land inside the body's ends.
    shackle.addCentredArc (cx, body.getY() - 0.5f, bodyW * 0.66f / 2.0f, 0.55f * side * 0.55f, 0.0f,
                           -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    g.strokePath (shackle, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace qm::tonquil
