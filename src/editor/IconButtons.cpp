#include "IconButtons.h"

namespace qm::tonquil
{

juce::Colour iconGlyphColour (const juce::Button&, bool) { return {}; }
void drawDisketteGlyph (juce::Graphics&, juce::Rectangle<float>, juce::Colour, juce::Colour) {}
void drawExportGlyph (juce::Graphics&, juce::Rectangle<float>, juce::Colour) {}
void CogwheelButton::paintButton (juce::Graphics&, bool, bool) {}
void DisketteButton::paintButton (juce::Graphics&, bool, bool) {}
void SaveOverButton::paintButton (juce::Graphics&, bool, bool) {}
void ExportButton::paintButton (juce::Graphics&, bool, bool) {}
ChevronButton::ChevronButton (int chevronDirection) : juce::Button ("Chevron"), direction (chevronDirection) {}
void ChevronButton::paintButton (juce::Graphics&, bool, bool) {}

} // namespace qm::tonquil
