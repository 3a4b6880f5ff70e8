#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qm::tonquil
{

// The icon buttons never take keyboard focus: the window's arrow and note keys stay with the editor.

/** The colour of an icon button's glyph: the accent's contrast colour, at alpha 0.3 when disabled,
    1.0 under the mouse, else 0.85. */
juce::Colour iconGlyphColour (const juce::Button&, bool highlighted);

/** A floppy disk in `box`, with its shutter and label cut out in `cutOut`. */
void drawDisketteGlyph (juce::Graphics&, juce::Rectangle<float> box, juce::Colour glyph, juce::Colour cutOut);

/** An arrow rising out of a tray, in `box`. */
void drawExportGlyph (juce::Graphics&, juce::Rectangle<float> box, juce::Colour glyph);

/** Options. */
class CogwheelButton : public juce::Button
{
public:
    explicit CogwheelButton (const juce::String& buttonName);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** Save as a new preset. */
class DisketteButton : public juce::Button
{
public:
    explicit DisketteButton (const juce::String& buttonName);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** Save over the current preset: a smaller diskette with a round arrow badge. */
class SaveOverButton : public juce::Button
{
public:
    explicit SaveOverButton (const juce::String& buttonName);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** Export the output sample. */
class ExportButton : public juce::Button
{
public:
    explicit ExportButton (const juce::String& buttonName);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** Previous (-1, pointing left) or next (+1, pointing right). */
class ChevronButton : public juce::Button
{
public:
    explicit ChevronButton (int chevronDirection);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    int direction;
};

} // namespace qm::tonquil
