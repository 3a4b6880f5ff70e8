#include "EditorTestSupport.h"
#include "presets/PresetBrowser.h"
#include "presets/SavePresetDialog.h"

#include <map>

namespace qm::tonquil::test
{
namespace
{
    /** Every file of the presets tree with a hash of its contents: what a test compares before and after. */
    std::map<juce::String, juce::String> treeOf (const juce::File& folder)
    {
        std::map<juce::String, juce::String> tree;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        {
            const auto& file = entry.getFile();
            tree[file.getRelativePathFrom (folder)] = file.isDirectory() ? juce::String ("<folder>")
                                                                         : juce::String::toHexString (file.loadFileAsString().hashCode64());
        }

        return tree;
    }

    std::vector<juce::String> changedPaths (const std::map<juce::String, juce::String>& before, const std::map<juce::String, juce::String>& after)
    {
        std::vector<juce::String> changed;

        for (const auto& [path, hash] : before)
            if (after.count (path) == 0 || after.at (path) != hash)
                changed.push_back (path);

        for (const auto& [path, hash] : after)
            if (before.count (path) == 0)
                changed.push_back (path);

        return changed;
    }

    /** Answers the open question with its button's text. */
    bool answer (const juce::String& title, const juce::String& buttonText)
    {
        if (! runMessageLoopUntil ([&] { return findAlert (title) != nullptr; }, 3000))
            return false;

        auto* alert = findAlert (title);

        for (int i = 0; i < alert->getNumButtons(); ++i)
        {
            if (auto* button = dynamic_cast<juce::Button*> (alert->getChildComponent (i)); button != nullptr && button->getButtonText() == buttonText)
            {
                button->triggerClick();
                return runMessageLoopUntil ([&] { return findAlert (title) == nullptr; }, 3000);
            }
        }

        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == buttonText)
            {
                button->triggerClick();
                return runMessageLoopUntil ([&] { return findAlert (title) == nullptr; }, 3000);
            }

        return false;
    }
} // namespace

struct PresetRow : public EditorWindowTest
{
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        loadSlot (0, samples.getChild ("kicks"), 3);
        openEditor();
        presets = window().presetManager.getPresetsFolder();
    }

    /** Saves the current sound through the Save button's dialog. */
    void saveThroughDialog (const juce::String& category, const juce::String& name)
    {
        auto& w = window();
        w.savePresetButton.triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return w.saveDialogCallOut != nullptr; }, 2000));
        auto& dialog = dynamic_cast<SavePresetDialog&> (w.saveDialogCallOut->getContent());
        dialog.categoryBox.setText (category, juce::dontSendNotification);
        dialog.nameEditor.setText (name, false);
        dialog.saveButton.triggerClick();
        runMessageLoopUntil ([&] { return w.saveDialogCallOut == nullptr; }, 2000);
    }

    TempFolder samples;
    juce::File presets;
};

