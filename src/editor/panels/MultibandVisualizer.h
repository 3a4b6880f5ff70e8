#pragma once

#include "processor/TonquilProcessor.h"
#include "ui/ChangeGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qm::tonquil
{

/** The crossover display: the three bands as bumps on a logarithmic axis from 20 Hz to 20 kHz, named
    after the category's bands and the slots that play them, with the draggable x1 / x2 handles of
    "xover_low" and "xover_high" and the slope menu of "xover_slope". It keeps no copy of the
    parameters. Message thread only; host and audio-thread changes reach it through parameter
    attachments, which call back on the message thread. */
class MultibandVisualizer : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    explicit MultibandVisualizer (TonquilProcessor&);
    ~MultibandVisualizer() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Repaints when what the band labels show has moved without a crossover parameter changing: the
        slots version, the band of one of the first three slots or the category. The editor's timer
        calls it. */
    void refreshIfSlotsChanged();

    /** The plot's x of a frequency, unclamped: 20 Hz on the plot's left edge, 20 kHz on its right. */
    float frequencyToX (float hz) const;

    /** The frequency at a plot x, clamped to 20 Hz .. 20 kHz. The plot must have a width. */
    float xToFrequency (float x) const;

    juce::RangedAudioParameter* getLowParameter() const;
    juce::RangedAudioParameter* getHighParameter() const;

    /** The parameter's current legal value in Hz; 0 for none. */
    static float getParameterHz (const juce::RangedAudioParameter*);

    /** Writes the legal value nearest to `hz` with host notification; nothing for none. The
        mouse handlers hold the change gesture around it. */
    static void setParameterHz (juce::RangedAudioParameter*, float hz);

    /** The label of band 0 (low), 1 (mid) or 2 (high): the category's name of the band, followed by
        "  S" and the slot number of the first of the first three slots that plays it, if any. */
    juce::String getBandLabel (int band) const;

    /** 500 gives 500Hz, 1500 gives 1.5kHz, 4000 gives 4kHz, 12000 gives 12kHz. */
    static juce::String formatFrequency (float hz);

    TonquilProcessor& processor;
    juce::ComboBox slopeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> slopeAttachment;

    /** The handle being dragged: 0 = x1 (low), 1 = x2 (high), -1 before the first press. */
    int activeHandle = -1;

    /** Set by resized; every frequency mapping uses it. */
    juce::Rectangle<int> plotArea;

private:
    void drawBand (juce::Graphics&, float centre, float spread, juce::Colour) const;
    void drawBandName (juce::Graphics&, int band, float centre) const;
    void drawHandle (juce::Graphics&, float x, const juce::String& name, juce::Colour) const;
    void drawFrequencyLabel (juce::Graphics&, float x, float hz) const;

    /** 0 for x1 or 1 for x2, whichever lies nearer to x (a tie picks x1); -1 without both parameters. */
    int nearerHandle (int x) const;

    // What the band labels showed at the last look of refreshIfSlotsChanged.
    int seenSlotsVersion = 0;
    int seenBands[3] {};
    int seenCategory = 0;

    // On the pressed handle's parameter, from the press to the release.
    ChangeGesture gesture;

    // Repaint on changes of "xover_low", "xover_high" and "xover_slope", from any thread. Declared last:
    // they go first, so that no callback reaches a half-destroyed visualizer.
    juce::OwnedArray<juce::ParameterAttachment> repaintAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandVisualizer)
};

} // namespace qm::tonquil
