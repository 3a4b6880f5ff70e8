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

void TonquilEditor::timerCallback()
{
    if (playCooldownTicks > 0)
        --playCooldownTicks;

    if (pendingPlayTicks > 0 && --pendingPlayTicks == 0)
    {
        processorRef.startPreviewPlayback();
        playCooldownTicks = 4;
    }

    // The playhead, from what the audio thread last played of the preview.
    // Painted again only when it has moved, so that an idle window costs next to nothing.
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
