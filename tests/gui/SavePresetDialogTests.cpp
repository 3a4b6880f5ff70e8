/*
 * Tests the save-preset dialog inside an owned call-out box hosted by a window on the desktop,
 * driving it with real key presses and clicks through the window's peer and pumping the message
 * loop after each step. The fixture's `open` rebuilds the store, dialog, box and input every time,
 * records `onSave` calls in `saved` and sets `closed` when the box closes. Warnings are found as
 * "Save Preset" alert windows and dismissed by `closeAlerts`. SetUp must have shown the window
 * before `open`, and TearDown checks that no modal component is left.
 */
#include "GuiTestSupport.h"
#include "presets/SavePresetDialog.h"
#include "ui/OwnedCallOut.h"
#include "ui/EmbeddedFonts.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::tonquil::test
{
namespace
{
    void closeAlerts()
    {
        // Dismisses at most ten open "Save Preset" alerts, one per pass, stopping at the first
        // pass that finds none.
        for (int attempts = 0; attempts < 10; ++attempts)
        {
            auto* alert = findAlert ("Save Preset");

            if (alert == nullptr)
                return;

            alert->exitModalState (0);
            pumpMessages (30);
        }
    }

    void type (PeerInput& input, const juce::String& text)
    {
        // Each character becomes a key press with no modifiers whose text is that character, so a
        // focused text editor inserts it.
        for (auto c : text)
            input.key (juce::KeyPress ((int) c, 0, c));
    }

    /** A text editor reports Return through a posted message. */
    void pressReturn (PeerInput& input)
    {
        input.key (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (50);
    }

    juce::StringArray itemsOf (const juce::ComboBox& box)
    {
        juce::StringArray items;

        // Items are written as "text=id", such as "Kick=1", so one comparison checks both texts
        // and ids.
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));

        return items;
    }
} // namespace

//==============================================================================
/** The dialog as the editor shows it: in an owned call-out box inside a window, over a library in a temporary
    folder. */
struct SavePresetDialogTest : public ::testing::Test
{
    void SetUp() override { showOnDesktop (window); }

