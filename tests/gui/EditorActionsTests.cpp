/*
 * Tests the editor window's actions: the randomise buttons, init, round robin, the sample type
 * menu, the accent colour and exporting. Snapshot sorts the float parameters into groups by their
 * IDs and adds each slot's band and file, so a test can compare groups before and after a click.
 * EditRecorder logs, per parameter, the gesture begins, changes and ends that the host would hear.
 * The EditorActions fixture sets randomise intensity to 100, loads slots 0 to 2 and opens the
 * editor. The Export fixture also points the processor at a fresh export folder.
 */
#include "EditorTestSupport.h"
#include "support/GestureEdits.h"
#include "preferences/ExportOptions.h"

#include <map>
#include <regex>

namespace qm::tonquil::test
{
namespace
{
    /** What the randomise buttons move, group by group. */
    struct Snapshot
    {
        // The maps are keyed by paramID, so comparing two snapshots with != covers every ID in a
        // group and its value.
        std::map<juce::String, float> knobs, tuning, master, crossover;
        std::vector<int> bands;
        std::vector<juce::String> files;

        // The order of the tests sets the group: "xover_" first, then "master_"/"trans_", then the
        // "_tune" suffix before the "slot" prefix, so an ID that starts with "slot" and ends with
        // "_tune" goes to tuning, not knobs. Float parameters that match none of these, and all
        // non-float ones, are left out.
        static Snapshot of (TonquilProcessor& processor)
        {
            Snapshot s;

            for (auto* p : processor.getParameters())
            {
                auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p);

                if (parameter == nullptr)
                    continue;

                const auto& id = parameter->paramID;
                // getValue on the base class gives the normalised value, so the groups hold values
                // in 0..1.
                const auto value = static_cast<juce::AudioProcessorParameter*> (parameter)->getValue();

                if (id.startsWith ("xover_"))
                    s.crossover[id] = value;
                else if (id.startsWith ("master_") || id.startsWith ("trans_"))
                    s.master[id] = value;
                else if (id.endsWith ("_tune"))
                    s.tuning[id] = value;
                else if (id.startsWith ("slot"))
                    s.knobs[id] = value;
            }

            // Four slots are read. The band is an atomic, read with load.
            for (int slot = 0; slot < 4; ++slot)
            {
                s.bands.push_back (processor.slotStates[slot].band.load());
                s.files.push_back (processor.getSlotFile (slot));
            }

            return s;
        }
    };

    // Matches IDs by the prefix "slot" plus the number. `after` must hold every ID that `before`
    // has, or at throws.
    template <typename Map>
    bool anyOfSlotMoved (const Map& before, const Map& after, int slot)
    {
        for (const auto& [id, value] : before)
            if (id.startsWith ("slot" + juce::String (slot)) && after.at (id) != value)
                return true;

        return false;
    }

    /** What the host hears of each parameter, in order: 'b' a gesture begins, 'p' a change, 'e' it ends. */
    struct EditRecorder : public juce::AudioProcessorListener
    {
        explicit EditRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~EditRecorder() override { processor.removeListener (this); }

        // Each parameter builds up a string in arrival order, for example "bppe" for one gesture
        // with two changes.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add (index, 'p'); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add (index, 'b'); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add (index, 'e'); }

        void add (int index, char edit)
        {
            // The lock keeps the listener callbacks and take from touching `edits` at the same
            // time.
            const juce::ScopedLock sl (lock);
            auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
            // A parameter without an ID is logged under its index as text.
            edits[parameter != nullptr ? parameter->paramID : juce::String (index)] += edit;
        }

        std::map<juce::String, std::string> take()
        {
            const juce::ScopedLock sl (lock);
            // Hands back the log and leaves it empty, so each take covers only what happened since
            // the previous one.
            return std::exchange (edits, {});
        }

        juce::AudioProcessor& processor;
        juce::CriticalSection lock;
        std::map<juce::String, std::string> edits;
    };

    juce::Array<juce::File> exportsIn (const juce::File& folder)
    {
        // Lists only the files directly in the folder, not in subfolders.
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }
} // namespace

//==============================================================================
struct EditorActions : public EditorWindowTest
{
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        setParameter ("rnd_intensity", 100.0f);

