#include "ProcessorFixture.h"
#include "editor/panels/SlotPanel.h"
#include "processor/TonquilProcessor.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qm::tonquil::test
{
namespace
{
    constexpr int panelWidth = 334;
    constexpr int panelHeight = 478;

    // The drop zone, inside the panel's content and below its header and status line.
    const juce::Rectangle<int> dropZone { 20, 72, 294, 38 };
    const juce::Point<int> insideZone { 25, 91 };

    juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds());
    }

    /** A processor for the panels, with its settings in a temporary folder, and sample folders
        synthesised on demand. */
    class SlotPanelTest : public ProcessorFixture
    {
    protected:
        ~SlotPanelTest() override
        {
            panel.reset();
        }

        /** A panel at the editor's size in the plug-in's look-and-feel; on the desktop when asked. */
        SlotPanel& makePanel (int slot, bool onDesktop = false)
        {
            panel = std::make_unique<SlotPanel> (*processor, slot);
            panel->setLookAndFeel (&lookAndFeel);
            panel->setSize (panelWidth, panelHeight);

            if (onDesktop)
                showOnDesktop (*panel);

            return *panel;
        }

        /** A folder of short tones with the given file names. */
        juce::File makeFolder (const juce::String& name, const juce::StringArray& fileNames)
        {
            const auto folder = samples.getChild (name);

            for (const auto& fileName : fileNames)
                writeToneFile (folder.getChildFile (fileName), 220.0, 0.1);

            return folder;
        }

        /** Until the slot's scan is over and its file plays, then past the panel's next tick. */
        bool waitForSlot (int slot)
        {
            const auto done = runMessageLoopUntil ([&] { return slotPlaysItsFile (*processor, slot); });
            pumpMessages (150);
            return done;
        }

        static bool slotPlaysItsFile (TonquilProcessor& p, int slot)
        {
            const auto sample = p.slotEngines[slot].getCurrentSample();
            return ! p.scanStatus[slot].scanning.load() && p.getSlotFile (slot).isNotEmpty()
                && sample != nullptr && sample->filePath == p.getSlotFile (slot);
        }

        /** The columns of the header's rows (title and band label), left of the lock, holding pixels of
            a colour. */
        static juce::Range<int> inkColumns (const juce::Image& image, juce::Colour colour)
        {
            juce::Range<int> columns;

            for (int y = 18; y < 58; ++y)
                for (int x = 0; x < 288; ++x)
                    if (coloursClose (image.getPixelAt (x, y), colour, 10))
                        columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith ({ x, x + 1 });

            return columns;
        }

        float parameterValue (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }

        TempFolder samples;
        TonquilLookAndFeel lookAndFeel;
        std::unique_ptr<SlotPanel> panel;
    };
} // namespace

//==============================================================================
TEST_F (SlotPanelTest, ChildBounds)
{
    const struct
    {
        int slot;
        const char* name;
        std::function<juce::Component* (SlotPanel&)> child;
        juce::Rectangle<int> bounds;
    } cases[] {
        { 0, "lock", [] (SlotPanel& p) { return &p.lockButton; }, { 290, 32, 26, 26 } },
        { 0, "dice", [] (SlotPanel& p) { return &p.diceButton; }, { 285, 77, 24, 28 } },
        { 0, "mute", [] (SlotPanel& p) { return p.muteChip.get(); }, { 20, 124, 64, 26 } },
        { 0, "solo", [] (SlotPanel& p) { return p.soloChip.get(); }, { 92, 124, 64, 26 } },
        { 0, "VOL", [] (SlotPanel& p) { return p.knobs[0]; }, { 20, 166, 294, 33 } },
        { 0, "TUN", [] (SlotPanel& p) { return p.knobs[1]; }, { 20, 207, 294, 33 } },
        { 0, "DLY", [] (SlotPanel& p) { return p.knobs[2]; }, { 20, 248, 294, 33 } },
        { 0, "ATK", [] (SlotPanel& p) { return p.knobs[3]; }, { 20, 289, 294, 33 } },
        { 0, "DCY", [] (SlotPanel& p) { return p.knobs[4]; }, { 20, 330, 294, 33 } },
        { 0, "BIT", [] (SlotPanel& p) { return p.knobs[5]; }, { 20, 371, 294, 33 } },
        // The fourth slot's band-pass view takes the bottom, and its last knob what is left above it.
        { 3, "band-pass", [] (SlotPanel& p) { return p.bandpassView.get(); }, { 20, 406, 294, 54 } },
        { 3, "DCY", [] (SlotPanel& p) { return p.knobs[4]; }, { 20, 330, 294, 33 } },
        { 3, "BIT", [] (SlotPanel& p) { return p.knobs[5]; }, { 20, 371, 294, 25 } },
        { 3, "lock", [] (SlotPanel& p) { return &p.lockButton; }, { 290, 32, 26, 26 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.slot) + " " + c.name);

        if (panel == nullptr || panel->slotIndex != c.slot)
            makePanel (c.slot);

        auto* child = c.child (*panel);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getBounds(), c.bounds);
    }

    // The knobs in their order, bound to the slot's parameters; no band-pass view on the first three slots.
    const char* suffixes[] { "vol", "tune", "dly", "atk", "decay", "bits" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (panel->knobs[i]->parameterId, slotParameterId (3, suffixes[i]));

    EXPECT_EQ (makePanel (2).bandpassView, nullptr);
}

