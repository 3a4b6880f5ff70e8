#include "TonquilEditor.h"

#include "processor/UserSettings.h"

namespace qm::tonquil
{

void TonquilEditor::mouseDown (const juce::MouseEvent& e)
{
    // Heard for the whole window (the editor listens to its children too); the Options button keeps the
    // window, as it brings it to the front.
    if (prefsWindow == nullptr)
        return;

    const auto* source = e.eventComponent;

    if (source == &optionsButton || optionsButton.isParentOf (source))
        return;

    prefsWindow.reset();
}

void TonquilEditor::openPreferences()
{
    if (prefsWindow != nullptr)
    {
        prefsWindow->toFront (true);
        return;
    }

    auto window = std::make_unique<PrefsWindow> (processorRef, lookAndFeel);
    auto& page = window->getSettingsPage();
    page.onColourChanged = [this] (juce::Colour c) { onPrefsColourChanged (c); };
    page.onSettingsChanged = [this] { onPrefsSettingsChanged(); };
    page.onPipette = [this] { onPrefsPipette(); };

    // Never deleted inside its own callback: the close is posted, and deletes only this window (the weak
    // pointer, unlike an address, cannot mistake a newer window at the same place for it).
    window->onClose = [safe = SafePointer<TonquilEditor> (this), self = SafePointer<PrefsWindow> (window.get())]
    {
        juce::MessageManager::callAsync ([safe, self]
        {
            if (safe != nullptr && self != nullptr)
                safe->closePreferences (self.getComponent());
        });
    };

    window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->toFront (true);
    prefsWindow = std::move (window);
}

void TonquilEditor::closePreferences (const PrefsWindow* window)
{
    if (prefsWindow != nullptr && prefsWindow.get() == window)
        prefsWindow.reset();
}

void TonquilEditor::onPrefsColourChanged (juce::Colour colour)
{
    applyAccentColour (colour.getARGB());

    if (prefsWindow != nullptr)
    {
        prefsWindow->setBackgroundColour (lookAndFeel.accentColour);
        prefsWindow->repaint();
    }
}

void TonquilEditor::onPrefsSettingsChanged()
{
    saveSettings (processorRef.getSettingsCopy());
    waveformView.repaint();
}

void TonquilEditor::onPrefsPipette()
{
    const SafePointer<TonquilEditor> safe (this);
    const SafePointer<PrefsWindow> window (prefsWindow.get());

    juce::MessageManager::callAsync ([safe, window]
    {
        if (safe != nullptr && window != nullptr)
            safe->closePreferences (window.getComponent());
    });

    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
            safe->startColourPipette();
    });
}

void TonquilEditor::startColourPipette()
{
    if (colourPickTimer != nullptr)
        return;

    // The pipette reports from inside its own timer callback, so it is deleted afterwards, posted, and only
    // if it is still the one this editor holds. It ends with the editor, so only a live editor hears it.
    colourPickTimer = std::make_unique<WinColorPickTimer> ([safe = SafePointer<TonquilEditor> (this)] (juce::uint32 argb)
    {
        if (safe == nullptr)
            return;

        juce::MessageManager::callAsync ([safe, finished = safe->colourPickTimer.get()]
        {
            if (safe != nullptr && safe->colourPickTimer.get() == finished)
                safe->colourPickTimer.reset();
        });

        safe->onPipetteColourPicked (argb);
    }, ScreenAccess::createForThisSystem());

    colourPickTimer->startTimer (WinColorPickTimer::intervalMs);
}

void TonquilEditor::onPipetteColourPicked (juce::uint32 argb)
{
    if (argb == 0)
        return;

    juce::MessageManager::callAsync ([safe = SafePointer<TonquilEditor> (this), argb]
    {
        if (safe != nullptr)
            safe->applyPickedColour (juce::Colour (argb));
    });
}

void TonquilEditor::applyPickedColour (juce::Colour colour)
{
    applyAccentColour (colour.getARGB());
    saveSettings (processorRef.getSettingsCopy());
}

} // namespace qm::tonquil
