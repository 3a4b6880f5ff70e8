#include "TonquilEditor.h"

#include "presets/PresetBrowser.h"
#include "presets/SavePresetDialog.h"

namespace qm::tonquil
{

namespace
{
    const juce::String overwriteTitle { "Overwrite preset" };

    juce::String categoryOfKey (const juce::String& key)
    {
        return key.contains ("/") ? key.upToFirstOccurrenceOf ("/", false, false) : key;
    }

    juce::String nameOfKey (const juce::String& key)
    {
        return key.fromFirstOccurrenceOf ("/", false, false);
    }

    // Messages go through the asynchronous alert, tied to nothing of the window's (JUCE 7's AlertWindow keeps
    // a plain pointer to an associated component, which a host can delete under an open message).
    void showWarning (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title)
                                          .withMessage (message)
                                          .withButton ("OK"),
                                      nullptr);
    }
} // namespace

//==============================================================================
void TonquilEditor::rebuildPresetList()
{
    // The current preset keeps its place by its key, or has none when the browser deleted it.
    const auto currentKey = juce::isPositiveAndBelow (currentPresetIndex, presetKeys.size()) ? presetKeys[currentPresetIndex]
                                                                                             : juce::String();
    presetKeys.clear();

    for (const auto& category : presetManager.getCategories())
        for (const auto& name : presetManager.getPresetNames (category))
            presetKeys.add (category + "/" + name);

    currentPresetIndex = currentKey.isEmpty() ? -1 : presetKeys.indexOf (currentKey);
    updateSaveOverEnabled();
}

void TonquilEditor::updateSaveOverEnabled()
{
    saveOverButton.setEnabled (juce::isPositiveAndBelow (currentPresetIndex, presetKeys.size()));
}

juce::String TonquilEditor::currentStateText() const
{
    juce::MemoryBlock blob;
    processorRef.getStateInformation (blob);
    return blob.toBase64Encoding();
}

//==============================================================================
void TonquilEditor::showSavePresetDialog()
{
    auto dialog = std::make_unique<SavePresetDialog> (presetManager, currentCategoryName(), juce::String());
    dialog->setSize (360, 200);
    dialog->onSave = [safe = SafePointer<TonquilEditor> (this)] (const juce::String& category, const juce::String& name)
    {
        if (safe != nullptr)
            safe->onPresetSaved (category, name);
    };

    // Inside the window: a box of its own on the desktop shows on black where no compositor runs.
    saveDialogCallOut = std::make_unique<OwnedCallOut> (std::move (dialog), savePresetButton, *this, &lookAndFeel);
    saveDialogCallOut->onClosed = [safe = SafePointer<TonquilEditor> (this)]
    {
        if (safe != nullptr)
            safe->saveDialogCallOut.reset();
    };
}

void TonquilEditor::onPresetSaved (const juce::String& category, const juce::String& name)
{
    if (! presetManager.isAvailable())
    {
        showWarning ("Save Preset", "There is no folder for presets on this system, so nothing was saved.");
        return;
    }

    const PresetManager::Preset preset { name, category, currentStateText() };

    // A typed name that maps onto another preset's file (for example "Boom!" and "Boom?") replaces it only
    // after the same question as Save over.
    const auto target = presetManager.getPresetFile (category, name);
    PresetManager::Preset existing;

    if (target.exists()
        && ! (PresetManager::readPresetFile (target, existing) && existing.name == name && existing.category == category))
    {
        askBeforeReplacing (target.getFileNameWithoutExtension(), [this, preset] { storeNewPreset (preset); });
        return;
    }

    storeNewPreset (preset);
}

void TonquilEditor::storeNewPreset (const PresetManager::Preset& preset)
{
    if (! presetManager.savePreset (preset))
    {
        showWarning ("Save Preset", "The preset \"" + preset.name + "\" could not be saved into\n"
                                        + presetManager.getPresetFile (preset.category, preset.name).getParentDirectory().getFullPathName());
        return;
    }

    rebuildPresetList();
    const auto file = presetManager.getPresetFile (preset.category, preset.name);
    currentPresetIndex = presetKeys.indexOf (file.getParentDirectory().getFileName() + "/" + file.getFileNameWithoutExtension());
    updateSaveOverEnabled();
    presetLabel.setText (preset.name, juce::dontSendNotification);
}

