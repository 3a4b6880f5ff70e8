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
    const auto length = (float) juce::jmax (processorRef.displayLength.load(), 1);
    waveformView.progress = juce::jlimit (0.0f, 1.0f, (float) processorRef.displayPosition.load() / length);
    waveformView.repaint();

    syncSampleTypeMenu();
    syncPitchControls();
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
}

} // namespace qm::tonquil