    void TearDown() override
    {
        // The box goes first, taking the dialog and any folder input with it; the remaining alerts
        // are closed next, and the final check covers every test.
        dialogBox.reset();
        closeAlerts();
        pumpMessages (30);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    void makeCategoryFolders (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            ASSERT_TRUE (presets.getChild (name).createDirectory());
    }

    SavePresetDialog& open (const juce::String& defaultCategory, const juce::String& initialName = {})
    {
        // The previous input and box are dropped before a new store is made, so repeated opens
        // inside a test's loop start fresh.
        input.reset();
        dialogBox.reset();
        // A new store on each open reads the category folders created up to that moment.
        store = std::make_unique<PresetManager> (presets.folder);
        auto content = std::make_unique<SavePresetDialog> (*store, defaultCategory, initialName);
        content->setSize (360, 200);
        // Saves are only recorded here, which is why no preset file is written and `saved` is what
        // the tests check.
        content->onSave = [this] (const juce::String& category, const juce::String& name) { saved.push_back ({ category, name }); };

        dialogBox = std::make_unique<OwnedCallOut> (std::move (content), window.anchor, window, &lookAndFeel);
        // Closing sets `closed` and destroys the box; tests that wait for `dialogBox == nullptr`
        // depend on this.
        dialogBox->onClosed = [this] { closed = true; dialogBox.reset(); };
        runMessageLoopUntil ([this] { return dialogBox->getBox().isShowing(); }, 5000);
        pumpMessages (50);
        // The input is created only once the box is showing.
        input = std::make_unique<PeerInput> (window);
        return dialog();
    }

    // Valid only while `dialogBox` holds the dialog that `open` put in it.
    SavePresetDialog& dialog() { return static_cast<SavePresetDialog&> (dialogBox->getContent()); }

    void click (juce::Component& target)
    {
        input->click (input->centreOf (target));
        pumpMessages (50);
    }

    /** Opens the folder input with "+ Folder" and gives it a name with OK or Return. */
    void addFolder (const juce::String& name, bool withReturn)
    {
        click (dialog().newFolderButton);
        ASSERT_NE (dialog().folderInputBox, nullptr);
        auto& folderInput = static_cast<FolderNameInput&> (dialog().folderInputBox->getContent());
        // The folder input is driven through its own input object on the same window; its name
        // editor is clicked first to take the focus.
        PeerInput folderKeys (window);
        folderKeys.click (folderKeys.centreOf (folderInput.nameEditor));
        type (folderKeys, name);

        if (withReturn)
            pressReturn (folderKeys);
        else
            folderKeys.click (folderKeys.centreOf (folderInput.okButton));

        // Whether OK or Return was used, the folder input must close within two seconds.
        EXPECT_TRUE (runMessageLoopUntil ([this] { return dialog().folderInputBox == nullptr; }, 2000));
    }

    // Destruction runs in reverse order, so the input, the box and then the store go before the
    // window, the look-and-feel and the temporary folder they rely on.
    TempFolder presets;
    TonquilLookAndFeel lookAndFeel;
    BoxHostWindow window { { 200, 20, 20, 20 } };
    std::unique_ptr<PresetManager> store;
    std::unique_ptr<OwnedCallOut> dialogBox;
    std::unique_ptr<PeerInput> input;
    std::vector<std::pair<juce::String, juce::String>> saved;
    bool closed = false;
};

// Needs the real store (the category list).
TEST_F (SavePresetDialogTest, DefaultCategoryIsShownAsGivenAndSelectsOnlyItsExactFolder)
{
    struct Case { const char* defaultCategory; const char* text; int selectedId; };
    const Case cases[] {
        { "KICK", "KICK", 0 },   // only 'Kick' exists: shown as given, nothing selected
        { "Snare", "Snare", 2 }, // an exact folder name selects its item
        { "", "Kick", 1 },       // no default: the first folder
    };

    makeCategoryFolders ({ "Kick", "Snare" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.defaultCategory);
        auto& d = open (c.defaultCategory);
        EXPECT_EQ (itemsOf (d.categoryBox), juce::StringArray ({ "Kick=1", "Snare=2" }));
        EXPECT_EQ (d.categoryBox.getText(), c.text);
        EXPECT_EQ (d.categoryBox.getSelectedId(), c.selectedId);

        // Only the first case's box is written out as a screenshot.
        if (&c == cases)
            writePng (dialogBox->getBox().createComponentSnapshot (dialogBox->getBox().getLocalBounds()),
                      screenshotFolder().getChildFile ("save_preset_dialog.png"));

        // Saving uses the category as shown, 'KICK' included.
        type (*input, "Deep");
        // Return in the name editor saves; the recorded category must be the text as shown, "KICK"
        // included.
        pressReturn (*input);
        ASSERT_FALSE (saved.empty());
        EXPECT_EQ (saved.back().first, c.text);
        EXPECT_TRUE (runMessageLoopUntil ([this] { return dialogBox == nullptr; }, 2000));
    }
}

TEST_F (SavePresetDialogTest, OpensEmptyWithoutFoldersAndReadyForTheName)
{
    // With "Initial" as the name, the highlighted range 0 to 7 covers all seven letters, so typing
    // replaces the whole name.
    auto& d = open ({}, "Initial");
    EXPECT_EQ (d.categoryBox.getNumItems(), 0);
    EXPECT_EQ (d.categoryBox.getText(), "");
    EXPECT_EQ (d.nameEditor.getText(), "Initial");
    EXPECT_EQ (d.nameEditor.getHighlightedRegion(), juce::Range<int> (0, 7));
    EXPECT_TRUE (d.nameEditor.hasKeyboardFocus (false));

    // Only the text fields take the keys.
    for (auto* component : std::initializer_list<juce::Component*> { &d.categoryBox, &d.newFolderButton, &d.saveButton, &d.cancelButton })
        EXPECT_FALSE (component->getWantsKeyboardFocus());

    EXPECT_EQ (d.nameEditor.getTextToShowWhenEmpty(), "PRESET NAME...");
}

TEST_F (SavePresetDialogTest, BlankTextsWarnAndKeepTheDialogOpen)
{
    struct Case { const char* category; const char* name; const char* warning; };
    const Case cases[] {
        { "", "", "Please enter a category." }, // the category is checked first
        { "   ", "Deep", "Please enter a category." },
        { "Kick", "   ", "Please enter a preset name." },
        { "Kick", "", "Please enter a preset name." },
    };

    // One dialog serves every case, because each warning leaves it open.
    auto& d = open ({});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.category) + "|" + c.name);
        // Texts are set directly, without notifications, to reach cases such as a blank name.
        d.categoryBox.setText (c.category, juce::dontSendNotification);
        d.nameEditor.setText (c.name, false);
        click (d.saveButton);

        // The warning appears asynchronously, so the test waits for it before reading it.
        ASSERT_TRUE (runMessageLoopUntil ([] { return findAlert ("Save Preset") != nullptr; }, 2000));
        // The window's description is its title and message.
        EXPECT_EQ (findAlert ("Save Preset")->getDescription(), juce::String ("Save Preset. ") + c.warning);
        EXPECT_EQ (findAlert ("Save Preset")->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        closeAlerts();

        EXPECT_TRUE (saved.empty());
        EXPECT_FALSE (closed);
        EXPECT_EQ (d.categoryBox.getText(), c.category);
        EXPECT_EQ (d.nameEditor.getText(), c.name);
    }
}

