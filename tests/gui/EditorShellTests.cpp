/*
 * Exercises the plugin editor as it sits on the desktop: the layout of its children at full scale,
 * resizing within limits, playing notes from the computer keyboard, stepping the sample type with
 * the arrow keys, keyboard focus, lock toggling, tooltips and automation from another thread. Each
 * test opens a fresh window through the fixture's openEditor and drives it with PeerInput through
 * the window's peer, so events take the same route as real ones. It then lets the message loop run
 * with pumpMessages or runMessageLoopUntil before checking the processor's parameters or the
 * children's state. The helpers in the anonymous namespace record keyboard-state notes, find the
 * resize corner and snapshot parameter values for before-and-after comparisons.
 */
#include "EditorTestSupport.h"

#include <chrono>
#include <map>
#include <thread>

namespace qm::tonquil::test
{
namespace
{
    // Listens on the processor's keyboard state. Note-ons are kept in order with their channel,
    // number and velocity, while note-offs are only counted, which is enough for the test that
    // expects none.
    struct NoteRecorder : public juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
        {
            notes.push_back ({ channel, note, velocity });
        }

        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override { ++noteOffs; }

        struct Note { int channel, note; float velocity; };
        std::vector<Note> notes;
        int noteOffs = 0;
    };

    // Returns the first direct child of the editor that is a resize corner, or null when there is
    // none; grandchildren are not searched.
    juce::ResizableCornerComponent* findResizer (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
                return corner;

        return nullptr;
    }

    // Snapshots the normalised values of every parameter whose ID starts with slot, master, xover
    // or trans, in the processor's parameter order, so two snapshots compare element by element;
    // parameters without an ID are skipped.
    std::vector<float> slotKnobValues (TonquilProcessor& processor)
    {
        std::vector<float> values;

        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (withId->paramID.startsWith ("slot") || withId->paramID.startsWith ("master")
                    || withId->paramID.startsWith ("xover") || withId->paramID.startsWith ("trans"))
                    values.push_back (parameter->getValue());

        return values;
    }
} // namespace

using EditorShell = EditorWindowTest;

