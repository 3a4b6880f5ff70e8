/*
 * Shows a save form inside a call-out box: a category combo box filled from the library's category
 * folders that also takes typed text, a name editor, and a button that opens a second call-out for
 * a new folder name. Save trims both fields, warns about an empty one, passes them to onSave and
 * then closes the enclosing box if the dialog still exists. One shared key listener lets Escape
 * close the box from any text field. CategoryEditorWatch attaches that listener to each editor the
 * combo box shows. A confirmed folder name becomes the selected category.
 */
#include "SavePresetDialog.h"

#include "ui/TonquilLookAndFeel.h"

namespace
{
    // Applied to each editor through setInputRestrictions, so typed preset names and folder names
    // stop at 64 characters.
    constexpr int maximumNameLength = 64;
    const juce::Colour placeholderColour { 0xff808080 };

    // Finds the nearest enclosing CallOutBox. A component that is not inside one is left as it is.
    void closeCallOutBox (juce::Component& content)
    {
        if (auto* box = content.findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }

    /** Escape closes the box from any field. A text editor would take the key itself (a name editor consumes
        it, the combo box's editor cancels the typing with it), so it is heard before the editor sees it. */
    struct CloseOnEscape : public juce::KeyListener
    {
        // Only Escape is taken, and every other key returns false so the editor still gets it.
        // origin is the component the key went to, and its box is dismissed.
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
        {
            if (origin == nullptr || key != juce::KeyPress (juce::KeyPress::escapeKey))
                return false;

            closeCallOutBox (*origin);
            return true;
        }
    };

    // Holds no state, so one serves every field of every dialog, and outlives them all.
    juce::KeyListener& closeOnEscape()
    {
        // Created on first use and kept until the program ends, so editors that still hold its
        // address never outlive it.
        static CloseOnEscape listener;
        return listener;
    }

    // Shared by the dialog's name field and the folder input, so both get the same placeholder,
    // font, length limit and Escape handling.
    void prepareNameEditor (juce::TextEditor& editor, const juce::String& placeholder)
    {
        editor.setTextToShowWhenEmpty (placeholder, placeholderColour);
        // The sans face in its regular weight, the one the look-and-feel gives the "Inter" family; named by
        // family, the font would resolve through the default look-and-feel, not this window's.
        editor.setFont (qm::tonquil::getSansFont (12.0f));
        editor.setInputRestrictions (maximumNameLength);
        editor.addKeyListener (&closeOnEscape());
    }

    void warn (const juce::String& message)
    {
        // No associated component: the box outlives the dialog, which may be gone before it is closed.
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("Save Preset")
                                 .withMessage (message)
                                 .withButton ("OK");
        // With a null callback nothing is told when OK is pressed. The box is asynchronous, so
        // trySave returns at once and the dialog stays open for a correction.
        juce::AlertWindow::showAsync (options, static_cast<juce::ModalComponentManager::Callback*> (nullptr));
    }
} // namespace

//==============================================================================
SavePresetDialog::SavePresetDialog (PresetManager& manager, const juce::String& defaultCategory, const juce::String& initialName)
    : presetManager (manager)
{
    for (auto* label : { &categoryLabel, &nameLabel })
    {
        label->setFont (qm::tonquil::getHeavyFont (11.0f, false));
        label->setJustificationType (juce::Justification::centredRight);
    }

    // trySave reads the box's text, not its selected item, so a category with no folder yet can be
    // typed.
    categoryBox.setEditableText (true);
    categoryBox.setWantsKeyboardFocus (false);

    const auto categories = presetManager.getCategories();

    // Ids start at 1 because a ComboBox id of 0 means no selection. Empty names are skipped
    // because an item needs text.
    for (int i = 0; i < categories.size(); ++i)
        if (categories[i].isNotEmpty())
            categoryBox.addItem (categories[i], i + 1);

    // A caller's default category wins even when no folder has that name. Without one the first
    // sorted category is chosen, and with no categories the box starts empty.
    if (defaultCategory.isNotEmpty())
        categoryBox.setText (defaultCategory, juce::dontSendNotification);
    else if (categoryBox.getNumItems() > 0)
        categoryBox.setSelectedItemIndex (0, juce::dontSendNotification);

    newFolderButton.onClick = [this] { showNewFolderInput(); };
    newFolderButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    prepareNameEditor (nameEditor, "PRESET NAME...");
    nameEditor.onReturnKey = [this] { trySave(); };

    if (initialName.isNotEmpty())
    {
        // The initial name is selected whole, so typing replaces it at once.
        nameEditor.setText (initialName, false);
        nameEditor.selectAll();
    }

    // The window opens ready for the name: the category usually comes filled in.
    nameEditor.setExplicitFocusOrder (1);

    saveButton.onClick = [this] { trySave(); };
    cancelButton.onClick = [this] { closeCallOutBox (*this); };

    // The buttons leave the keys to the text fields.
    for (auto* button : { &newFolderButton, &saveButton, &cancelButton })
        button->setWantsKeyboardFocus (false);

    for (auto* child : std::initializer_list<juce::Component*> { &categoryLabel, &categoryBox, &newFolderButton, &nameLabel,
                                                                 &nameEditor, &saveButton, &cancelButton })
        addAndMakeVisible (child);

    setSize (330, 120);
}

SavePresetDialog::~SavePresetDialog()
{
    // The folder input reports to this dialog: it goes first.
    folderInputBox.reset();
}

void SavePresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (qm::tonquil::getAccentColour (*this));
}