void TonquilEditor::askBeforeReplacing (const juce::String& storedName, std::function<void()> replace)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (overwriteTitle)
                                      .withMessage ("Overwrite \"" + storedName + "\" with the current settings?")
                                      .withButton ("Overwrite")
                                      .withButton ("Cancel"),
                                  [safe = SafePointer<TonquilEditor> (this), replace = std::move (replace)] (int answer)
                                  {
                                      // The first button answers 1; a window closed meanwhile does nothing.
                                      if (safe != nullptr && answer == 1)
                                          replace();
                                  });
}

//==============================================================================
void TonquilEditor::showPresetBrowser()
{
    auto browser = std::make_unique<PresetBrowser> (presetManager, currentCategoryName());
    browser->setSize (520, 420);
    browser->onPresetChosen = [safe = SafePointer<TonquilEditor> (this)] (const PresetManager::Preset& preset, const PresetRef& listedAs)
    {
        if (safe != nullptr)
            safe->onPresetChosen (preset, listedAs);
    };
    browser->onLibraryChanged = [safe = SafePointer<TonquilEditor> (this)]
    {
        if (safe != nullptr)
            safe->rebuildPresetList();
    };

    browserCallOut = std::make_unique<OwnedCallOut> (std::move (browser), presetLabel, *this, &lookAndFeel);
    browserCallOut->onClosed = [safe = SafePointer<TonquilEditor> (this)]
    {
        if (safe != nullptr)
            safe->browserCallOut.reset();
    };
}

void TonquilEditor::onPresetChosen (const PresetManager::Preset& preset, const PresetRef& listedAs)
{
    if (! applyPreset (preset))
        return;

    // The current preset is where the file was listed, whatever its attributes claim.
    currentPresetIndex = presetKeys.indexOf (listedAs.category + "/" + listedAs.name);
    updateSaveOverEnabled();
}

bool TonquilEditor::applyPreset (const PresetManager::Preset& preset)
{
    // The state goes through the processor's own checks, as a host's does: a preset file is as untrusted
    // as a project file, and only the processor knows which states it can read safely.
    juce::MemoryBlock blob;

    if (! PresetManager::decodeStateText (preset.state, blob)
        || ! processorRef.applyStateInformation (blob.getData(), (int) blob.getSize()))
    {
        showWarning ("Load Preset", "The preset \"" + preset.name + "\" holds no settings this plug-in can read.");
        return false;
    }

    presetLabel.setText (preset.name, juce::dontSendNotification);
    multibandVisualizer.repaint();
    return true;
}

void TonquilEditor::stepPreset (int target)
{
    const auto n = presetKeys.size();

    if (n == 0)
        return;

    // The row moves only with a preset that was applied: a failed step leaves the label, the index and
    // Save over on the preset that is really loaded.
    const auto index = ((target % n) + n) % n;
    const auto key = presetKeys[index];
    PresetManager::Preset preset;

    if (! presetManager.loadPreset (categoryOfKey (key), nameOfKey (key), preset))
    {
        showWarning ("Load Preset", "The preset \"" + nameOfKey (key) + "\" could not be read.");
        return;
    }

    if (! applyPreset (preset))
        return;

    currentPresetIndex = index;
    updateSaveOverEnabled();
}

//==============================================================================
void TonquilEditor::confirmOverwrite()
{
    if (! juce::isPositiveAndBelow (currentPresetIndex, presetKeys.size()))
        return;

    const auto key = presetKeys[currentPresetIndex];
    askBeforeReplacing (nameOfKey (key), [this, key] { overwriteCurrentPreset (key); });
}

void TonquilEditor::overwriteCurrentPreset (const juce::String& key)
{
    const auto category = categoryOfKey (key);
    const auto name = nameOfKey (key);

    if (! presetManager.savePresetAt (category, name, { name, category, currentStateText() }))
    {
        showWarning ("Save Preset", "The preset \"" + name + "\" could not be saved over.");
        return;
    }

    presetLabel.setText (name, juce::dontSendNotification);
}

} // namespace qm::tonquil