TEST_F (SavePresetDialogTest, SaveAndReturnHandOverTrimmedTextsAndClose)
{
    // The same check runs once through Return and once through the Save button; `saved` and
    // `closed` are reset each round.
    for (const auto withReturn : { true, false })
    {
        SCOPED_TRACE (withReturn ? "Return" : "Save");
        saved.clear();
        closed = false;
        // The default "  My Kicks " and the typed name "  Boom! " must reach `onSave` trimmed, as
        // "My Kicks" and "Boom!".
        auto& d = open ("  My Kicks ");
        type (*input, "  Boom! ");

        if (withReturn)
            pressReturn (*input);
        else
            click (d.saveButton);

        ASSERT_EQ (saved.size(), 1u);
        EXPECT_EQ (saved[0].first, "My Kicks");
        EXPECT_EQ (saved[0].second, "Boom!");
        EXPECT_TRUE (runMessageLoopUntil ([this] { return closed; }, 2000));
    }
}

TEST_F (SavePresetDialogTest, CancelClosesWithoutSaving)
{
    auto& d = open ("Kick", "Deep");
    click (d.cancelButton);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return closed; }, 2000));
    EXPECT_TRUE (saved.empty());
}

// The name editors would keep the key (they consume it), and the typed category's editor would take it to
// cancel the typing: from each field one Escape, through the window's peer, closes the box that holds it.
TEST_F (SavePresetDialogTest, EscapeClosesTheBoxFromAnyField)
{
    enum class Field { name, typedCategory, folderName };

    for (const auto field : { Field::name, Field::typedCategory, Field::folderName })
    {
        SCOPED_TRACE ((int) field);
        closed = false;
        auto& d = open ("Kick");
        juce::TextEditor* editor = &d.nameEditor;

        if (field == Field::typedCategory)
        {
            click (d.categoryBox);
            // Clicking the category box puts a text editor inside it; the test waits until that
            // editor has the focus and checks that it belongs to the box.
            ASSERT_TRUE (runMessageLoopUntil ([&] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; }, 2000));
            editor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
            ASSERT_TRUE (d.categoryBox.isParentOf (editor));
        }
        else if (field == Field::folderName)
        {
            click (d.newFolderButton);
            ASSERT_NE (d.folderInputBox, nullptr);
            editor = &static_cast<FolderNameInput&> (d.folderInputBox->getContent()).nameEditor;
            click (*editor);
        }

        // Something is typed first so that Escape reaches an editor that already holds text and
        // has the focus.
        type (*input, "ab");
        ASSERT_TRUE (editor->hasKeyboardFocus (false));
        input->key (juce::KeyPress (juce::KeyPress::escapeKey));

        // Escape in the folder name closes only the folder input; the dialog stays open with its
        // category unchanged.
        if (field == Field::folderName)
        {
            EXPECT_TRUE (runMessageLoopUntil ([&] { return d.folderInputBox == nullptr; }, 2000));
            EXPECT_FALSE (closed);
            EXPECT_EQ (d.categoryBox.getText(), "Kick");
        }
        else
        {
            EXPECT_TRUE (runMessageLoopUntil ([this] { return closed; }, 2000));
        }

        EXPECT_TRUE (saved.empty());
        // The box is dropped before the next field's round.
        dialogBox.reset();
    }
}

// Named by the "Inter" family, which the look-and-feel draws in the sans regular face.
TEST_F (SavePresetDialogTest, NameEditorsUseTheSansRegularFace)
{
    auto& d = open ("Kick");
    click (d.newFolderButton);
    ASSERT_NE (d.folderInputBox, nullptr);
    auto& folderInput = static_cast<FolderNameInput&> (d.folderInputBox->getContent());
    const auto& sansRegular = getEmbeddedFonts()[EmbeddedFonts::sansRegular];
    ASSERT_NE (sansRegular, nullptr);

    for (auto* editor : { &d.nameEditor, &folderInput.nameEditor })
    {
        // The typefaces are compared by pointer, so the editors must use the embedded sans regular
        // typeface itself, at height 12.
        EXPECT_EQ (editor->getFont().getTypefacePtr(), sansRegular);
        EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 12.0f);
    }
}