TEST_F (SlotPanelTest, TitleAndBandLabel)
{
    const struct
    {
        const char* category;
        int slot;
        int band;
        const char* title;
        const char* bandLabel;
        bool bandLabelHasRoom; // a title as wide as the panel leaves the label none
    } cases[] {
        { "Cymbal / Ride", 0, 0, "CYMBAL 1", "LOW", true },
        { "Instrument Bass", 1, 1, "INSTRUMENT BASS 2", "MID", false },
        { "Snare", 2, 2, "SNARE 3", "SIZZLE", true },
        { "Shaker / Tambourine", 0, 3, "SHAKER 1", "OTHER", true },
        { "Kick", 1, 7, "KICK 2", "-", true },
        { "Snare", 3, 3, "OTHER", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        processor->setParameterReal ("global_tag", (float) categoryNames.indexOf (c.category));
        processor->slotStates[c.slot].band.store (c.band);

        auto& p = makePanel (c.slot);
        p.timerCallback();
        EXPECT_EQ (p.getDisplayedState().title, c.title);
        EXPECT_EQ (p.getDisplayedState().bandLabel, c.bandLabel);

        // As drawn: the title from the content's left edge, and the band label in the slot's dark colour
        // 8 units past the title's measured end (ink sits inside the glyphs' boxes, and the slant leans
        // the label's foot up to 4 units to the left).
        const auto image = snapshot (p);
        const auto title = inkColumns (image, contrastColour (lookAndFeel.accentColour));
        const auto band = inkColumns (image, getSlotColours (c.slot).dark);
        ASSERT_FALSE (title.isEmpty());
        EXPECT_GE (title.getStart(), 20);
        EXPECT_LE (title.getStart(), 24);

        if (! c.bandLabelHasRoom)
        {
            EXPECT_TRUE (band.isEmpty());
            continue;
        }

        ASSERT_FALSE (band.isEmpty());
        EXPECT_GE (band.getStart(), title.getEnd() + 6) << "no gap between the title and the band label";
        EXPECT_LE (band.getStart(), title.getEnd() + 14) << "the band label does not follow the title";
    }

    writePng (snapshot (*panel), screenshotFolder().getChildFile ("slot_panel_other.png"));
}

TEST_F (SlotPanelTest, IsInterestedInFoldersAndAudioFileNames)
{
    const auto folder = makeFolder ("kicks", { "kick_01.wav" });
    const auto text = samples.getChild ("notes.txt");
    text.replaceWithText ("not audio");
    auto& p = makePanel (0);

    const struct
    {
        const char* name;
        juce::StringArray files;
        bool interested;
    } cases[] {
        { "a folder", { folder.getFullPathName() }, true },
        { "an audio name that need not exist", { samples.getChild ("gone/snare.AIFF").getFullPathName() }, true },
        { "flac", { samples.getChild ("a.flac").getFullPathName() }, true },
        { "aif", { samples.getChild ("a.aif").getFullPathName() }, true },
        { "a text file alone", { text.getFullPathName() }, false },
        { "a text file with a wav", { text.getFullPathName(), samples.getChild ("b.wav").getFullPathName() }, true },
        { "a dot in a folder name only", { samples.getChild ("takes.wav/kick").getFullPathName() }, false },
        { "a relative name", { "kicks/kick_01.wav" }, false },
        { "a file URI's remains", { "file://host/kick_01.wav" }, false },
        { "nothing", {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isInterestedInFileDrag (c.files), c.interested) << c.name;
}

TEST_F (SlotPanelTest, DroppedFolderIsScannedThenShowsStatusFileNameAndFolderTooltip)
{
    const auto kicks = makeFolder ("kicks", { "kick_01.wav", "kick_02.wav", "snare_01.wav" });
    const auto other = makeFolder ("other", { "kick_09.wav" });
    auto& p = makePanel (1, true);

    EXPECT_EQ (p.getDisplayedState().statusText, "NO FILE");
    EXPECT_EQ (p.getDisplayedState().fileName, "");

    // Hovering fills the zone in the slot's base colour; a drop clears it.
    const auto& colours = getSlotColours (1);
    const juce::StringArray drop { kicks.getFullPathName(), other.getChildFile ("kick_09.wav").getFullPathName() };
    p.fileDragEnter (drop, 100, 90);
    EXPECT_TRUE (coloursClose (snapshot (p).getPixelAt (insideZone.x, insideZone.y), colours.base, 4));
    writePng (snapshot (p), screenshotFolder().getChildFile ("slot_panel_drag_over.png"));

    // Only the first item counts; the scan shows at once.
    p.filesDropped (drop, 100, 90);
    EXPECT_FALSE (p.dragOver);
    EXPECT_TRUE (p.getDisplayedState().scanning);
    EXPECT_EQ (processor->getSlotFolder (1), kicks.getFullPathName());
    EXPECT_TRUE (coloursClose (snapshot (p).getPixelAt (insideZone.x, insideZone.y), colours.light, 4));
    writePng (snapshot (p), screenshotFolder().getChildFile ("slot_panel_scanning.png"));

    ASSERT_TRUE (waitForSlot (1));
    const auto& shown = p.getDisplayedState();
    EXPECT_FALSE (shown.scanning);
    EXPECT_TRUE (shown.statusText == "1/2" || shown.statusText == "2/2") << shown.statusText;
    EXPECT_TRUE (shown.fileName == "KICK_01.WAV" || shown.fileName == "KICK_02.WAV") << shown.fileName;
    EXPECT_EQ (processor->getSlotFolder (1), kicks.getFullPathName());
    writePng (snapshot (p), screenshotFolder().getChildFile ("slot_panel_loaded.png"));

    // The folder's name shows as a tooltip over the file name, and nowhere else; a repaint of only the
    // panel's bottom (as the band-pass view's) keeps that area.
    EXPECT_EQ (p.fileNameArea, juce::Rectangle<int> (52, 72, 220, 38));
    {
        juce::Image bottom (juce::Image::ARGB, panelWidth, panelHeight, true);
        juce::Graphics g (bottom);
        g.reduceClipRegion (0, 400, panelWidth, 78);
        p.paintEntireComponent (g, true);
    }
    EXPECT_EQ (p.fileNameArea, juce::Rectangle<int> (52, 72, 220, 38));
    PeerInput input (p);
    input.move (p.fileNameArea.getCentre().toFloat());
    EXPECT_EQ (p.getTooltip(), "Folder: kicks");
    input.move ({ 40.0f, 300.0f });
    EXPECT_EQ (p.getTooltip(), "");

    // A folder that has gone shows "NO FILE" at the next tick.
    kicks.deleteRecursively();
    p.timerCallback();
    EXPECT_EQ (p.getDisplayedState().statusText, "NO FILE");
}

TEST_F (SlotPanelTest, DroppedFileThatDoesNotMatchStillShowsItsName)
{
    const auto snares = makeFolder ("snares", { "snare_01.wav" });
    auto& p = makePanel (0);
    ASSERT_EQ (processor->getCategory(), categoryNames.indexOf ("Kick"));

    const auto file = snares.getChildFile ("snare_01.wav");
    ASSERT_TRUE (p.isInterestedInFileDrag ({ file.getFullPathName() }));
    p.filesDropped ({ file.getFullPathName() }, 10, 10);

    ASSERT_TRUE (waitForSlot (0));
    EXPECT_EQ (processor->getSlotFile (0), file.getFullPathName());
    EXPECT_EQ (p.getDisplayedState().statusText, "NO MATCH");
    EXPECT_EQ (p.getDisplayedState().fileName, "SNARE_01.WAV");
}

TEST_F (SlotPanelTest, AFileThatCannotBeReadLeavesTheZoneEmptySaysSoAndStaysInTheState)
{
    const auto kicks = makeFolder ("kicks", { "kick_01.wav" });
    const auto good = kicks.getChildFile ("kick_01.wav");
    const auto corrupt = kicks.getChildFile ("kick_broken.wav");
    corrupt.replaceWithText ("RIFF, then nothing that a wave reader could use");
    const auto text = kicks.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");

    const struct
    {
        const char* name;
        juce::StringArray drop;
        juce::File failing;
    } cases[] {
        { "a corrupt wav", { corrupt.getFullPathName() }, corrupt },
        { "a text file first in the drop", { text.getFullPathName(), good.getFullPathName() }, text },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = makePanel (0);

        // A file that plays first, so that the failure has something to replace.
        p.filesDropped ({ good.getFullPathName() }, 0, 0);
        ASSERT_TRUE (waitForSlot (0));
        ASSERT_EQ (p.getDisplayedState().fileName, "KICK_01.WAV");

        ASSERT_TRUE (p.isInterestedInFileDrag (c.drop));
        p.filesDropped (c.drop, 0, 0);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return p.getDisplayedState().statusText.startsWith ("COULD NOT READ"); }));

        const auto& shown = p.getDisplayedState();
        EXPECT_EQ (shown.statusText, "COULD NOT READ " + c.failing.getFileName().toUpperCase());
        EXPECT_EQ (shown.fileName, "");
        EXPECT_EQ (processor->slotEngines[0].getCurrentSample(), nullptr);

        // The zone shows its empty text: no name is drawn, so no tooltip shows either.
        const auto image = snapshot (p);
        EXPECT_TRUE (p.fileNameArea.isEmpty());
        writePng (image, screenshotFolder().getChildFile (juce::String ("slot_panel_unreadable_") + (c.failing == text ? "text" : "wav") + ".png"));

        // The state keeps the file: a project saved now and opened again asks for it once more.
        EXPECT_EQ (processor->getSlotFile (0), c.failing.getFullPathName());
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        TonquilProcessor reopened;
        reopened.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (reopened.getSlotFile (0), c.failing.getFullPathName());

        // Another file that plays takes the message away.
        p.filesDropped ({ good.getFullPathName() }, 0, 0);
        ASSERT_TRUE (waitForSlot (0));
        EXPECT_EQ (p.getDisplayedState().fileName, "KICK_01.WAV");
        EXPECT_EQ (p.getDisplayedState().statusText, "1/2"); // kick_01 and kick_broken match
    }
}

