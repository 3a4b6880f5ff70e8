/*
 * Draws a label as a rounded pill with its text in capitals in the accent's contrast colour, and
 * hands every press to the owner's onClick instead of the label's own handling.
 */
#include "PillLabel.h"

#include "TonquilLookAndFeel.h"

namespace qm::tonquil
{

void PillLabel::mouseDown (const juce::MouseEvent& e)
{
    // The owner decides what a press does; the label itself is never edited.
    if (onClick != nullptr)
        onClick (e);
}

void PillLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The half-pixel inset puts the one-pixel outline on pixel centres; jmax keeps a zero-sized
    // label from giving negative sizes.
    const juce::Rectangle<float> bounds { 0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1) };
    // Half the height rounds the ends fully: a 27-pixel-high label gets a radius of 13.
    const auto radius = (float) juce::jmax (0, h - 1) / 2.0f;

    g.setColour (panelColour (*this));
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (lineColour (*this));
    g.drawRoundedRectangle (bounds, radius, 1.0f);

    g.setColour (contrastColour (getAccentColour (*this)));
    g.setFont (getMonoFont (23.0f, true));
    g.drawText (getText().toUpperCase(), 0, 0, w, h, juce::Justification::centred, true);
}

} // namespace qm::tonquil