        // Slots 0 to 2 get samples from folders "kicks0" to "kicks2". Slot 3 is left empty.
        for (int slot = 0; slot < 3; ++slot)
            loadSlot (slot, samples.getChild ("kicks" + juce::String (slot)), 5);

        openEditor();
        pumpMessages (200);
    }

    void click (juce::Button& button)
    {
        PeerInput input (*editor);
        input.click (input.centreOf (button));
        pumpMessages (300); // loads of new samples included
    }

    TempFolder samples;
};

TEST_F (EditorActions, EachRandomiseButtonMovesOnlyWhatItNames)
{
    auto& w = window();

    // Each flag says whether that group must change after the click; every group flagged false
    // must stay the same.
    struct Case { juce::Button& button; bool knobs, tuning, master, crossover, files; };
    const Case cases[] {
        { w.knobsButton, true, false, false, false, false },
        { w.tuningButton, false, true, false, false, false },
        { w.masterButton, false, false, true, false, false },
        { w.bandsButton, false, false, false, true, false },
        { w.samplesButton, false, false, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button.getButtonText());
        const auto before = Snapshot::of (*processor);
        click (c.button);
        const auto after = Snapshot::of (*processor);

        EXPECT_EQ (after.knobs != before.knobs, c.knobs);
        EXPECT_EQ (after.tuning != before.tuning, c.tuning);
        EXPECT_EQ (after.master != before.master, c.master);
        // The bands button counts as moving crossovers if either the crossover parameters or any
        // slot's band changed.
        EXPECT_EQ (after.crossover != before.crossover || after.bands != before.bands, c.crossover);
        EXPECT_EQ (after.files != before.files, c.files);
    }
}

TEST_F (EditorActions, AllHonoursTheLocks)
{
    auto& w = window();
    // Locks the bands and slot 1, so RND ALL must leave the crossovers, the bands and everything
    // of slot 1 alone.
    setParameter ("rnd_lock_bands", 1.0f);
    setParameter ("slot1_slot_lock", 1.0f);
    const auto before = Snapshot::of (*processor);

    click (w.allButton);
    const auto after = Snapshot::of (*processor);

    // Slot 0 is unlocked, so at least one of its knobs and its file must change.
    EXPECT_TRUE (anyOfSlotMoved (before.knobs, after.knobs, 0));
    EXPECT_NE (after.files[0], before.files[0]);
    EXPECT_NE (after.master, before.master);
    EXPECT_EQ (after.crossover, before.crossover);
    EXPECT_EQ (after.bands, before.bands);

    // The locked slot keeps its file, knobs and tuning.
    EXPECT_EQ (after.files[1], before.files[1]);
    EXPECT_FALSE (anyOfSlotMoved (before.knobs, after.knobs, 1));
    EXPECT_FALSE (anyOfSlotMoved (before.tuning, after.tuning, 1));
}

TEST_F (EditorActions, InitResetsAndRoundRobinVaries)
{
    auto& w = window();
    click (w.knobsButton);
    click (w.masterButton);
    // Init comes after two randomisations, so the check below means values really went back rather
    // than never leaving their defaults.
    click (w.initButton);

    for (auto* p : processor->getParameters())
    {
        if (auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p))
        {
            const auto& id = parameter->paramID;

            if (id.startsWith ("slot") || id.startsWith ("master_") || id.startsWith ("trans_"))
            {
                EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << parameter->paramID;
            }
        }
    }

    const auto before = Snapshot::of (*processor);
    click (w.roundRobinButton);
    const auto after = Snapshot::of (*processor);
    // A round robin click passes if either the knobs or the tuning changed.
    EXPECT_TRUE (after.knobs != before.knobs || after.tuning != before.tuning);
}

