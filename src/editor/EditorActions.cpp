#include "TonquilEditor.h"

#include "preferences/ExportOptions.h"
#include "processor/StoredPath.h"
#include "render/ExportWriters.h"

namespace qm::tonquil
{

// Program changes reach parameterChanged at once and ask for a render and an auto-play; the buttons play
// their result on the fourth tick instead, once the render has had its 50 ms. New samples change no
// parameter (and a slot that SAMPLES empties reports nothing at all), so the render is asked for here too:
// the playback must not replay the old preview.
void TonquilEditor::schedulePlaybackOfChange()
{
    lastChangeTime = (juce::uint64) millisecondClock();
    renderPending = true;
    autoPlayPending = false;
    markLoadsOfScheduledChange();
    pendingPlayTicks = 4;
}

void TonquilEditor::afterRandomise (const std::function<void()>& action)
{
    action();
    schedulePlaybackOfChange();
}

void TonquilEditor::onRandomiseAll()
{
    processorRef.randomizer.randomizeAll();
    multibandVisualizer.repaint();
}

void TonquilEditor::onRoundRobin()
{
    processorRef.randomizer.applyRoundRobinVariation();
    schedulePlaybackOfChange();

    if (rrExportEnabled)
        exportSample();
}

void TonquilEditor::onInit()
{
    processorRef.resetKnobsToDefaults();
    schedulePlaybackOfChange();
}

void TonquilEditor::onExportClicked()
{
    if (rrExportEnabled)
    {
        processorRef.randomizer.applyRoundRobinVariation();
        schedulePlaybackOfChange();
    }

    exportSample();
}

void TonquilEditor::onSampleTypeChosen()
{
    const int category = sampleTypeBox.getSelectedId() - 1;

    if (category < 0)
        return;

    // A menu choice is one complete gesture; the category change that the processor makes of it follows.
    if (auto* globalTag = processorRef.parameters.getParameter ("global_tag"))
        setRealValueAsCompleteGesture (*globalTag, (float) category);

    menuCategory = processorRef.getCategory();
}

void TonquilEditor::onWaveformClicked()
{
    processorRef.startPreviewPlayback();
    playCooldownTicks = 4;
}

void TonquilEditor::onRrExportToggled (bool on)
{
    rrExportEnabled = on;
}

juce::String TonquilEditor::currentCategoryName() const
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processorRef.parameters.getParameter ("global_tag")))
        return choice->getCurrentChoiceName().toUpperCase();

    return {};
}

juce::String TonquilEditor::exportFormatText() const
{
    const auto settings = processorRef.getSettingsCopy();
    return getFormatNames()[settings.format] + juce::String::fromUTF8 (" \xc2\xb7 ")
         + getBitDepthNames()[settings.bitDepth] + juce::String::fromUTF8 (" \xc2\xb7 ")
         + getSampleRateNames()[settings.rate];
}

void TonquilEditor::exportSample()
{
    if (exporting)
        return;

    // A folder that is not a full path (a project from another system, a "~" path) counts as none.
    auto folder = juce::File (storedPathAsFullPath (processorRef.getExportFolder()));

    if (folder == juce::File())
    {
        folder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile ("TONQUIL EXPORTS");
        folder.createDirectory();
        processorRef.setExportFolder (folder.getFullPathName());
        saveSettings (processorRef.getSettingsCopy());
    }

    const juce::ScopedValueSetter<bool> busy (exporting, true);

    renderPreview();
    const auto rate = waveformView.sampleRate;
    const auto categoryName = currentCategoryName();

    // The part that the waveform shows: from its crop start, its zoom of the rest.
    const auto total = renderedBuffer.getNumSamples();
    const auto crop = waveformView.cropStart;
    const auto start = juce::jlimit (0, total, crop);
    const auto shown = juce::roundToInt ((double) juce::jmax (total - crop, 0) * (double) waveformView.zoom);
    const auto length = juce::jmin (juce::jmax (total - start, 1), juce::jmax (shown, 1));

    juce::AudioBuffer<float> part (juce::jmax (renderedBuffer.getNumChannels(), 1), length);
    part.clear();

    if (! renderedBuffer.hasBeenCleared())
        for (int channel = 0; channel < renderedBuffer.getNumChannels(); ++channel)
            part.copyFrom (channel, 0, renderedBuffer, channel, start, juce::jmin (length, total - start));

    const auto written = writeExportFile (part, rate, folder, categoryName, processorRef.getSettingsCopy(), rrExportEnabled);

    if (written.isEmpty())
        showExportFailure (folder);
}

void TonquilEditor::showExportFailure (const juce::File& folder)
{
    const auto message = folder.isDirectory()
                             ? "The sample could not be written into\n" + folder.getFullPathName()
                             : "The export folder could not be created or is not a folder:\n" + folder.getFullPathName();

    // Asynchronous and tied to nothing of the window's: the host may close the window while it shows.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Export failed")
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}

void TonquilEditor::applyAccentColour (juce::uint32 argb)
{
    processorRef.setAccentColour (argb);
    lookAndFeel.accentColour = juce::Colour (argb);
    lookAndFeel.applyColourScheme();
    canvas.sendLookAndFeelChange();

    if (auto* top = getTopLevelComponent())
        top->repaint();
}

void TonquilEditor::openMakerWebSite()
{
    juce::URL (makerWebAddress).launchInDefaultBrowser();
}

} // namespace qm::tonquil
