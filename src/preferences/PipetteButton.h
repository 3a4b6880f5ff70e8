#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qm::tonquil
{

/** An eyedropper in `box`: a slanted shaft from the lower left to the upper right with a round bulb at its
    top, filled with `colour` as one shape (so that a translucent colour is not doubled where they meet). */
void drawPipetteGlyph (juce::Graphics&, juce::Rectangle<float> box, juce::Colour colour);

/** The round icon button that starts the colour pipette. It never takes keyboard focus. */
class PipetteButton : public juce::Button
{
public:
    explicit PipetteButton (const juce::String& buttonName);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The glyph's colour: the accent's contrast colour, at alpha 0.3 when disabled, 1.0 under the mouse,
        else 0.9. */
    juce::Colour glyphColour (bool highlighted) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PipetteButton)
};

} // namespace qm::tonquil
