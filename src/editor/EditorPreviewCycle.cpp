#include "TonquilEditor.h"

namespace qm::tonquil
{

// Runs on whatever thread changed the parameter, the audio thread included: atomic stores only, the time
// before the flags.
void TonquilEditor::parameterChanged (const juce::String&, float)
{
    lastChangeTime = (juce::uint64) juce::Time::getMillisecondCounter();
    renderPending = true;
    autoPlayPending = true;
}

namespace
{
    // The millisecond counter is 32 bits wide and wraps every 49.7 days; the difference taken in its own
    // width stays right across the wrap.
    juce::uint32 millisecondsSince (juce::uint64 then)
    {
        return juce::Time::getMillisecondCounter() - (juce::uint32) then;
    }

    // A scheduled playback waits this long at most for loads and the render they bring.
    constexpr juce::uint32 maximumPlaybackWaitMs = 2000;
} // namespace

void TonquilEditor::timerCallback()
{
    if (playCooldownTicks > 0)
        --playCooldownTicks;

    if (pendingPlayTicks > 0 && --pendingPlayTicks == 0)
    {
        playbackWaiting = true;
        playbackScheduledTime = juce::Time::getMillisecondCounter();
    }

    // The playhead, from what the audio thread last played of the preview; painted again only when it has
    // moved, so that an idle window costs next to nothing.
    const auto length = (float) juce::jmax (processorRef.displayLength.load(), 1);
    const auto progress = juce::jlimit (0.0f, 1.0f, (float) processorRef.displayPosition.load() / length);

    if (progress != waveformView.progress)
    {
        waveformView.progress = progress;
        waveformView.repaint();
    }

    syncSampleTypeMenu();
    syncPitchControls();

    // A restored state or a finished load can change the bands without touching a crossover parameter.
    multibandVisualizer.refreshIfSlotsChanged();

    // A dice roll plays four ticks later instead of by auto-play; its sample re-renders when it arrives.
    if (processorRef.pendingDiceRolls.exchange (0) > 0)
    {
        autoPlayPending = false;
        pendingPlayTicks = 4;
    }

    const auto slotsVersion = processorRef.slotsVersion.load();

    if (slotsVersion != lastSlotsVersion)
    {
        lastSlotsVersion = slotsVersion;
        lastChangeTime = (juce::uint64) juce::Time::getMillisecondCounter();
        renderPending = true;
    }

    const auto elapsed = millisecondsSince (lastChangeTime.load());

    if (renderPending && elapsed >= 50)
    {
        renderPending = false;
        renderPreview();
    }

    // A scheduled playback plays what its change brought: it waits while samples are still loading or a
    // render is still due (a randomised sample arrives through the loader, not as a parameter change).
    if (playbackWaiting)
    {
        const bool stillComing = renderPending || processorRef.loaderPool.getNumJobs() > 0;

        if (! stillComing || millisecondsSince (playbackScheduledTime) >= maximumPlaybackWaitMs)
        {
            playbackWaiting = false;
            processorRef.startPreviewPlayback();
            playCooldownTicks = 4;
        }
    }

    if (autoPlayPending && elapsed >= 80 && playCooldownTicks == 0)
    {
        autoPlayPending = false;
        processorRef.startPreviewPlayback();
        playCooldownTicks = 4;
    }
}

void TonquilEditor::renderPreview()
{
    const auto hostRate = processorRef.hostSampleRate.load();
    const auto rate = hostRate > 0.0 ? hostRate : 48000.0;

    offlineRenderer.render (processorRef, renderedBuffer, rate, (int) (rate * 3.0));

    float peak = 0.0f;

    if (! renderedBuffer.hasBeenCleared())
        for (int channel = 0; channel < renderedBuffer.getNumChannels(); ++channel)
            peak = juce::jmax (peak, renderedBuffer.getMagnitude (channel, 0, renderedBuffer.getNumSamples()));

    // About -3 dBFS; a silent render keeps unity gain.
    const auto gain = peak <= 0.0001f ? 1.0f : juce::jlimit (0.01f, 4.0f, 0.7079f / peak);

    processorRef.previewGain = gain;
    renderedBuffer.applyGain (gain);
    waveformView.setSample (renderedBuffer, rate);
    processorRef.setPreviewBuffer (renderedBuffer);
    ++previewRenders;
}

void TonquilEditor::syncSampleTypeMenu()
{
    const int category = processorRef.getCategory();

    if (category == menuCategory)
        return;

    menuCategory = category;

    if (sampleTypeBox.getSelectedId() != category + 1)
        sampleTypeBox.setSelectedId (category + 1, juce::dontSendNotification);
}

void TonquilEditor::syncPitchControls()
{
    const int category = processorRef.getCategory();

    if (category == lastGlobalTag)
        return;

    lastGlobalTag = category;
    const bool enabled = ! TonquilProcessor::isTonalCategory (category);

    for (auto* panel : slotPanels)
        panel->setPitchControlsEnabled (enabled);

    for (auto* knob : masterFxPanel.knobs)
    {
        if (knob->parameterId != "master_pitch")
            continue;

        knob->slider.setEnabled (enabled);
        knob->slider.setInterceptsMouseClicks (enabled, enabled);
        knob->valueDragZone.setInterceptsMouseClicks (enabled, false);
        knob->setAlpha (enabled ? 1.0f : 0.4f);
    }
}

} // namespace qm::tonquil