TEST_F (EditorShell, ChildrenSitAtTheirPlacesOnTheCanvas)
{
    auto& w = openEditor();
    // The canvas is laid out for 1400 x 1036, and at exactly that size its scale must be 1, so
    // every expected rectangle below is in canvas pixels.
    editor->setSize (1400, 1036);
    ASSERT_EQ (w.canvas.getTransform(), juce::AffineTransform::scale (1.0f));

    // The link button's width follows the measured title text and its right edge sits at x 1376,
    // so its expected bounds are computed rather than fixed.
    const auto titleWidth = getTitleFont (56.0f).getStringWidthFloat ("TONQUIL");
    const struct { juce::Component& child; juce::Rectangle<int> bounds; } places[] {
        { w.canvas, { 0, 0, 1400, 1036 } },
        { w.optionsButton, { 1340, 12, 44, 44 } },
        { w.randomizeLabel, { 312, 19, 776, 40 } },
        { w.rndSegmentGroup, { 312, 63, 776, 34 } },
        { w.intensityDragger, { 1099, 12, 230, 92 } },
        { w.instrumentLabel, { 374, 904, 240, 40 } },
        { w.sampleTypeBox, { 374, 948, 240, 34 } },
        { w.presetBrowserLabel, { 642, 904, 384, 40 } },
        { w.presetLabel, { 642, 948, 240, 34 } },
        { w.prevPresetButton, { 888, 948, 30, 34 } },
        { w.nextPresetButton, { 924, 948, 30, 34 } },
        { w.savePresetButton, { 960, 948, 30, 34 } },
        { w.saveOverButton, { 996, 948, 30, 34 } },
        { w.waveformView, { 326, 620, 524, 216 } },
        { w.masterFxPanel, { 14, 620, 300, 216 } },
        { w.multibandVisualizer, { 862, 620, 524, 216 } },
        { *w.slotPanels[0], { 14, 132, 334, 478 } },
        { *w.slotPanels[1], { 360, 132, 334, 478 } },
        { *w.slotPanels[2], { 706, 132, 334, 478 } },
        { *w.slotPanels[3], { 1052, 132, 334, 478 } },
        { w.webLinkButton, { (int) (1376.0f - titleWidth), 953, (int) titleWidth, 73 } },
    };

    for (const auto& place : places)
    {
        // The trace adds the child's name and expected bounds to any failure inside the loop.
        SCOPED_TRACE (place.child.getName() + " " + place.bounds.toString());
        EXPECT_EQ (place.child.getBounds(), place.bounds);
        EXPECT_TRUE (place.child.isVisible());
    }

    // The randomise row, left to right.
    const char* rowOrder[] { "INIT", "SAMPLES", "TUNING", "KNOBS", "BANDS", "MASTER", "RR", "ALL" };
    auto& group = w.rndSegmentGroup;
    ASSERT_EQ (group.getNumChildComponents(), 8);
    std::vector<juce::Button*> row;
    for (auto* child : group.getChildren())
        row.push_back (dynamic_cast<juce::Button*> (child));
    // Children are sorted by x because child order need not match left-to-right order; the
    // dynamic_cast assumes all eight children are buttons.
    std::sort (row.begin(), row.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    for (size_t i = 0; i < row.size(); ++i)
        EXPECT_EQ (row[i]->getButtonText(), rowOrder[i]);
}

TEST_F (EditorShell, OpensAtItsSizeAndScalesTheCanvasWithinTheLimits)
{
    auto& w = openEditor();
    // The default size 1092 x 808 keeps the canvas proportion: 1092 / 1400 = 0.78 and 808 / 1036 ≈
    // 0.78, and the smaller ratio becomes the canvas scale.
    EXPECT_EQ (editor->getWidth(), 1092);
    EXPECT_EQ (editor->getHeight(), 808);
    EXPECT_EQ (w.canvas.getTransform(), juce::AffineTransform::scale (juce::jmin (808.0f / 1036.0f, 1092.0f / 1400.0f)));
    EXPECT_EQ (w.sampleTypeBox.getText(), "KICK");
    EXPECT_EQ (w.presetLabel.getText(), "(init)");
    EXPECT_FALSE (w.saveOverButton.isEnabled());
    EXPECT_FALSE (editor->hasKeyboardFocus (true)); // the window does not take the keys by itself

    // The host (or the corner) asks for sizes out of range: the window keeps the proportion and the limits.
    auto* corner = findResizer (*editor);
    ASSERT_NE (corner, nullptr);
    PeerInput input (*editor);

    // Worked limits: asking 500 x 500 gives the minimum width 880, and 880 × 1036 / 1400 ≈ 651;
    // asking 3000 x 3000 gives the maximum 2400, and 2400 × 1036 / 1400 = 1776; 1400 x 1036 is
    // kept as it is.
    const struct { int askW, askH, w, h; } cases[] { { 500, 500, 880, 651 }, { 3000, 3000, 2400, 1776 }, { 1400, 1036, 1400, 1036 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.askW) + "x" + juce::String (c.askH));
        // The corner is looked up in each round because it moves with the editor's size. The drag
        // offset is the asked size minus the current size, so each target is absolute and does not
        // depend on the previous case.
        const auto start = input.centreOf (*findResizer (*editor));
        input.press (start);
        input.drag (start + juce::Point<float> ((float) (c.askW - editor->getWidth()), (float) (c.askH - editor->getHeight())));
        input.release (start + juce::Point<float> ((float) (c.askW - editor->getWidth()), (float) (c.askH - editor->getHeight())));
        pumpMessages (20);

        EXPECT_EQ (editor->getWidth(), c.w);
        EXPECT_EQ (editor->getHeight(), c.h);
        EXPECT_EQ (w.canvas.getTransform(), juce::AffineTransform::scale (juce::jmin ((float) c.h / 1036.0f, (float) c.w / 1400.0f)));
        // Only the transform changes with the window size; the canvas keeps its 1400 x 1036
        // bounds.
        EXPECT_EQ (w.canvas.getBounds(), juce::Rectangle<int> (0, 0, 1400, 1036));
    }
}

