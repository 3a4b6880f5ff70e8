#pragma once

#include "ui/Knob.h"
#include "ui/ToggleChip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qm::tonquil
{

/** The window's "MASTER FX" section: the master decay, tuning and transient attack knobs and the
    BITCRUSH chip, each bound to its parameter. Message thread only. */
class MasterFxPanel : public juce::Component
{
public:
    explicit MasterFxPanel (juce::AudioProcessorValueTreeState& parameters);
    ~MasterFxPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** DCY ("master_decay"), TUN ("master_pitch"), ATK ("trans_attack"), in that order. The editor finds
        the tuning knob here by its parameterId to disable it for the tonal categories. */
    juce::OwnedArray<Knob> knobs;

    /** "bits_enable". Declared after the knobs, so it goes first. */
    std::unique_ptr<ToggleChip> bitcrushChip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterFxPanel)
};

} // namespace qm::tonquil