void SavePresetDialog::resized()
{
    // For example, 330 by 120 less the margins leaves 310 by 104. Three 26-pixel rows with gaps of
    // 8 and 10 use 96 of that.
    auto area = getLocalBounds().reduced (10, 8);

    auto firstRow = area.removeFromTop (26);
    categoryLabel.setBounds (firstRow.removeFromLeft (82));
    firstRow.removeFromLeft (4);
    // The label takes 82 pixels and a gap 4, the button the rightmost 74. The combo box gets the
    // remaining 150 less 4, which is 146 wide.
    newFolderButton.setBounds (firstRow.removeFromRight (74).reduced (2, 1));
    categoryBox.setBounds (firstRow.withTrimmedRight (4));

    area.removeFromTop (8);
    auto secondRow = area.removeFromTop (26);
    nameLabel.setBounds (secondRow.removeFromLeft (82));
    secondRow.removeFromLeft (4);
    nameEditor.setBounds (secondRow);

    area.removeFromTop (10);
    auto thirdRow = area.removeFromTop (26);
    // Laid out from the right: Cancel at the edge, then a 6-pixel gap, then Save.
    cancelButton.setBounds (thirdRow.removeFromRight (80).reduced (2, 1));
    thirdRow.removeFromRight (6);
    saveButton.setBounds (thirdRow.removeFromRight (80).reduced (2, 1));
}

void SavePresetDialog::trySave()
{
    const auto category = categoryBox.getText().trim();
    const auto name = nameEditor.getText().trim();

    if (category.isEmpty())
    {
        warn ("Please enter a category.");
        return;
    }

    if (name.isEmpty())
    {
        warn ("Please enter a preset name.");
        return;
    }

    // onSave may destroy this dialog, for instance by closing its box. The SafePointer then reads
    // null, and the dialog is not touched again.
    const SafePointer<SavePresetDialog> self (this);

    if (onSave != nullptr)
        onSave (category, name);

    if (self != nullptr)
        closeCallOutBox (*this);
}

void SavePresetDialog::selectOrAddCategory (const juce::String& name)
{
    // The match ignores case, so typing "bass" when "Bass" is listed adds no second item. The
    // typed spelling is still shown.
    for (int i = 0; i < categoryBox.getNumItems(); ++i)
    {
        if (categoryBox.getItemText (i).equalsIgnoreCase (name))
        {
            categoryBox.setText (name, juce::dontSendNotification);
            return;
        }
    }

    // An empty name adds no item but still clears the box's text.
    if (name.isNotEmpty())
        categoryBox.addItem (name, categoryBox.getNumItems() + 1);

    categoryBox.setText (name, juce::dontSendNotification);
}

void SavePresetDialog::showNewFolderInput()
{
    auto input = std::make_unique<FolderNameInput>();
    // The callback captures this. It relies on folderInputBox being owned by the dialog and reset
    // in its destructor.
    input->onConfirm = [this] (const juce::String& name) { selectOrAddCategory (name); };

    // In the same window as the dialog's own box, over it.
    auto* window = getTopLevelComponent();

    // When the dialog sits in a CallOutBox that has a parent, the new call-out goes into that
    // parent rather than the top-level window.
    if (auto* dialogBox = findParentComponentOfClass<juce::CallOutBox>())
        if (auto* boxParent = dialogBox->getParentComponent())
            window = boxParent;

    folderInputBox = std::make_unique<qm::tonquil::OwnedCallOut> (std::move (input), newFolderButton, *window, &getLookAndFeel());
    folderInputBox->onClosed = [this] { folderInputBox.reset(); };
}

//==============================================================================
SavePresetDialog::CategoryEditorWatch::CategoryEditorWatch (juce::ComboBox& comboBox) : box (comboBox)
{
    // The check runs once at once, so a text label the combo box already holds is hooked too.
    box.addComponentListener (this);
    componentChildrenChanged (box);
}

SavePresetDialog::CategoryEditorWatch::~CategoryEditorWatch()
{
    box.removeComponentListener (this);
}

void SavePresetDialog::CategoryEditorWatch::componentChildrenChanged (juce::Component&)
{
    for (auto* child : box.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // The editable combo box edits through a child Label that makes a fresh editor each
            // time. Each new editor gets the Escape listener as it appears. Assigning onEditorShow
            // again replaces the earlier hook rather than adding a second one.
            label->onEditorShow = [label]
            {
                if (auto* editor = label->getCurrentTextEditor())
                    editor->addKeyListener (&closeOnEscape());
            };
        }
    }
}

//==============================================================================
FolderNameInput::FolderNameInput()
{
    prepareNameEditor (nameEditor, "NEW FOLDER NAME...");
    // Return and the OK button both lead to confirm.
    nameEditor.onReturnKey = [this] { confirm(); };

    okButton.onClick = [this] { confirm(); };
    okButton.setWantsKeyboardFocus (false);

    addAndMakeVisible (nameEditor);
    addAndMakeVisible (okButton);
    setSize (240, 46);
}

FolderNameInput::~FolderNameInput() = default;

void FolderNameInput::resized()
{
    auto area = getLocalBounds().reduced (6, 8);
    okButton.setBounds (area.removeFromRight (42).reduced (1, 0));
    nameEditor.setBounds (area.withTrimmedRight (4));
}

void FolderNameInput::confirm()
{
    const auto text = nameEditor.getText().trim();

    // Text that is empty after trimming reports nothing, yet the box still closes.
    if (text.isNotEmpty() && onConfirm != nullptr)
        onConfirm (text);

    closeCallOutBox (*this);
}