TEST_F (EditorShell, LettersPlayNotesFromTheRootNote)
{
    openEditor();
    NoteRecorder recorder;
    processor->keyboardState.addListener (&recorder);
    PeerInput input (*editor);

    // Thirteen letters, each sent lower-case and then as shifted upper-case; both forms play the
    // same note, which gives 26 note-ons.
    const juce::String letters ("awsedftgyhujk");

    for (int k = 0; k < letters.length(); ++k)
    {
        const auto lower = letters[k];
        const auto upper = juce::CharacterFunctions::toUpperCase (lower);
        EXPECT_TRUE (input.key (juce::KeyPress ((int) lower, {}, lower)));
        EXPECT_TRUE (input.key (juce::KeyPress ((int) upper, juce::ModifierKeys::shiftModifier, upper)));
    }

    ASSERT_EQ (recorder.notes.size(), 26u);
    for (size_t i = 0; i < recorder.notes.size(); ++i)
    {
        EXPECT_EQ (recorder.notes[i].channel, 1);
        // i / 2 is the letter's index, so 'a' plays 60 and 'k', the thirteenth letter, plays 72
        // with the default root.
        EXPECT_EQ (recorder.notes[i].note, 60 + (int) i / 2);
        EXPECT_FLOAT_EQ (recorder.notes[i].velocity, 0.8f);
    }
    EXPECT_EQ (recorder.noteOffs, 0);
    EXPECT_EQ (window().playCooldownTicks > 0, true);

    // With root 120, 'k' would give 120 + 12 = 132, so the expected 127 shows that the note is
    // clamped to the MIDI range.
    setParameter ("root_note", 120.0f);
    recorder.notes.clear();
    EXPECT_TRUE (input.key (juce::KeyPress ('k', {}, 'k')));
    ASSERT_EQ (recorder.notes.size(), 1u);
    EXPECT_EQ (recorder.notes[0].note, 127);

    // Keys that are neither notes nor arrows are passed on.
    for (const auto& other : { juce::KeyPress ('z', {}, 'z'), juce::KeyPress ('1', {}, '1'), juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '),
                               juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::returnKey) })
        EXPECT_FALSE (input.key (other)) << other.getTextDescription();

    // None of the passed-on keys may add a note, so the count stays at the single 'k'.
    EXPECT_EQ (recorder.notes.size(), 1u);
    processor->keyboardState.removeListener (&recorder);
}

TEST_F (EditorShell, ArrowKeysStepTheSampleTypeWithWrapAround)
{
    auto& w = openEditor();
    PeerInput input (*editor);

    // Each arrow press must be consumed, and the 30 ms of messages that follow let the parameter
    // change and the box update settle.
    auto pressAndSettle = [&] (int keyCode)
    {
        EXPECT_TRUE (input.key (juce::KeyPress (keyCode)));
        pumpMessages (30);
    };

    // From KICK (the default), Up wraps to CUSTOM and Down back to KICK; the category follows.
    pressAndSettle (juce::KeyPress::upKey);
    EXPECT_EQ (w.sampleTypeBox.getText(), "CUSTOM");
    // Category numbers do not follow menu order: per these assertions KICK is 1, SNARE 0 and
    // CUSTOM 8.
    EXPECT_EQ (processor->getCategory(), 8);
    pressAndSettle (juce::KeyPress::downKey);
    EXPECT_EQ (w.sampleTypeBox.getText(), "KICK");
    EXPECT_EQ (processor->getCategory(), 1);
    pressAndSettle (juce::KeyPress::downKey);
    EXPECT_EQ (w.sampleTypeBox.getText(), "SNARE");
    EXPECT_EQ (processor->getCategory(), 0);

    // A click on the menu must not take the keys away from the window.
    auto* modal = juce::ModalComponentManager::getInstance();
    // The menu counts as open once a modal component appears. It is then dismissed without a
    // choice, and neither the box nor any slot panel may keep keyboard focus, so the next Up still
    // reaches the window.
    input.click (input.centreOf (w.sampleTypeBox));
    EXPECT_TRUE (runMessageLoopUntil ([modal] { return modal->getNumModalComponents() > 0; }, 3000)); // the menu opens
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (runMessageLoopUntil ([modal] { return modal->getNumModalComponents() == 0; }, 3000));
    EXPECT_FALSE (w.sampleTypeBox.hasKeyboardFocus (true));
    for (auto* panel : w.slotPanels) // nor may JUCE's focus search hand them to a knob's value box
        EXPECT_FALSE (panel->hasKeyboardFocus (true));
    pressAndSettle (juce::KeyPress::upKey);
    EXPECT_EQ (w.sampleTypeBox.getText(), "KICK");
    EXPECT_EQ (processor->getCategory(), 1);

    // A tonal category has no row: the menu is empty, and Up selects the last row, Down the first.
    for (const auto& [keyCode, expected, category] : { std::tuple { (int) juce::KeyPress::upKey, "CUSTOM", 8 },
                                                       std::tuple { (int) juce::KeyPress::downKey, "KICK", 1 } })
    {
        // global_tag 9 is set again in each round because the previous arrow press left a drum
        // category selected; selected ID 0 with empty text means that no row is shown.
        setParameter ("global_tag", 9.0f);
        runMessageLoopUntil ([&] { return w.sampleTypeBox.getSelectedId() == 0; }, 2000);
        EXPECT_EQ (w.sampleTypeBox.getText(), "");
        pressAndSettle (keyCode);
        EXPECT_EQ (w.sampleTypeBox.getText(), expected);
        EXPECT_EQ (processor->getCategory(), category);
    }
}

