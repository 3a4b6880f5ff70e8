#include "TonquilEditor.h"

namespace qm::tonquil
{

// Runs on whatever thread changed the parameter, the audio thread included: atomic loads and stores only,
// the time before the flags. A change made while the host's transport plays (its automation, above all) is
// rendered but never played by itself: the preview would sound in the middle of the user's mix.
void TonquilEditor::parameterChanged (const juce::String&, float)
{
    lastChangeTime = (juce::uint64) millisecondClock();
    renderPending = true;

    if (! processorRef.hostPlaying.load())
        autoPlayPending = true;
}

namespace
{
    // A scheduled playback waits this long at most for loads and the render they bring.
    constexpr juce::uint32 maximumPlaybackWaitMs = 2000;
} // namespace

TonquilEditor::SlotLoadCounts TonquilEditor::currentSlotLoads() const
{
    SlotLoadCounts counts;

    for (size_t slot = 0; slot < counts.size(); ++slot)
        counts[slot] = processorRef.slotLoadsStarted[slot].load();

    return counts;
}

void TonquilEditor::markLoadsOfScheduledChange()
{
    // A playback already on its way keeps its mark, so that it waits for the loads of both changes.
    if (pendingPlayTicks == 0 && ! playbackWaiting)
        slotLoadsBeforePlayback = slotLoadsAtLastTick;
}

bool TonquilEditor::loadsOfScheduledChangeUnderWay() const
{
    const auto now = currentSlotLoads();

    for (size_t slot = 0; slot < now.size(); ++slot)
        if (now[slot] != slotLoadsBeforePlayback[slot] && processorRef.slotLoadStepsUnderWay[slot].load() > 0)
            return true;

    return false;
}

void TonquilEditor::timerCallback()
{
    // The millisecond counter is 32 bits wide and wraps every 49.7 days; a difference taken in its own
    // width stays right across the wrap.
    const auto millisecondsSince = [this] (juce::uint64 then) { return millisecondClock() - (juce::uint32) then; };

    // Read before the slot content below: a load step ends only after its new sample has been counted
    // there, so a load seen finished here has its sample seen there.
    const bool loadsComing = loadsOfScheduledChangeUnderWay();
    const bool transportPlaying = processorRef.hostPlaying.load();

    if (playCooldownTicks > 0)
        --playCooldownTicks;

    if (pendingPlayTicks > 0 && --pendingPlayTicks == 0)
    {
        playbackWaiting = true;
        playbackScheduledTime = millisecondClock();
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
        markLoadsOfScheduledChange();
        pendingPlayTicks = 4;
    }

    const auto slotsVersion = processorRef.slotsVersion.load();

    if (slotsVersion != lastSlotsVersion)
    {
        lastSlotsVersion = slotsVersion;
        lastChangeTime = (juce::uint64) millisecondClock();
        renderPending = true;
    }

    const auto elapsed = millisecondsSince (lastChangeTime.load());

    if (renderPending && elapsed >= 50)
    {
        renderPending = false;
        renderPreview();
    }

    // A scheduled playback plays what its change brought: it waits while the samples that its change asked
    // for are still loading or a render is still due (a randomised sample arrives through the loader, not as
    // a parameter change). Loads of other slots, a long folder scan among them, are not its business.
    if (playbackWaiting)
    {
        const bool stillComing = renderPending || loadsComing;

        if (! stillComing || millisecondsSince (playbackScheduledTime) >= maximumPlaybackWaitMs)
        {
            playbackWaiting = false;

            if (! transportPlaying)
            {
                processorRef.startPreviewPlayback();
                playCooldownTicks = 4;
            }
        }
    }

    // While the host plays, nothing plays by itself, now or once the transport stops.
    if (transportPlaying)
        autoPlayPending = false;

    if (autoPlayPending && elapsed >= 80 && playCooldownTicks == 0)
    {
        autoPlayPending = false;
        processorRef.startPreviewPlayback();
        playCooldownTicks = 4;
    }

    slotLoadsAtLastTick = currentSlotLoads();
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