// A host in touch or latch mode records only the changes between a gesture's begin and end: every change
// that the window makes lies inside one, from a drag's press to its release, or around a click's change.
TEST_F (EditorActions, EveryChangeFromTheWindowLiesInsideAGesture)
{
    auto& w = window();
    PeerInput input (*editor);
    EditRecorder recorder (*processor);

    auto& knob = *w.slotPanels[0]->knobs[0];
    auto& bandpass = *w.slotPanels[3]->bandpassView;
    auto& crossover = w.multibandVisualizer;
    auto& chip = *w.slotPanels[1]->muteChip;

    // Turns a point local to a component into a point in the input's coordinates.
    const auto at = [&] (juce::Component& c, float x, float y) { return input.pointIn (c, { x, y }); };
    const auto lowHandle = [&] (float dx)
    {
        // The low crossover handle: x is where the low parameter's frequency falls on the plot,
        // plus dx; y is 9 px below the top of the plot area.
        return at (crossover, crossover.frequencyToX (MultibandVisualizer::getParameterHz (crossover.getLowParameter())) + dx,
                   (float) crossover.plotArea.getY() + 9.0f);
    };
    const auto dragBy = [&] (juce::Point<float> from, juce::Point<float> by)
    {
        input.press (from);
        // The drag goes halfway first and then the whole way, so the window sees more than one
        // move before the release.
        input.drag (from + by / 2.0f);
        input.drag (from + by);
        input.release (from + by);
    };
    const auto doubleClick = [&] (juce::Point<float> point)
    {
        input.click (point);
        // Two clicks at one point, used as a double click.
        input.click (point);
    };

    const struct
    {
        const char* action;
        std::vector<juce::String> changed; // each must change, inside gestures
        // When onlyThese is true, only the listed IDs are checked for gestures below; when false,
        // every recorded ID is checked.
        bool onlyThese;                    // the processor's own follow-ups (a category's crossovers) are not the window's
        std::function<void()> act;
    } rows[] {
        { "value-box drag", { "slot0_vol" }, false, [&] { dragBy (input.centreOf (knob.valueDragZone), { 0.0f, -30.0f }); } },
        { "value-box double click", { "slot0_vol" }, false, [&] { doubleClick (input.centreOf (knob.valueDragZone)); } },
        { "band-pass drag", { "slot3_bp_freq", "slot3_bp_width" }, false, [&] { dragBy (at (bandpass, 100.0f, 20.0f), { 60.0f, 12.0f }); } },
        { "band-pass double click", { "slot3_bp_freq", "slot3_bp_width" }, false, [&] { doubleClick (at (bandpass, 60.0f, 20.0f)); } },
        { "crossover drag", { "xover_low" }, false, [&] { dragBy (lowHandle (0.0f), { 40.0f, 0.0f }); } },
        { "crossover double click", { "xover_low" }, false, [&] { doubleClick (lowHandle (0.0f)); } },
        { "chip", { "slot1_mute" }, false, [&] { input.click (input.centreOf (chip)); } },
        { "RND ALL", { "xover_high" }, false, [&] { input.click (input.centreOf (w.allButton)); } },
        { "INIT", { "slot2_decay" }, false, [&] { input.click (input.centreOf (w.initButton)); } },
        { "RR", { "xover_low" }, false, [&] { input.click (input.centreOf (w.roundRobinButton)); } },
        { "sample type", { "global_tag" }, true, [&] { input.key (juce::KeyPress (juce::KeyPress::upKey)); } },
        { "intensity drag", { "rnd_intensity" }, false, [&] { dragBy (input.centreOf (w.intensityDragger), { 0.0f, 20.0f }); } }, // down from 100 %
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.action);
        // Messages are pumped and the log is emptied first, so edits left over from the previous
        // row are dropped.
        pumpMessages (100);
        recorder.take();
        row.act();
        pumpMessages (300);
        const auto edits = recorder.take();

        for (const auto& id : row.changed)
        {
            // A map key appears at most once, so this asserts that the ID was recorded at all.
            // ASSERT stops the test at the first ID that is missing.
            ASSERT_EQ (edits.count (id), 1u) << id;
            // A begin and end alone are not enough: at least one change must have been reported.
            EXPECT_NE (edits.at (id).find ('p'), std::string::npos) << id;
        }

        for (const auto& [id, sequence] : edits)
        {
            if (! row.onlyThese || std::find (row.changed.begin(), row.changed.end(), id) != row.changed.end())
            {
                // The whole sequence of begins, changes and ends recorded for the ID is passed to
                // editsInsideGestures.
                EXPECT_TRUE (editsInsideGestures (sequence)) << id << ": " << sequence;
            }
        }
    }
}