TEST_F (EditorShell, ClosingWithTheMenuOpenLeavesNothingBehind)
{
    auto& w = openEditor();
    PeerInput input (*editor);

    // The host closes the window under the open menu: nothing of it may paint or answer afterwards.
    input.click (input.centreOf (w.sampleTypeBox));
    pumpMessages (50);
    // The popup must be open before the editor is destroyed, or the test would not cover closing
    // under a menu.
    ASSERT_TRUE (w.sampleTypeBox.isPopupActive());
    editor.reset();
    pumpMessages (100);
    // No desktop component may remain, menu window included, and the category staying at 1 shows
    // that the destroyed menu chose nothing.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    EXPECT_EQ (processor->getCategory(), 1);
}

TEST_F (EditorShell, HostCategoryChangesReachTheMenu)
{
    auto& w = openEditor();
    setParameter ("global_tag", 10.0f);
    // Category 10 shows as SHAKER, while 11 leaves the box with no selected row.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return w.sampleTypeBox.getText() == "SHAKER"; }, 2000));
    setParameter ("global_tag", 11.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return w.sampleTypeBox.getSelectedId() == 0; }, 2000));
}

TEST_F (EditorShell, TonalCategoriesTurnThePitchControlsOff)
{
    auto& w = openEditor();

    // Collects the tune knob of every slot panel plus the master pitch knob, five in all as
    // asserted below.
    auto pitchKnobs = [&]
    {
        std::vector<Knob*> knobs;

        for (auto* panel : w.slotPanels)
            for (auto* knob : panel->knobs)
                if (knob->parameterId.endsWith ("_tune"))
                    knobs.push_back (knob);

        for (auto* knob : w.masterFxPanel.knobs)
            if (knob->parameterId == "master_pitch")
                knobs.push_back (knob);

        return knobs;
    };

    ASSERT_EQ (pitchKnobs().size(), 5u);

    // Categories 9 and 12 turn pitch off and 0 turns it on again, so each round checks a change
    // from the round before.
    for (const auto& [category, enabled] : { std::pair { 9, false }, std::pair { 0, true }, std::pair { 12, false } })
    {
        SCOPED_TRACE (category);
        setParameter ("global_tag", (float) category);
        const auto alpha = enabled ? 1.0f : 0.4f;
        // Waits on the last knob's alpha, which shows that the category change has reached the
        // editor, before checking all five knobs.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return pitchKnobs().back()->getAlpha() == alpha; }, 2000));

        for (auto* knob : pitchKnobs())
        {
            EXPECT_EQ (knob->getAlpha(), alpha);
            EXPECT_EQ (knob->slider.isEnabled(), enabled);
            // The out-parameters start at the opposite of the expected value, so the check fails
            // if getInterceptsMouseClicks does not write them.
            bool clicks = ! enabled, childClicks = true;
            knob->valueDragZone.getInterceptsMouseClicks (clicks, childClicks);
            EXPECT_EQ (clicks, enabled);
        }
    }
}

TEST_F (EditorShell, AClickOnBareCanvasTakesTheKeyboardFocus)
{
    auto& w = openEditor();
    PeerInput input (*editor);

    input.click (input.pointIn (w.canvas, { 700.0f, 880.0f }));
    pumpMessages (30);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
}