TEST_F (SlotPanelTest, AProjectWhoseDriveIsMissingFindsItsFileOnceTheDriveIsBack)
{
    const auto drive = makeFolder ("drive", { "kick_01.wav" });
    const auto file = drive.getChildFile ("kick_01.wav").getFullPathName();
    processor->setSlotFile (0, file);
    ASSERT_TRUE (waitForSlot (0));

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    // Opened while the drive is away: nothing plays, but the project, saved again, still names the file.
    const auto away = samples.getChild ("unmounted");
    ASSERT_TRUE (drive.moveFileTo (away));
    juce::MemoryBlock savedAgain;
    {
        TonquilProcessor opened;
        opened.setStateInformation (saved.getData(), (int) saved.getSize());
        pumpMessages (100);
        EXPECT_EQ (opened.slotEngines[0].getCurrentSample(), nullptr);
        EXPECT_EQ (opened.getSlotFile (0), file);
        opened.getStateInformation (savedAgain);
    }

    ASSERT_TRUE (away.moveFileTo (drive));
    TonquilProcessor reopened;
    reopened.setStateInformation (savedAgain.getData(), (int) savedAgain.getSize());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return slotPlaysItsFile (reopened, 0); }));
    EXPECT_EQ (reopened.getSlotFile (0), file);
}