TEST_F (EditorActions, TheSampleTypeMenuSetsTheCategory)
{
    auto& w = window();

    for (const auto& [text, category] : { std::pair { "SHAKER", 10 }, std::pair { "KICK", 1 }, std::pair { "CYMBAL", 5 } })
    {
        // Items are picked by their text. A synchronous notification sets the category before the
        // check below.
        for (int i = 0; i < w.sampleTypeBox.getNumItems(); ++i)
            if (w.sampleTypeBox.getItemText (i) == text)
                w.sampleTypeBox.setSelectedItemIndex (i, juce::sendNotificationSync);

        EXPECT_EQ (processor->getCategory(), category) << text;
    }
}

TEST_F (EditorActions, TheAccentColourRecoloursTheWindow)
{
    auto& w = window();
    w.applyAccentColour (0xff1c2a3a);
    pumpMessages (100);

    // The colour is stored in the processor's settings as well as applied to the look and feel.
    EXPECT_EQ (processor->settings.accent, 0xff1c2a3au);
    EXPECT_EQ (w.lookAndFeel.accentColour, juce::Colour (0xff1c2a3a));
    EXPECT_EQ (w.randomizeLabel.findColour (juce::Label::textColourId), juce::Colours::white);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    // The pixel at (4, 200) must be within 3 of the accent colour.
    EXPECT_TRUE (coloursClose (image.getPixelAt (4, 200), juce::Colour (0xff1c2a3a), 3)) << image.getPixelAt (4, 200).toString();
}

//==============================================================================
struct Export : public EditorActions
{
    void SetUp() override
    {
        EditorActions::SetUp();
        folder = exports.getChild ("exports");
        ASSERT_TRUE (folder.createDirectory());
        processor->setExportFolder (folder.getFullPathName());
    }

    TempFolder exports;
    juce::File folder;
};

TEST_F (Export, EveryFormatBitDepthAndRateReadsBack)
{
    auto& w = window();
    // With zoom 0.5 the export covers half of what follows the crop start, as the expected length
    // below assumes.
    w.waveformView.zoom = 0.5f;

    // Three formats, two bit depths and three rates make 18 exports, each checked on its own.
    for (int format = 0; format < 3; ++format)
    {
        for (int bitDepth = 0; bitDepth < 2; ++bitDepth)
        {
            for (int rate = 0; rate < 3; ++rate)
            {
                const auto caseName = getFormatNames()[format] + " " + getBitDepthNames()[bitDepth] + " " + getSampleRateNames()[rate];
                SCOPED_TRACE (caseName);
                processor->settings.format = format;
                processor->settings.bitDepth = bitDepth;
                processor->settings.rate = rate;

                const auto before = exportsIn (folder);
                w.exportSample();
                auto after = exportsIn (folder);
                // Removing the files that were there before leaves only the one this export wrote.
                after.removeValuesIn (before);
                ASSERT_EQ (after.size(), 1);
                const auto file = after[0];

                const auto extension = juce::StringArray { "wav", "aiff", "flac" }[format];
                // The name must be KICK_, six digits, an underscore, six digits, an optional
                // _number, then the format's extension.
                EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(),
                                               std::regex ("KICK_[0-9]{6}_[0-9]{6}(_[0-9]+)?\\." + extension.toStdString())))
                    << file.getFileName();

                const auto back = readAudioFile (file);
                ASSERT_TRUE (back.ok);
                const double exportRate = juce::Array<double> { 44100.0, 48000.0, 96000.0 }[rate];
                EXPECT_EQ (back.sampleRate, exportRate);
                // Only WAV at the second bit depth reads back as 32-bit floating point; every
                // other case is 24-bit integer.
                EXPECT_EQ (back.bitsPerSample, (format == 0 && bitDepth == 1) ? 32u : 24u);
                EXPECT_EQ (back.usesFloatingPointData, format == 0 && bitDepth == 1);
                EXPECT_EQ (back.audio.getNumChannels(), 2);

                // The shown part: from the crop start, half of the rest, at the export's rate.
                const auto rendered = w.renderedBuffer.getNumSamples();
                const auto shown = juce::roundToInt ((rendered - w.waveformView.cropStart) * 0.5);
                // For example, 96000 rendered samples with crop start 0 give 48000 shown; at a
                // view rate of 48000 Hz and an export rate of 96000 Hz the file should hold 96000
                // samples, give or take one.
                const auto expected = shown * exportRate / w.waveformView.sampleRate;
                EXPECT_NEAR (back.audio.getNumSamples(), expected, 1.0);

                if (format == 2)
                {
                    juce::ChildProcess flac;
                    // Runs the flac tool in test mode, quietly, to check that the file decodes;
                    // this needs flac on the path.
                    ASSERT_TRUE (flac.start (juce::StringArray { "flac", "-t", "-s", file.getFullPathName() }));
                    flac.waitForProcessToFinish (20000);
                    EXPECT_EQ (flac.getExitCode(), 0u);
                }
            }
        }
    }
}