TEST_F (SavePresetDialogTest, NameEditorsTakeAtMost64Characters)
{
    // Seventy characters are typed into each editor, and only the first 64 must be kept.
    const auto longText = juce::String::repeatedString ("a", 70);
    auto& d = open ("Kick");
    type (*input, longText);
    EXPECT_EQ (d.nameEditor.getText(), juce::String::repeatedString ("a", 64));

    click (d.newFolderButton);
    ASSERT_NE (d.folderInputBox, nullptr);
    auto& folderInput = static_cast<FolderNameInput&> (d.folderInputBox->getContent());
    PeerInput folderKeys (window);
    folderKeys.click (folderKeys.centreOf (folderInput.nameEditor));
    type (folderKeys, longText);
    EXPECT_EQ (folderInput.nameEditor.getText(), juce::String::repeatedString ("a", 64));
}

// 'kick' and the empty case need the real store (the existing folders as items).
TEST_F (SavePresetDialogTest, NewFolderSelectsAMatchingItemOrAddsOne)
{
    struct Case { const char* typed; bool withReturn; const char* text; int selectedId; juce::StringArray items; };
    const Case cases[] {
        { "kick", true, "kick", 0, { "Kick=1", "Snare=2" } },                // matches 'Kick' ignoring case: no new item
        { "  Snares ", false, "Snares", 3, { "Kick=1", "Snare=2", "Snares=3" } }, // a new last item, selected
        { "   ", true, "Tom", 0, { "Kick=1", "Snare=2" } },                  // blank: the input closes, nothing changes
    };

    makeCategoryFolders ({ "Kick", "Snare" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The dialog opens with "Tom", which is not an existing folder, so the blank case keeps
        // "Tom" with nothing selected.
        auto& d = open ("Tom");
        addFolder (c.typed, c.withReturn);
        EXPECT_EQ (d.categoryBox.getText(), c.text);
        EXPECT_EQ (d.categoryBox.getSelectedId(), c.selectedId);
        EXPECT_EQ (itemsOf (d.categoryBox), c.items);
        EXPECT_FALSE (closed);
        dialogBox.reset();
    }

    // No folder is made until a preset is saved in it.
    EXPECT_FALSE (presets.getChild ("Snares").exists());
}

TEST_F (SavePresetDialogTest, WhileTheFolderInputIsOpenTheDialogTakesNoClicks)
{
    auto& d = open ("Kick");
    click (d.newFolderButton);
    ASSERT_NE (d.folderInputBox, nullptr);

    // With the folder input open, a click on Save must neither save nor raise a warning.
    click (d.saveButton);
    pumpMessages (100);
    EXPECT_TRUE (saved.empty());
    EXPECT_EQ (findAlert ("Save Preset"), nullptr);
}

//==============================================================================
TEST_F (SavePresetDialogTest, GoingWithItsFolderInputOrWarningOpenLeavesNothingThatReachesIt)
{
    // The owner deletes the dialog's box under the open folder input: both go at once.
    {
        auto& d = open ("Kick");
        click (d.newFolderButton);
        ASSERT_NE (d.folderInputBox, nullptr);
        // This pointer becomes null once its component is deleted, which shows that the folder
        // input went at the same moment as the box.
        juce::Component::SafePointer<juce::Component> folderInput (&d.folderInputBox->getContent());
        dialogBox.reset();
        EXPECT_EQ (folderInput, nullptr);
        pumpMessages (100);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    // The warning has no owner: it stays open after the dialog went and closes on its own terms.
    {
        open ({});
        // Opening with no category makes Save raise the warning.
        click (dialog().saveButton);
        ASSERT_TRUE (runMessageLoopUntil ([] { return findAlert ("Save Preset") != nullptr; }, 2000));
        dialogBox.reset();
        pumpMessages (50);
        ASSERT_NE (findAlert ("Save Preset"), nullptr);
        // The alert is closed through its own OK button, after the dialog has already gone.
        findAlert ("Save Preset")->triggerButtonClick ("OK");
        EXPECT_TRUE (runMessageLoopUntil ([] { return findAlert ("Save Preset") == nullptr; }, 2000));
        EXPECT_TRUE (saved.empty());
    }
}

} // namespace qm::tonquil::test
