/*
 * Draws the eyedropper glyph and the round icon button that shows it. paintButton lets
 * drawRoundIconButtonBackground paint the background and leave the button's area in r. It then
 * insets that area by 0.24 of its height on every side and passes the box to drawPipetteGlyph. The
 * glyph's colour comes from glyphColour, which follows the enabled state and the mouse.
 */
#include "PipetteButton.h"

#include "ui/TonquilLookAndFeel.h"

namespace qm::tonquil
{

void drawPipetteGlyph (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    const auto s = juce::jmin (box.getWidth(), box.getHeight());

    // An empty box would put a and b on the same point, and the direction below would then be
    // divided by a zero distance.
    if (s <= 0.0f)
        return;

    const auto square = box.withSizeKeepingCentre (s, s);
    const auto left = square.getX();
    const auto top = square.getY();

    // Both ends are fractions of the centred square: for s = 20 at the origin, a = (3.6, 15.6), b
    // = (15.2, 3.6) and halfWidth = 2.2.
    const juce::Point<float> a { left + 0.18f * s, top + 0.78f * s };
    const juce::Point<float> b { left + 0.76f * s, top + 0.18f * s };
    const auto halfWidth = 0.11f * s;

    const auto along = (b - a) / a.getDistanceFrom (b);
    // The unit direction turned a quarter turn and scaled to half the shaft's width, so a ± across
    // and b ± across are the shaft's four corners.
    const juce::Point<float> across { -along.y * halfWidth, along.x * halfWidth };

    // The shaft runs the same way round as JUCE's ellipse, so that with non-zero winding the overlap with
    // the bulb stays filled.
    juce::Path pipette;
    pipette.startNewSubPath (a - across);
    pipette.lineTo (b - across);
    pipette.lineTo (b + across);
    pipette.lineTo (a + across);
    pipette.closeSubPath();

    // The bulb's radius is 1.55 times the shaft's half width, so it stands out past the shaft on
    // both sides.
    const auto radius = 1.55f * halfWidth;
    pipette.addEllipse (b.x - radius, b.y - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (colour);
    g.fillPath (pipette);
}

//==============================================================================
PipetteButton::PipetteButton (const juce::String& buttonName) : juce::Button (buttonName)
{
    // The window's keys stay where they are.
    setWantsKeyboardFocus (false);
}

juce::Colour PipetteButton::glyphColour (bool highlighted) const
{
    const auto alpha = ! isEnabled() ? 0.3f : (highlighted ? 1.0f : 0.9f);
    return contrastColour (getAccentColour (*this)).withAlpha (alpha);
}

void PipetteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> r;
    drawRoundIconButtonBackground (g, *this, r, highlighted, down);

    // For a 28 x 28 area the inset is 6.72, leaving a 14.56 x 14.56 box; the jmax keeps a tiny
    // area from giving a negative size.
    const auto inset = 0.24f * r.getHeight();
    const juce::Rectangle<float> box { r.getX() + inset, r.getY() + inset,
                                       juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
                                       juce::jmax (0.0f, r.getHeight() - 2.0f * inset) };

    drawPipetteGlyph (g, box, glyphColour (highlighted));
}

} // namespace qm::tonquil
