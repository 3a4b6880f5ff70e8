#include "TonquilEditor.h"

#include "preferences/ExportOptions.h"

namespace qm::tonquil
{

// Program changes reach parameterChanged at once and ask for a render and an auto-play; the buttons play
// their result on the fourth tick instead, once the render has had its 50 ms.
void TonquilEditor::afterRandomise (const std::function<void()>& action)
{
    action();
    autoPlayPending = false;
    pendingPlayTicks = 4;
}

void TonquilEditor::onRandomiseAll()
{
    processorRef.randomizer.randomizeAll();
    multibandVisualizer.repaint();
}

void TonquilEditor::onRoundRobin()
{
    processorRef.randomizer.applyRoundRobinVariation();
    autoPlayPending = false;
    pendingPlayTicks = 4;
}

void TonquilEditor::onInit()
{
    processorRef.resetKnobsToDefaults();
    autoPlayPending = false;
    pendingPlayTicks = 4;
}

void TonquilEditor::onSampleTypeChosen()
{
    const int category = sampleTypeBox.getSelectedId() - 1;

    if (category < 0)
        return;

    processorRef.setParameterReal ("global_tag", (float) category);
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
    const auto& settings = processorRef.settings;
    return getFormatNames()[settings.format] + juce::String::fromUTF8 (" \xc2\xb7 ")
         + getBitDepthNames()[settings.bitDepth] + juce::String::fromUTF8 (" \xc2\xb7 ")
         + getSampleRateNames()[settings.rate];
}

void TonquilEditor::openMakerWebSite()
{
    juce::URL (makerWebAddress).launchInDefaultBrowser();
}

} // namespace qm::tonquil