TEST_F (SlotPanelTest, DropsThatNameNothingUsableChangeNothing)
{
    const auto kicks = makeFolder ("kicks", { "kick_01.wav" });
    auto& p = makePanel (0);

    const struct
    {
        const char* name;
        juce::StringArray files;
    } cases[] {
        { "a relative path", { "kicks/kick_01.wav" } },
        { "a file URI's remains", { "file://host" + kicks.getChildFile ("kick_01.wav").getFullPathName() } },
        { "a path that does not exist", { samples.getChild ("gone/kick_02.wav").getFullPathName() } },
        { "a first item that does not exist", { samples.getChild ("gone").getFullPathName(), kicks.getFullPathName() } },
        { "nothing", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.fileDragEnter (c.files, 0, 0);
        p.filesDropped (c.files, 0, 0);
        EXPECT_FALSE (p.dragOver);
        EXPECT_FALSE (processor->scanStatus[0].scanning.load());
        EXPECT_EQ (processor->getSlotFolder (0), "");
    }

    // A panel for a slot that does not exist ignores drops of what would work elsewhere.
    SlotPanel outOfRange (*processor, 4);
    outOfRange.setSize (panelWidth, panelHeight);
    outOfRange.filesDropped ({ kicks.getFullPathName() }, 0, 0);
    EXPECT_FALSE (snapshot (outOfRange).isNull());

    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (processor->getSlotFolder (slot), "");
}

TEST_F (SlotPanelTest, DiceOfALockedSlotKeepsItsSampleButStillAsksForPlayback)
{
    const auto kicks = makeFolder ("kicks", { "kick_01.wav", "kick_02.wav", "kick_03.wav" });
    auto& p = makePanel (0, true);
    p.filesDropped ({ kicks.getFullPathName() }, 0, 0);
    ASSERT_TRUE (waitForSlot (0));

    PeerInput input (p);
    input.click (input.centreOf (p.lockButton));
    EXPECT_EQ (parameterValue ("slot0_slot_lock"), 1.0f);
    EXPECT_TRUE (p.lockButton.getToggleState());

    const auto file = processor->getSlotFile (0);
    const auto rolls = processor->pendingDiceRolls.load();
    input.click (input.centreOf (p.diceButton));
    EXPECT_EQ (processor->getSlotFile (0), file);
    EXPECT_EQ (processor->pendingDiceRolls.load(), rolls + 1);

    // The die bounces once, whether or not the slot changed.
    EXPECT_TRUE (p.diceButton.isTimerRunning());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! p.diceButton.isTimerRunning(); }, 2000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - p.diceButton.bounceStart, 200u);

    // Unlocked, the dice pick another of the matches.
    input.click (input.centreOf (p.lockButton));
    EXPECT_EQ (parameterValue ("slot0_slot_lock"), 0.0f);
    input.click (input.centreOf (p.diceButton));
    EXPECT_NE (processor->getSlotFile (0), file);
    EXPECT_TRUE (processor->getSlotFile (0).startsWith (kicks.getFullPathName()));
    EXPECT_EQ (processor->pendingDiceRolls.load(), rolls + 2);

    // A slot without matches changes nothing but still asks.
    SlotPanel empty (*processor, 2);
    empty.rollDice();
    EXPECT_EQ (processor->getSlotFile (2), "");
    EXPECT_EQ (processor->pendingDiceRolls.load(), rolls + 3);
}

