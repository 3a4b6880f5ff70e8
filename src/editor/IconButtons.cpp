/*
 * Glyph helpers and icon buttons for the editor's canvas: the options cogwheel, the preset save
 * and save-over buttons, the export button and the preset chevrons.
 */
#include "IconButtons.h"

namespace qm::tonquil
{

juce::Colour iconGlyphColour (const juce::Button&, bool) { return {}; }
void drawDisketteGlyph (juce::Graphics&, juce::Rectangle<float>, juce::Colour, juce::Colour) {}
void drawExportGlyph (juce::Graphics&, juce::Rectangle<float>, juce::Colour) {}
CogwheelButton::CogwheelButton (const juce::String& buttonName) : juce::Button (buttonName) {}
void CogwheelButton::paintButton (juce::Graphics&, bool, bool) {}
DisketteButton::DisketteButton (const juce::String& buttonName) : juce::Button (buttonName) {}
void DisketteButton::paintButton (juce::Graphics&, bool, bool) {}
SaveOverButton::SaveOverButton (const juce::String& buttonName) : juce::Button (buttonName) {}
void SaveOverButton::paintButton (juce::Graphics&, bool, bool) {}
ExportButton::ExportButton (const juce::String& buttonName) : juce::Button (buttonName) {}
void ExportButton::paintButton (juce::Graphics&, bool, bool) {}
// Every chevron gets the same button name and differs only by direction; the editor builds one
// with -1 for the previous preset and one with +1 for the next.
ChevronButton::ChevronButton (int chevronDirection) : juce::Button ("Chevron"), direction (chevronDirection) {}
void ChevronButton::paintButton (juce::Graphics&, bool, bool) {}

} // namespace qm::tonquil