// Whatever control was clicked last, Up steps the sample type and moves nothing else; a new accent colour,
// which rebuilds every slider's value box, changes nothing about it.
TEST_F (EditorShell, AfterAClickOnAnyControlUpStepsTheSampleType)
{
    auto& w = openEditor();
    PeerInput input (*editor);
    // Setting an accent colour first makes the test cover the rebuilt value boxes described above.
    w.applyAccentColour (0xff9bb88a);
    pumpMessages (30);

    auto& knob = *w.slotPanels[0]->knobs[0];
    auto& bandpass = *w.slotPanels[3]->bandpassView;
    auto& crossover = w.multibandVisualizer;
    // The low crossover handle sits at the x of the low crossover frequency, 9 px below the top of
    // the plot area.
    const auto lowHandle = juce::Point<float> (crossover.frequencyToX (MultibandVisualizer::getParameterHz (crossover.getLowParameter())),
                                               (float) crossover.plotArea.getY() + 9.0f);

    const struct
    {
        const char* kind;
        juce::Component& control;
        juce::Point<float> point;
    } controls[] {
        { "knob value box", knob.valueDragZone, knob.valueDragZone.getLocalBounds().toFloat().getCentre() },
        { "knob bar", knob.slider, { 12.0f, (float) knob.slider.getHeight() / 2.0f } },
        { "chip", *w.slotPanels[1]->muteChip, w.slotPanels[1]->muteChip->getLocalBounds().toFloat().getCentre() },
        { "dice", w.slotPanels[2]->diceButton, w.slotPanels[2]->diceButton.getLocalBounds().toFloat().getCentre() },
        { "randomise button", w.knobsButton, w.knobsButton.getLocalBounds().toFloat().getCentre() },
        { "waveform", w.waveformView, { 60.0f, 120.0f } },
        { "band-pass", bandpass, bandpass.getLocalBounds().toFloat().getCentre() },
        { "crossover handle", crossover, lowHandle },
        { "slope menu", crossover.slopeBox, crossover.slopeBox.getLocalBounds().toFloat().getCentre() },
    };

    // Every parameter but the category and the crossovers that a new category brings.
    auto otherValues = [this]
    {
        // Values are keyed by parameter ID so that a changed parameter shows by name on failure;
        // global_tag and the xover_ parameters are left out because a category step may change
        // them.
        std::map<juce::String, float> values;

        for (auto* parameter : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (withId->paramID != "global_tag" && ! withId->paramID.startsWith ("xover_"))
                    values[withId->paramID] = parameter->getValue();

        return values;
    };

    for (const auto& row : controls)
    {
        SCOPED_TRACE (row.kind);
        input.click (input.pointIn (row.control, row.point));
        pumpMessages (60);
        // After each click any open popup is closed, and the loop waits until no modal component
        // is left, so Up goes to the window rather than to a menu.
        juce::PopupMenu::dismissAllActiveMenus(); // the slope menu's
        EXPECT_TRUE (runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000));

        const auto before = otherValues();
        const auto category = processor->getCategory();
        EXPECT_TRUE (input.key (juce::KeyPress (juce::KeyPress::upKey)));
        // Up must change the category within 2 s, and the extra 30 ms lets any follow-up parameter
        // changes land before the comparison.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return processor->getCategory() != category; }, 2000));
        pumpMessages (30);
        EXPECT_EQ (otherValues(), before);
    }
}

TEST_F (EditorShell, RightClickDraggedOnALockableButtonOnlyTogglesItsLock)
{
    auto& w = openEditor();
    // Intensity is set to 100 so that an unlocked randomise is expected to move the knobs, which
    // the last check relies on.
    setParameter ("rnd_intensity", 100.0f);
    PeerInput input (*editor);
    const auto before = slotKnobValues (*processor);

    const auto centre = input.centreOf (w.knobsButton);
    // A right press dragged 3 px must still count as a lock toggle and must not randomise.
    input.press (centre, juce::ModifierKeys::rightButtonModifier);
    input.drag (centre + juce::Point<float> (3.0f, 0.0f));
    input.release (centre + juce::Point<float> (3.0f, 0.0f));
    pumpMessages (30);

    EXPECT_EQ (parameterValue ("rnd_lock_knobs"), 1.0f);
    EXPECT_EQ (slotKnobValues (*processor), before);

    // Locked: a click-drag does nothing either.
    input.press (centre);
    // A left press with a small drag while locked must leave the knobs alone.
    input.drag (centre + juce::Point<float> (2.0f, 1.0f));
    input.release (centre + juce::Point<float> (2.0f, 1.0f));
    pumpMessages (30);
    EXPECT_EQ (slotKnobValues (*processor), before);
    EXPECT_EQ (parameterValue ("rnd_lock_knobs"), 1.0f);

    // Unlocked again, the same click moves the knobs.
    input.click (centre, juce::ModifierKeys::rightButtonModifier);
    // A plain right click unlocks again; the left click that follows then randomises, so the
    // snapshot must differ.
    EXPECT_EQ (parameterValue ("rnd_lock_knobs"), 0.0f);
    input.click (centre);
    pumpMessages (30);
    EXPECT_NE (slotKnobValues (*processor), before);
}