TEST_F (PresetRow, SavesLoadsAndStepsThroughPresets)
{
    auto& w = window();
    EXPECT_EQ (w.presetLabel.getText(), "(init)");
    EXPECT_FALSE (w.saveOverButton.isEnabled());
    w.prevPresetButton.triggerClick(); // nothing to step to
    pumpMessages (30);
    EXPECT_EQ (w.presetLabel.getText(), "(init)");

    setParameter ("slot0_dly", 120.0f);
    const auto savedDelay = parameterValue ("slot0_dly");
    const auto savedFile = processor->getSlotFile (0);
    saveThroughDialog ("My Kicks", "Boom!");

    const auto file = presets.getChildFile ("My Kicks/Boom_.xml");
    ASSERT_TRUE (file.existsAsFile());
    PresetManager::Preset stored;
    ASSERT_TRUE (PresetManager::readPresetFile (file, stored));
    EXPECT_EQ (stored.name, "Boom!");
    EXPECT_EQ (stored.category, "My Kicks");

    juce::MemoryBlock blob, current;
    ASSERT_TRUE (PresetManager::decodeStateText (stored.state, blob));
    processor->getStateInformation (current);
    EXPECT_EQ (blob, current);

    EXPECT_EQ (w.presetLabel.getText(), "Boom!");
    EXPECT_TRUE (w.saveOverButton.isEnabled());
    ASSERT_EQ (w.presetKeys, juce::StringArray ("My Kicks/Boom_"));

    // Two more, then the chevrons wrap both ways and load what they reach.
    setParameter ("slot0_dly", 30.0f);
    saveThroughDialog ("My Kicks", "Crack");
    saveThroughDialog ("Snares", "Dry");
    ASSERT_EQ (w.presetKeys.size(), 3);

    const auto click = [] (juce::Button& button) { button.triggerClick(); pumpMessages (30); };

    w.currentPresetIndex = -1;
    w.presetLabel.setText ("(init)", juce::dontSendNotification);
    click (w.prevPresetButton);
    EXPECT_EQ (w.presetLabel.getText(), "Dry");
    click (w.nextPresetButton);
    EXPECT_EQ (w.presetLabel.getText(), "Boom!");
    EXPECT_FLOAT_EQ (parameterValue ("slot0_dly"), savedDelay);
    EXPECT_EQ (processor->getSlotFile (0), savedFile);
    click (w.prevPresetButton);
    EXPECT_EQ (w.presetLabel.getText(), "Dry");
    w.currentPresetIndex = -1;
    click (w.nextPresetButton);
    EXPECT_EQ (w.presetLabel.getText(), "Boom!");
}