TEST_F (SlotPanelTest, DisabledTuningKnobIgnoresTheMouse)
{
    auto& p = makePanel (0, true);
    auto& tune = *p.knobs[1];
    ASSERT_EQ (tune.parameterId, "slot0_tune");
    PeerInput input (p);

    const auto dragZone = [&]
    {
        const auto start = input.centreOf (tune.valueDragZone);
        input.press (start);
        input.drag (start.translated (0.0f, -10.0f));
        input.drag (start.translated (0.0f, -20.0f));
        input.release (start.translated (0.0f, -20.0f));
    };

    p.setPitchControlsEnabled (false);
    EXPECT_FLOAT_EQ (tune.getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ (p.knobs[0]->getAlpha(), 1.0f);
    dragZone();
    input.click (input.pointIn (tune.slider, { 40.0f, 16.0f }));
    EXPECT_FLOAT_EQ (parameterValue ("slot0_tune"), 0.0f);

    p.setPitchControlsEnabled (true);
    EXPECT_FLOAT_EQ (tune.getAlpha(), 1.0f);
    dragZone();
    EXPECT_GT (parameterValue ("slot0_tune"), 0.0f);
}

//==============================================================================
TEST_F (SlotPanelTest, ThreadsPaintNeverWaitsForThePoolLock)
{
    auto& p = makePanel (0);
    std::atomic<bool> locked { false }, painted { false }, timedOut { false };

    std::thread holder ([&]
    {
        const juce::ScopedLock pools (processor->poolLock);
        locked = true;

        // A paint that took the lock would wait here for the whole time.
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (! painted && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        timedOut = ! painted;
    });

    while (! locked)
        std::this_thread::yield();

    for (int i = 0; i < 3; ++i)
        snapshot (p);

    painted = true;
    holder.join();
    EXPECT_FALSE (timedOut);
}

TEST_F (SlotPanelTest, ThreadsTheFolderIsLookedUpWhileAnotherThreadHoldsThePools)
{
    const auto kicks = makeFolder ("kicks", { "kick_01.wav", "kick_02.wav" });
    auto& p = makePanel (0);
    p.filesDropped ({ kicks.getChildFile ("kick_01.wav").getFullPathName() }, 0, 0);
    ASSERT_TRUE (waitForSlot (0));
    ASSERT_EQ (p.getDisplayedState().statusText, "1/2");

    std::atomic<bool> locked { false }, updated { false }, timedOut { false };

    // A restoring host thread holds the pools. An update that looked the folder up under their lock
    // would wait here for the whole time.
    std::thread host ([&]
    {
        const juce::ScopedLock pools (processor->poolLock);
        locked = true;
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (! updated && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        timedOut = ! updated;
    });

    while (! locked)
        std::this_thread::yield();

    // The folder goes meanwhile: the panel asks the file system all the same, with the pools still held.
    ASSERT_TRUE (kicks.deleteRecursively());
    p.timerCallback();
    const auto status = p.getDisplayedState().statusText;
    updated = true;
    host.join();

    EXPECT_FALSE (timedOut);
    EXPECT_EQ (status, "NO FILE");
}

TEST_F (SlotPanelTest, ThreadsPanelsPaintWhileAStateIsRestored)
{
    // A state whose four slots point at folders of synthesised files (the fourth slot takes no kicks).
    juce::StringArray expectedNames;

    for (int slot = 0; slot < 4; ++slot)
    {
        const auto stem = (slot == 3 ? "shaker_" : "kick_") + juce::String (slot);
        const auto name = stem + "a.wav";
        const auto folder = makeFolder ("slot" + juce::String (slot), { name, stem + "b.wav" });
        processor->setSlotStateFolderAndFile (slot, folder.getFullPathName(), folder.getChildFile (name).getFullPathName());
        expectedNames.add (name.toUpperCase());
    }

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    for (int slot = 0; slot < 4; ++slot)
        processor->setSlotStateFolderAndFile (slot, {}, {});

    juce::OwnedArray<SlotPanel> panels;

    for (int slot = 0; slot < 4; ++slot)
    {
        auto* p = panels.add (new SlotPanel (*processor, slot));
        p->setLookAndFeel (&lookAndFeel);
        p->setSize (panelWidth, panelHeight);
    }

    std::atomic<bool> restoring { true };
    std::thread host ([&]
    {
        for (int i = 0; i < 5; ++i)
            processor->setStateInformation (blob.getData(), (int) blob.getSize());

        restoring = false;
    });

    while (restoring)
    {
        for (auto* p : panels)
        {
            p->timerCallback();
            snapshot (*p);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    host.join();

    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        for (int slot = 0; slot < 4; ++slot)
            if (! slotPlaysItsFile (*processor, slot))
                return false;

        return true;
    }));
    pumpMessages (150);

    for (int slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (panels[slot]->getDisplayedState().fileName, expectedNames[slot]);
        EXPECT_EQ (panels[slot]->getDisplayedState().statusText, "1/2");
    }

    for (auto* p : panels)
        p->setLookAndFeel (nullptr);
}

} // namespace qm::tonquil::test
