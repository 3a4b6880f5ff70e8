#pragma once

#include "ui/TonquilLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qm::tonquil
{

/** The slot panel's dice: a die showing four, which bounces once over 200 ms when clicked. */
class BouncingDiceButton : public juce::Button,
                           public juce::Timer
{
public:
    BouncingDiceButton();
    ~BouncingDiceButton() override;

    void setColours (const SlotColours& newColours);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void timerCallback() override;

    SlotColours colours { juce::Colour (0xfff49a9a), juce::Colour (0xfffde3e3), juce::Colour (0xffa8404c), juce::Colour (0xff5a1f28) };
    juce::uint32 bounceStart = 0;

protected:
    // Called before onClick, so the bounce starts before the click's action runs.
    using juce::Button::clicked;
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BouncingDiceButton)
};

//==============================================================================
/** The slot panel's padlock toggle: filled red while the slot is locked, an outline otherwise. */
class SlotLockButton : public juce::Button
{
public:
    SlotLockButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotLockButton)
};

} // namespace qm::tonquil
