#pragma once

#include <juce_core/juce_core.h>

namespace qm::tonquil
{

class TonquilProcessor;

/** Makes new sounds from the current one: new samples, knob moves, band shuffles, tunings, master
    settings and the round-robin variation, each by up to the intensity. Message thread only. */
class Randomizer
{
public:
    explicit Randomizer (TonquilProcessor& owner);

    void randomizeAll();
    void randomizeSamples();
    void randomizeAllSlotSamples();
    void randomizeSlotSample (int slot);
    void randomizeKnobs();
    void randomizeBands();
    void randomizeTuning();
    void randomizeMaster();
    void applyRoundRobinVariation();

    float getIntensity() const;
    static int slotIndexFromParameterId (const juce::String& parameterId);
    bool isSlotLocked (int slot) const;
    bool isParameterOn (const juce::String& parameterId) const;

    TonquilProcessor& processor;
    juce::Random random;

private:
    JUCE_DECLARE_NON_COPYABLE (Randomizer)
};

} // namespace qm::tonquil