TEST_F (PresetRow, OnlyThePathTheUserMeantChanges)
{
    auto& w = window();
    saveThroughDialog ("Kicks", "Boom!");

    // Made outside the plug-in: a folder the name rule would change, a file with a leading space, and a
    // copy of a preset whose attributes name another place.
    ASSERT_TRUE (presets.getChildFile ("Kicks!").createDirectory());
    ASSERT_TRUE (presets.getChildFile ("Kicks/Boom_.xml").copyFileTo (presets.getChildFile ("Kicks!/ Deep.xml")));
    ASSERT_TRUE (presets.getChildFile ("Kicks/Boom_.xml").copyFileTo (presets.getChildFile ("Kicks/Copy.xml")));
    w.rebuildPresetList();

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::vector<juce::String> mayChange;
    };

    const Case cases[] {
        { "a typed name colliding with another preset, cancelled",
          [&] { saveThroughDialog ("Kicks", "Boom?"); answer ("Overwrite preset", "Cancel"); }, {} },
        { "the same, confirmed",
          [&] { saveThroughDialog ("Kicks", "Boom?"); answer ("Overwrite preset", "Overwrite"); }, { "Kicks/Boom_.xml" } },
        { "save over a copied file",
          [&] { w.stepPreset (w.presetKeys.indexOf ("Kicks/Copy")); w.confirmOverwrite(); answer ("Overwrite preset", "Overwrite"); },
          { "Kicks/Copy.xml" } },
        { "save over a listed entry with a leading space",
          [&] { w.stepPreset (w.presetKeys.indexOf ("Kicks!/ Deep")); w.confirmOverwrite(); answer ("Overwrite preset", "Overwrite"); },
          { "Kicks!/ Deep.xml" } },
        { "save over, cancelled",
          [&] { w.stepPreset (0); w.confirmOverwrite(); answer ("Overwrite preset", "Cancel"); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setParameter ("slot0_dly", (float) juce::Random::getSystemRandom().nextInt (200));
        const auto before = treeOf (presets);
        c.act();
        pumpMessages (50);
        const auto changed = changedPaths (before, treeOf (presets));

        for (const auto& path : changed)
            EXPECT_TRUE (std::find (c.mayChange.begin(), c.mayChange.end(), path) != c.mayChange.end()) << path;
    }
}

TEST_F (PresetRow, ALoadedPresetIsCurrentWhereItWasListed)
{
    auto& w = window();
    saveThroughDialog ("Kicks", "Deep");
    ASSERT_TRUE (presets.getChildFile ("Other").createDirectory());
    ASSERT_TRUE (presets.getChildFile ("Kicks/Deep.xml").copyFileTo (presets.getChildFile ("Other/Shared.xml")));
    w.rebuildPresetList();

    w.showPresetBrowser();
    ASSERT_NE (w.browserCallOut, nullptr);
    auto& browser = dynamic_cast<PresetBrowser&> (w.browserCallOut->getContent());
    PresetManager::Preset preset;
    ASSERT_TRUE (w.presetManager.loadPreset ("Other", "Shared", preset));
    browser.onPresetChosen (preset, { "Other", "Shared" });

    // The file's attributes say Kicks/Deep; Save over must write where it was listed.
    EXPECT_EQ (w.presetKeys[w.currentPresetIndex], "Other/Shared");
    EXPECT_EQ (w.presetLabel.getText(), "Deep");
}

TEST_F (PresetRow, FailuresAreShownAndTheLabelStays)
{
    auto& w = window();

    // A preset whose state is not one the plug-in wrote.
    presets.getChildFile ("Odd").createDirectory();
    PresetManager::Preset odd { "Odd one", "Odd", juce::MemoryBlock ("not a state", 11).toBase64Encoding() };
    ASSERT_TRUE (w.presetManager.savePreset (odd));
    w.rebuildPresetList();
    juce::MemoryBlock before, after;
    processor->getStateInformation (before);

    w.nextPresetButton.triggerClick();
    EXPECT_TRUE (answer ("Load Preset", "OK"));
    EXPECT_EQ (w.presetLabel.getText(), "(init)");
    processor->getStateInformation (after);
    EXPECT_EQ (before, after);

    // A save that cannot be written: the category's name is taken by a file.
    ASSERT_TRUE (presets.getChildFile ("Blocked").replaceWithText ("a file, not a folder"));
    saveThroughDialog ("Blocked", "Nope");
    EXPECT_TRUE (answer ("Save Preset", "OK"));
    EXPECT_EQ (w.presetLabel.getText(), "(init)");
}

// The host may close the window while a box, a menu, a confirmation or a question is open.
TEST_F (PresetRow, LifetimesOfTheOpenBoxes)
{
    saveThroughDialog ("Kicks", "Deep");
    auto& presetsOwner = window().presetManager;
    juce::ignoreUnused (presetsOwner);

    const std::function<void (TonquilEditor&)> openers[] {
        [] (TonquilEditor& w) { w.showPresetBrowser(); },
        [] (TonquilEditor& w) { w.showSavePresetDialog(); },
        [] (TonquilEditor& w)
        {
            w.showSavePresetDialog();
            dynamic_cast<SavePresetDialog&> (w.saveDialogCallOut->getContent()).showNewFolderInput();
        },
        [] (TonquilEditor& w)
        {
            w.showPresetBrowser();
            auto& browser = dynamic_cast<PresetBrowser&> (w.browserCallOut->getContent());
            browser.categoryList.selectRow (1);
            browser.deleteButton.triggerClick(); // the confirmation
        },
        [] (TonquilEditor& w) { w.stepPreset (0); w.confirmOverwrite(); }, // the question
    };

    for (const auto& open : openers)
    {
        auto& w = openEditor();
        open (w);
        pumpMessages (100);
        editor.reset();
        pumpMessages (100);

        // Whatever is left on the desktop (a question) can be answered without reaching the window.
        if (findAlert ("Overwrite preset") != nullptr)
            answer ("Overwrite preset", "Overwrite");

        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_TRUE (presets.getChildFile ("Kicks/Deep.xml").existsAsFile());
    }
}

} // namespace qm::tonquil::test
