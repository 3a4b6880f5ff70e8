#pragma once

#include "PresetManager.h"
#include "ui/OwnedCallOut.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The pop-up in which the user names a new preset: a category (an existing folder, typed, or added with
    "+ Folder") and a name. It checks that both texts are there and hands them, trimmed, to its owner; the
    owner saves. Message thread only. */
class SavePresetDialog : public juce::Component
{
public:
    SavePresetDialog (PresetManager& presetManager, const juce::String& defaultCategory, const juce::String& initialName);
    ~SavePresetDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Called with the trimmed, non-empty category and name as typed, before the dialog's box closes. */
    std::function<void (const juce::String& category, const juce::String& name)> onSave;

    /** Save and Return in the name editor: warns about a blank category or name, else reports and closes. */
    void trySave();

    /** The folder input's answer: selects the item that matches it ignoring case (showing the answer as
        typed), or adds it as a new last item. */
    void selectOrAddCategory (const juce::String& name);

    /** "+ Folder": opens the folder input in a box of its own, owned by this dialog. */
    void showNewFolderInput();

    PresetManager& presetManager;
    juce::Label categoryLabel { {}, "Category:" };
    juce::ComboBox categoryBox;
    juce::TextButton newFolderButton { "+ Folder" };
    juce::Label nameLabel { {}, "Preset Name:" };
    juce::TextEditor nameEditor;
    juce::TextButton saveButton { "Save" };
    juce::TextButton cancelButton { "Cancel" };

    /** The open folder input, if any; it goes with the dialog. */
    std::unique_ptr<qm::tonquil::OwnedCallOut> folderInputBox;

private:
    /** The combo box makes its text editor (and the label that holds it) anew, on a look-and-feel change and
        on each edit: each one it makes hands Escape to the box as the name editor does. */
    struct CategoryEditorWatch : private juce::ComponentListener
    {
        explicit CategoryEditorWatch (juce::ComboBox&);
        ~CategoryEditorWatch() override;

    private:
        void componentChildrenChanged (juce::Component&) override;

        juce::ComboBox& box;
    };

    CategoryEditorWatch categoryEditorWatch { categoryBox };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};

//==============================================================================
/** The small pop-up of "+ Folder": one line for a new category name and OK. */
class FolderNameInput : public juce::Component
{
public:
    FolderNameInput();
    ~FolderNameInput() override;

    void resized() override;

    /** OK and Return: reports the trimmed name when it is not blank, then closes the box in every case. */
    void confirm();

    std::function<void (const juce::String& name)> onConfirm;

    juce::TextEditor nameEditor;
    juce::TextButton okButton { "OK" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderNameInput)
};
