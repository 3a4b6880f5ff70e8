#include "EditorTestSupport.h"
#include "presets/PresetBrowser.h"
#include "presets/SavePresetDialog.h"
#include "support/TestBlobs.h"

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

    // Each case must reach its question (the answer finds it) and change exactly the meant path.
    struct Case
    {
        const char* what;
        std::function<bool()> act;
        std::vector<juce::String> changes;
    };

    const Case cases[] {
        { "a typed name colliding with another preset, cancelled",
          [&] { saveThroughDialog ("Kicks", "Boom?"); return answerAlert ("Overwrite preset", "Cancel"); }, {} },
        { "the same, confirmed",
          [&] { saveThroughDialog ("Kicks", "Boom?"); return answerAlert ("Overwrite preset", "Overwrite"); }, { "Kicks/Boom_.xml" } },
        { "save over a copied file",
          [&] { w.stepPreset (w.presetKeys.indexOf ("Kicks/Copy")); w.confirmOverwrite(); return answerAlert ("Overwrite preset", "Overwrite"); },
          { "Kicks/Copy.xml" } },
        { "save over a listed entry with a leading space",
          [&] { w.stepPreset (w.presetKeys.indexOf ("Kicks!/ Deep")); w.confirmOverwrite(); return answerAlert ("Overwrite preset", "Overwrite"); },
          { "Kicks!/ Deep.xml" } },
        { "save over, cancelled",
          [&] { w.stepPreset (0); w.confirmOverwrite(); return answerAlert ("Overwrite preset", "Cancel"); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setParameter ("slot0_dly", (float) juce::Random::getSystemRandom().nextInt (200));
        const auto before = treeOf (presets);
        EXPECT_TRUE (c.act());
        pumpMessages (50);
        EXPECT_EQ (changedPaths (before, treeOf (presets)), c.changes);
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
    EXPECT_TRUE (answerAlert ("Load Preset", "OK"));
    EXPECT_EQ (w.presetLabel.getText(), "(init)");
    processor->getStateInformation (after);
    EXPECT_EQ (before, after);

    // A save that cannot be written: the category's name is taken by a file.
    ASSERT_TRUE (presets.getChildFile ("Blocked").replaceWithText ("a file, not a folder"));
    saveThroughDialog ("Blocked", "Nope");
    EXPECT_TRUE (answerAlert ("Save Preset", "OK"));
    EXPECT_EQ (w.presetLabel.getText(), "(init)");
}

// The host may close the window while a box, a menu, a confirmation or a question is open: nothing left
// behind may reach the window afterwards, so nothing of the library changes and nothing stays open.
TEST_F (PresetRow, LifetimesOfTheOpenBoxes)
{
    saveThroughDialog ("Kicks", "Deep");

    struct Opener
    {
        const char* what;
        std::function<void (TonquilEditor&)> open;
        bool leavesQuestion = false;
    };

    const Opener openers[] {
        { "browser", [] (TonquilEditor& w) { w.showPresetBrowser(); } },
        { "save dialog", [] (TonquilEditor& w) { w.showSavePresetDialog(); } },
        { "folder input",
          [] (TonquilEditor& w)
          {
              w.showSavePresetDialog();
              dynamic_cast<SavePresetDialog&> (w.saveDialogCallOut->getContent()).showNewFolderInput();
          } },
        { "browser's confirmation",
          [] (TonquilEditor& w)
          {
              w.showPresetBrowser();
              auto& browser = dynamic_cast<PresetBrowser&> (w.browserCallOut->getContent());
              browser.categoryList.selectRow (1);
              browser.deleteButton.triggerClick();
          } },
        { "Save over's question",
          [] (TonquilEditor& w) { w.stepPreset (0); w.confirmOverwrite(); }, true },
    };

    for (const auto& opener : openers)
    {
        SCOPED_TRACE (opener.what);
        auto& w = openEditor();
        opener.open (w);
        pumpMessages (100);

        // A different sound, so that a Save over that still reached the window would change the file.
        setParameter ("slot0_dly", (float) juce::Random::getSystemRandom().nextInt (200));
        const auto before = treeOf (presets);
        editor.reset();
        pumpMessages (100);

        EXPECT_EQ (countOnDesktop<juce::CallOutBox>(), 0);

        // The question stays on the desktop; answering it must not reach the window.
        if (opener.leavesQuestion)
        {
            EXPECT_TRUE (answerAlert ("Overwrite preset", "Overwrite"));
        }

        pumpMessages (50);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_EQ (treeOf (presets), before);
    }
}

//==============================================================================
/** Preset files that a disk can hold, whose state the processor must refuse before it is parsed: loaded
    through the row's own ways, by the next chevron and by the browser's LOAD, each shows a message and
    leaves the processor, the label, the current preset and Save over as they were. */
TEST_F (PresetRow, HostileStatesAreRefusedWithAMessageAndChangeNothing)
{
    auto& w = window();
    saveThroughDialog ("Kicks", "Good");
    ASSERT_EQ (w.presetKeys, juce::StringArray ("Kicks/Good"));

    juce::String manyNames;

    for (int i = 0; i < 30000; ++i)
        manyNames << "<n" << i << "/>";

    struct Case
    {
        const char* what;
        juce::String stateText;
    };

    const Case cases[] {
        { "200,000 nested tags", "<TonquilState>" + juce::String::repeatedString ("<a>", 200000) },
        { "30,000 distinct names", "<TonquilState>" + manyNames + "</TonquilState>" },
        { "a DOCTYPE", "<!DOCTYPE TonquilState [<!ENTITY e \"x\">]><TonquilState customTag=\"&e;\"/>" },
        { "another root", "<TonquilPreset/>" },
    };

    enum class Way { nextChevron, loadButton };

    for (const auto& c : cases)
    {
        for (const auto way : { Way::nextChevron, Way::loadButton })
        {
            SCOPED_TRACE (juce::String (c.what) + (way == Way::nextChevron ? ", next chevron" : ", LOAD"));

            const PresetManager::Preset hostile { "Hostile", "Kicks", blobFromText (c.stateText).toBase64Encoding() };
            ASSERT_TRUE (w.presetManager.savePreset (hostile));
            ASSERT_LE (presets.getChildFile ("Kicks/Hostile.xml").getSize(), PresetManager::maximumFileSize);
            w.rebuildPresetList();
            ASSERT_EQ (w.presetKeys, juce::StringArray ("Kicks/Good", "Kicks/Hostile"));

            // "Good" is current and loaded.
            w.stepPreset (0);
            ASSERT_EQ (w.currentPresetIndex, 0);
            juce::MemoryBlock before, after;
            processor->getStateInformation (before);

            const auto start = juce::Time::getMillisecondCounterHiRes();

            if (way == Way::nextChevron)
            {
                w.nextPresetButton.triggerClick();
            }
            else
            {
                w.showPresetBrowser();
                ASSERT_NE (w.browserCallOut, nullptr);
                auto& browser = dynamic_cast<PresetBrowser&> (w.browserCallOut->getContent());
                browser.categoryList.selectRow (browser.categoryModel.rows.indexOf ("Kicks"));
                browser.presetList.selectRow (browser.presetModel.rows.indexOf ("Hostile"));
                browser.loadButton.triggerClick();
            }

            EXPECT_TRUE (answerAlert ("Load Preset", "OK"));
            // A hang guard, not a speed test: the parser's bad shapes take minutes, or the stack.
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);

            w.browserCallOut.reset();
            pumpMessages (30);
            processor->getStateInformation (after);
            EXPECT_EQ (before, after);
            EXPECT_EQ (w.presetLabel.getText(), "Good");
            EXPECT_EQ (w.currentPresetIndex, 0);
            EXPECT_TRUE (w.saveOverButton.isEnabled());
        }
    }
}

//==============================================================================
/** A chevron step that loads nothing (a file gone, unreadable, or a state refused) leaves the row on the
    preset that is really loaded: label, current index and Save over. */
TEST_F (PresetRow, AFailedStepChangesNothing)
{
    auto& w = window();
    saveThroughDialog ("Kicks", "A");
    saveThroughDialog ("Kicks", "B");
    saveThroughDialog ("Kicks", "C");
    ASSERT_EQ (w.presetKeys.size(), 3);

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> spoil;
    };

    const Case cases[] {
        { "the file is gone", [] (const juce::File& file) { ASSERT_TRUE (file.deleteFile()); } },
        { "the file is not well-formed", [] (const juce::File& file) { ASSERT_TRUE (file.replaceWithText ("<TonquilPreset name=")); } },
        { "the state is not one the plug-in wrote",
          [] (const juce::File& file)
          {
              juce::XmlElement root ("TonquilPreset");
              root.setAttribute ("name", "B");
              root.setAttribute ("state", juce::MemoryBlock ("not a state", 11).toBase64Encoding());
              ASSERT_TRUE (root.writeTo (file));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        w.stepPreset (0);
        ASSERT_EQ (w.presetLabel.getText(), "A");
        presets.getChildFile ("Kicks/B.xml").deleteFile();
        saveThroughDialog ("Kicks", "B"); // whole again, then spoilt
        w.stepPreset (0);
        c.spoil (presets.getChildFile ("Kicks/B.xml"));

        w.nextPresetButton.triggerClick();
        EXPECT_TRUE (answerAlert ("Load Preset", "OK"));
        EXPECT_EQ (w.currentPresetIndex, 0);
        EXPECT_EQ (w.presetLabel.getText(), "A");
        EXPECT_TRUE (w.saveOverButton.isEnabled());

        // Save over still means the loaded preset.
        w.confirmOverwrite();
        ASSERT_TRUE (runMessageLoopUntil ([] { return findAlert ("Overwrite preset") != nullptr; }, 3000));
        EXPECT_TRUE (findAlert ("Overwrite preset")->getDescription().contains ("\"A\""));
        EXPECT_TRUE (answerAlert ("Overwrite preset", "Cancel"));
    }
}

} // namespace qm::tonquil::test
