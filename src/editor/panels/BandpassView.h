#pragma once

#include "ui/ChangeGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qm::tonquil
{

class TonquilProcessor;

/** Shows and edits a slot's band-pass filter: its response on a logarithmic axis from 20 Hz to 20 kHz.
    A drag moves the centre with the mouse's horizontal position and widens the band downwards; a
    double-click resets both. Reads the parameters at every paint and repaints about thirty times a
    second. */
class BandpassView : public juce::Component,
                     public juce::Timer
{
public:
    BandpassView (TonquilProcessor& processor, int slotIndex);
    ~BandpassView() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void timerCallback() override;

    /** The slot's "bp_freq" and "bp_width" parameters, or null. */
    juce::RangedAudioParameter* getFrequencyParameter() const;
    juce::RangedAudioParameter* getWidthParameter() const;

    /** The centre in Hz (1000 without the parameter) and the width in octaves (1 without it); the
        latter is named apart from Component::getWidth, which it would otherwise hide. */
    float getFrequency() const;
    float getWidthOctaves() const;

    /** Between a frequency and the view's x on the plot's logarithmic axis. */
    float frequencyToX (float hz) const;
    float xToFrequency (float x) const;

    /** 632Hz, 1kHz, 2.5kHz, 12kHz. */
    static juce::String formatFrequency (float hz);
    /** W 1.0 oct. */
    static juce::String formatWidth (float octaves);
    /** The quality factor of a band that many octaves wide: 1.414 for one octave. */
    static float qualityFactor (float octaves);

    TonquilProcessor& processor;
    const int slotIndex;
    juce::Point<float> dragStart;
    float startWidth = 1.0f;

private:
    float getPlotWidth() const noexcept;
    float getPlotHeight() const noexcept;
    void updateCurve (float frequency, float width);

    // The response curve and its fill, rebuilt only when what they show changes.
    juce::Path curve, curveFill, curveStroke;
    float curveFrequency = -1.0f, curveWidth = -1.0f;
    float shownFrequency = -1.0f, shownWidth = -1.0f;
    juce::Rectangle<int> curveSize;

    // A drag moves both parameters: one gesture each, from the press to the release.
    ChangeGesture frequencyGesture, widthGesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandpassView)
};

} // namespace qm::tonquil