TEST_F (EditorShell, TooltipsAppearAfterTheMouseRests)
{
    auto& w = openEditor();
    PeerInput input (*editor);

    // The tooltip window looks under the mouse every 123 ms. A probe on the canvas notes the look that first
    // finds it, which starts the wait, so the tip's delay is measured without the phase of those looks.
    struct TipProbe : public juce::Component, public juce::TooltipClient
    {
        // Records the time of the first query only, the look that starts the tooltip's wait; later
        // queries leave it unchanged.
        juce::String getTooltip() override
        {
            if (firstAsked == 0.0)
                firstAsked = juce::Time::getMillisecondCounterHiRes();

            return "probe";
        }

        double firstAsked = 0.0;
    } probe;

    // The probe sits at canvas (700, 870) with size 40 x 20, just above the spot clicked below.
    probe.setBounds (700, 870, 40, 20);
    w.canvas.addAndMakeVisible (probe);

    auto tooltipShowing = [&]
    {
        // The tip counts as shown only when the tooltip window is both visible and on the desktop.
        return w.tooltipWindow.isVisible() && w.tooltipWindow.isOnDesktop();
    };

    // Linux shows tips only while one of the process's windows has the focus.
    input.click (input.pointIn (w.canvas, { 700.0f, 900.0f }));
    // 300 ms lets the click's hiding of tips pass before the mouse moves onto the probe.
    pumpMessages (300); // past the click, which hides tips
    input.move (input.centreOf (probe));
    ASSERT_TRUE (runMessageLoopUntil (tooltipShowing, 3000));
    ASSERT_GT (probe.firstAsked, 0.0);
    const auto delay = juce::Time::getMillisecondCounterHiRes() - probe.firstAsked;

    // The tip shows at the first look after 600 ms (615 ms); a tick more for a loaded runner.
    EXPECT_GE (delay, 600.0);
    // The upper bound 600 + 2 × 123 = 846 ms allows for the look that follows 600 ms plus one more
    // look.
    EXPECT_LE (delay, 600.0 + 2 * 123.0);
}

} // namespace qm::tonquil::test

namespace qm::tonquil::test
{

// A host automates from its own threads at any moment, also while the window opens and closes.
TEST_F (EditorWindowTest, ThreadsAutomateWhileTheWindowOpensAndCloses)
{
    // The automation thread changes four parameters, the intensity, a slot volume, a lock and the
    // crossover slope, each through setValueNotifyingHost as a host would.
    std::atomic<bool> running { true };
    auto* intensity = processor->parameters.getParameter ("rnd_intensity");
    auto* volume = processor->parameters.getParameter ("slot0_vol");
    auto* lock = processor->parameters.getParameter ("rnd_lock_knobs");
    auto* slope = processor->parameters.getParameter ("xover_slope");

    std::thread automation ([&]
    {
        // A fixed seed makes the sequence of values the same on every run.
        juce::Random random (7);

        while (running)
        {
            intensity->setValueNotifyingHost (random.nextFloat());
            volume->setValueNotifyingHost (random.nextFloat());
            lock->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
            slope->setValueNotifyingHost (random.nextFloat());
            // A host sends automation at block rate, not in a spin; a spin starves the message thread under
            // ThreadSanitizer.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Twenty open-and-close cycles, each with 15 ms of message handling, make the automation
    // overlap with the window's construction and destruction.
    for (int i = 0; i < 20; ++i)
    {
        openEditor();
        pumpMessages (15);
        editor.reset();
    }

    // The thread is stopped and joined before the last value is set, so no random value can
    // overwrite it afterwards.
    running = false;
    automation.join();

    // The last value reaches a new window.
    intensity->setValueNotifyingHost (intensity->convertTo0to1 (42.0f));
    // A window opened after the change must show 42 on the intensity dragger once its updates have
    // run.
    auto& w = openEditor();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return juce::roundToInt (w.intensityDragger.value) == 42; }, 2000));
}

} // namespace qm::tonquil::test