TEST_F (Export, ExportsNeverReplaceEachOther)
{
    auto& w = window();

    // Two plain exports of one second: two files.
    w.exportSample();
    w.exportSample();
    EXPECT_EQ (exportsIn (folder).size(), 2);

    // Round robin: each RR click varies the sound and writes the next numbered file.
    PeerInput input (*editor);
    input.click (input.centreOf (w.waveformView.rrExportButton));
    // Clicking the waveform's RR export button must turn on round robin export before the RR
    // clicks below.
    ASSERT_TRUE (w.rrExportEnabled);

    for (int i = 0; i < 3; ++i)
    {
        input.click (input.centreOf (w.roundRobinButton));
        pumpMessages (20);
    }

    juce::Array<juce::File> roundRobin;
    for (const auto& file : exportsIn (folder))
        if (file.getFileName().contains ("_RR"))
            roundRobin.add (file);

    ASSERT_EQ (roundRobin.size(), 3);

    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
        {
            const auto a = readAudioFile (roundRobin[i]).audio;
            const auto b = readAudioFile (roundRobin[j]).audio;
            // Two files differ if their lengths differ; otherwise channel 0 is compared sample by
            // sample, stopping at the first difference.
            bool differ = a.getNumSamples() != b.getNumSamples();

            for (int k = 0; ! differ && k < a.getNumSamples(); ++k)
                differ = a.getSample (0, k) != b.getSample (0, k);

            EXPECT_TRUE (differ) << roundRobin[i].getFileName() << " " << roundRobin[j].getFileName();
        }
}

TEST_F (Export, AFolderThatCannotBeWrittenIsReported)
{
    auto& w = window();
    const auto blocker = exports.getChild ("a file");
    // A plain file where the export folder's parent should be means the folder can never be
    // created.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto unusable = blocker.getChildFile ("exports");
    processor->setExportFolder (unusable.getFullPathName());

    w.exportSample();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findAlert ("Export failed") != nullptr; }, 2000));
    // The message says where: its text is on the alert's (accessible) message label.
    juce::String message;
    for (auto* child : findAlert ("Export failed")->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            message += label->getText();
    EXPECT_TRUE (message.contains (unusable.getFullPathName())) << message;
    // The failed export must not have created the folder.
    EXPECT_FALSE (unusable.exists());

    // The alert is closed so that it does not stay open for what runs next.
    findAlert ("Export failed")->exitModalState (0);
    pumpMessages (50);
}

TEST_F (Export, WithoutAUsableFolderTheDesktopFolderIsMadeAndKept)
{
    auto& w = window();
    const auto home = exports.getChild ("home");
    ASSERT_TRUE (home.createDirectory());
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // HOME is pointed at a temporary folder, so the desktop below, looked up after the change,
    // lies inside it.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);

    // Empty, "~/somewhere" and a relative path are each unusable as a stored folder, so each
    // export must fall back to the desktop folder.
    for (const auto* stored : { "", "~/somewhere", "relative/exports" })
    {
        SCOPED_TRACE (stored);
        processor->setExportFolder (stored);
        w.exportSample();

        const auto made = desktop.getChildFile ("TONQUIL EXPORTS");
        EXPECT_TRUE (made.isAChildOf (home));
        EXPECT_FALSE (exportsIn (made).isEmpty());
        EXPECT_EQ (processor->getExportFolder(), made.getFullPathName());

        UserSettings saved;
        loadSettings (saved);
        // The fallback folder must also be what the settings on disk now hold.
        EXPECT_EQ (saved.exportFolder, made.getFullPathName());
    }

    // HOME is restored to its value from before the test.
    setenv ("HOME", oldHome.toRawUTF8(), 1);
}

} // namespace qm::tonquil::test
