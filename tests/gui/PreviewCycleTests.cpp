#include "EditorTestSupport.h"

#include <thread>

namespace qm::tonquil::test
{
namespace
{
    using Clock = juce::Time;

    /** The preview's renders and playbacks as the tests see them from outside the editor. */
    struct CycleWatch
    {
        CycleWatch (TonquilEditor& w, TonquilProcessor& p) : window (w), processor (p)
        {
            renders = window.previewRenders;
            processor.previewPlaying = false;
        }

        /** Runs the message loop for the given time, noting when renders and playbacks happen. */
        void run (int milliseconds)
        {
            const auto end = Clock::getMillisecondCounter() + (juce::uint32) milliseconds;

            while (Clock::getMillisecondCounter() < end)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                note();
            }
        }

        void note()
        {
            const auto now = Clock::getMillisecondCounter();

            if (window.previewRenders != renders)
            {
                renders = window.previewRenders;
                renderTimes.push_back (now);
            }

            if (processor.previewPlaying.exchange (false))
                playTimes.push_back (now);
        }

        TonquilEditor& window;
        TonquilProcessor& processor;
        int renders = 0;
        std::vector<juce::uint32> renderTimes, playTimes;
    };

    void setNormalised (TonquilProcessor& processor, const juce::String& id, float value)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);
    }

    /** A clock that moves only when the test moves it, for the window's cycle. */
    std::atomic<juce::uint32> steppedNow { 0 };
    juce::uint32 steppedClock() { return steppedNow.load(); }

    /** The window's cycle with its timer stopped and its clock stepped: each tick is a direct call at a
        simulated time, and renders and playbacks are noted at the simulated time they happen. */
    struct SteppedCycle
    {
        explicit SteppedCycle (TonquilEditor& w, TonquilProcessor& p) : window (w), processor (p)
        {
            window.stopTimer();
            steppedNow = 1000000;
            window.millisecondClock = steppedClock;
            renders = window.previewRenders;
            processor.previewPlaying = false;
        }

        juce::uint32 now() const { return steppedNow.load() - 1000000; }
        void advance (juce::uint32 milliseconds) { steppedNow += milliseconds; }

        void tick()
        {
            window.timerCallback();

            if (window.previewRenders != renders)
            {
                renders = window.previewRenders;
                renderTimes.push_back (now());
            }

            if (processor.previewPlaying.exchange (false))
                playTimes.push_back (now());
        }

        TonquilEditor& window;
        TonquilProcessor& processor;
        int renders = 0;
        std::vector<juce::uint32> renderTimes, playTimes;
    };

    /** A host's play head whose transport plays or stands. */
    struct TransportPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }

        bool playing = false;
    };
} // namespace

using PreviewCycle = EditorWindowTest;

TEST_F (PreviewCycle, TheFirstTickRendersWithoutPlaying)
{
    processor->previewPlaying = false;
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.renders = 0;
    watch.run (400);

    EXPECT_EQ (w.previewRenders, 1);
    EXPECT_TRUE (watch.playTimes.empty());
    EXPECT_EQ (w.waveformView.sample.getNumSamples(), 144000); // three seconds at 48 kHz without a host rate
}

TEST_F (PreviewCycle, AKnobChangeRendersAfterFiftyAndPlaysAfterEightyMilliseconds)
{
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);
    watch.renderTimes.clear();

    const auto changed = Clock::getMillisecondCounter();
    setNormalised (*processor, "slot0_vol", 0.3f);
    watch.run (600);

    ASSERT_EQ (watch.renderTimes.size(), 1u);
    ASSERT_EQ (watch.playTimes.size(), 1u);
    EXPECT_GE (watch.renderTimes[0] - changed, 50u);
    EXPECT_GE (watch.playTimes[0] - changed, 80u);
    EXPECT_LE (watch.playTimes[0] - changed, 450u);
}

TEST_F (PreviewCycle, AWrapOfTheMillisecondCounterDoesNotStallTheCycle)
{
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);
    watch.renderTimes.clear();

    // A change noted shortly before the 32-bit counter wrapped: taken in 64 bits, "now" would lie before it.
    const auto now = (juce::uint64) Clock::getMillisecondCounter();
    w.lastChangeTime = now + (juce::uint64 (1) << 32) - 100;
    w.renderPending = true;
    watch.run (300);
    EXPECT_EQ (watch.renderTimes.size(), 1u);
}

TEST_F (PreviewCycle, ADragRendersNothingUntilItPauses)
{
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);
    ASSERT_EQ (w.previewRenders, 1);

    // A drag moves the knob every 40 ms for twelve steps, the timer ticks every 66 ms, and then the drag
    // rests: one millisecond of simulated time at a time.
    SteppedCycle cycle (w, *processor);
    constexpr juce::uint32 stepEvery = 40, tickEvery = 66, steps = 12, lastStep = (steps - 1) * stepEvery;

    for (juce::uint32 t = 0; t <= lastStep + 400; ++t)
    {
        if (t % stepEvery == 0 && t <= lastStep)
            setNormalised (*processor, "slot0_vol", 0.2f + 0.05f * (float) (t / stepEvery));

        if (t % tickEvery == 0)
            cycle.tick();

        cycle.advance (1);
    }

    // Nothing while the knob moves; the first tick 50 ms after the last step renders, the first 80 ms after
    // it plays (here the same tick, 88 ms after it).
    ASSERT_EQ (cycle.renderTimes.size(), 1u);
    ASSERT_EQ (cycle.playTimes.size(), 1u);
    EXPECT_EQ (cycle.renderTimes[0], 528u);
    EXPECT_EQ (cycle.playTimes[0], 528u);
}

TEST_F (PreviewCycle, AKeyboardNoteHoldsTheAutoPlayBack)
{
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);
    PeerInput input (*editor);

    setNormalised (*processor, "slot0_vol", 0.4f);
    watch.run (30);
    const auto noted = Clock::getMillisecondCounter();
    ASSERT_TRUE (input.key (juce::KeyPress ('a', {}, 'a')));
    watch.run (800);

    // Cooled down over the ticks after the note, the auto-play comes on the fourth.
    ASSERT_EQ (watch.playTimes.size(), 1u);
    EXPECT_GE (watch.playTimes[0] - noted, 3u * 60u);
}

TEST_F (PreviewCycle, ANewSampleRendersWithoutPlaying)
{
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);
    watch.renderTimes.clear();

    TempFolder samples;
    loadSlot (0, samples.getChild ("kicks"));
    watch.note();
    watch.run (500);

    EXPECT_GE (watch.renderTimes.size(), 1u);
    EXPECT_TRUE (watch.playTimes.empty());
    EXPECT_GT (w.renderedBuffer.getMagnitude (0, 0, w.renderedBuffer.getNumSamples()), 0.1f);
}

TEST_F (PreviewCycle, ARestoredStateRenders)
{
    juce::MemoryBlock state;
    setNormalised (*processor, "slot1_dly", 0.5f);
    processor->getStateInformation (state);

    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);
    watch.renderTimes.clear();

    setNormalised (*processor, "slot1_dly", 0.0f);
    watch.run (400);
    watch.renderTimes.clear();

    processor->setStateInformation (state.getData(), (int) state.getSize());
    watch.run (500);
    EXPECT_GE (watch.renderTimes.size(), 1u);
}

TEST_F (PreviewCycle, TheRenderIsNormalisedToMinusThreeDecibels)
{
    TempFolder samples;
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);

    // Silence keeps unity gain.
    EXPECT_FLOAT_EQ (processor->previewGain.load(), 1.0f);
    EXPECT_TRUE (w.renderedBuffer.hasBeenCleared() || w.renderedBuffer.getMagnitude (0, 0, w.renderedBuffer.getNumSamples()) == 0.0f);

    // A quiet sample is raised to about -3 dBFS; a whisper is raised by the largest gain, 4.
    const struct { float level; bool reachesTarget; } cases[] { { 0.15f, true }, { 0.0004f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        loadSlot (0, samples.getChild ("level" + juce::String (c.level)), 1, c.level);
        watch.run (400);

        const auto peak = juce::jmax (w.renderedBuffer.getMagnitude (0, 0, w.renderedBuffer.getNumSamples()),
                                      w.renderedBuffer.getMagnitude (1, 0, w.renderedBuffer.getNumSamples()));
        const auto gain = processor->previewGain.load();
        EXPECT_GE (gain, 0.01f);
        EXPECT_LE (gain, 4.0f);

        if (c.reachesTarget)
        {
            EXPECT_GT (gain, 1.0f);
            EXPECT_NEAR (peak, 0.7079f, 0.001f);
        }
        else
            EXPECT_FLOAT_EQ (gain, 4.0f);

        // The processor plays exactly what the window shows.
        const juce::ScopedLock lock (processor->previewLock);
        EXPECT_EQ (processor->previewBuffer.getMagnitude (0, 0, processor->previewBuffer.getNumSamples()),
                   w.renderedBuffer.getMagnitude (0, 0, w.renderedBuffer.getNumSamples()));
    }
}

TEST_F (PreviewCycle, RandomisedSamplesPlayTheirNewRender)
{
    TempFolder samples;
    loadSlot (0, samples.getChild ("kicks"), 6);
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (400);
    watch.renderTimes.clear();

    // SAMPLES changes no parameter: the playback four ticks later still plays a render made after the new
    // sample arrived.
    const auto before = processor->getSlotFile (0);
    PeerInput input (*editor);
    input.click (input.centreOf (w.samplesButton));
    watch.run (900);

    ASSERT_NE (processor->getSlotFile (0), before);
    ASSERT_EQ (watch.playTimes.size(), 1u);
    ASSERT_FALSE (watch.renderTimes.empty());
    EXPECT_LE (watch.renderTimes.back(), watch.playTimes[0]);
    EXPECT_TRUE (w.waveformView.sample.getNumSamples() > 0);
}

TEST_F (PreviewCycle, SamplesThatEmptyASlotStillRenderBeforeTheyPlay)
{
    // A file dropped on its own plays even when its name does not match the category; its slot then has no
    // match to pick from, so SAMPLES empties it without any parameter or load to report the change.
    TempFolder samples;
    const auto snare = samples.getChild ("drop/snare_hit.wav");
    writeToneFile (snare, 180.0, 0.4);
    processor->setSlotFile (0, snare.getFullPathName());
    ASSERT_TRUE (runMessageLoopUntil ([this] { return processor->slotEngines[0].getCurrentSample() != nullptr; }, 10000));

    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (400);
    ASSERT_GT (w.renderedBuffer.getMagnitude (0, 0, w.renderedBuffer.getNumSamples()), 0.1f);
    watch.renderTimes.clear();

    PeerInput input (*editor);
    input.click (input.centreOf (w.samplesButton));
    watch.run (900);

    EXPECT_EQ (processor->slotEngines[0].getCurrentSample(), nullptr);
    ASSERT_EQ (watch.playTimes.size(), 1u);
    ASSERT_FALSE (watch.renderTimes.empty());
    EXPECT_LE (watch.renderTimes.back(), watch.playTimes[0]);
    EXPECT_EQ (w.renderedBuffer.getMagnitude (0, 0, w.renderedBuffer.getNumSamples()), 0.0f);
}

//==============================================================================
// While the host's transport plays, the window renders every change but plays nothing by itself: the
// preview would sound in the middle of the user's mix. Asked for, it still plays.
struct PreviewDuringHostPlayback : public EditorWindowTest
{
    void SetUp() override
    {
        processor->prepareToPlay (48000.0, 512);
        processor->setPlayHead (&playHead);
    }

    void TearDown() override
    {
        processor->setPlayHead (nullptr);
        EditorWindowTest::TearDown();
    }

    /** One block as the host plays it, so that the processor sees the transport. */
    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    void setTransport (bool playing)
    {
        playHead.playing = playing;
        processOneBlock();
        ASSERT_EQ (processor->hostPlaying.load(), playing);
    }

    TransportPlayHead playHead;
};

TEST_F (PreviewDuringHostPlayback, ChangesRenderButOnlyAClickOrAKeyPlays)
{
    // Automation comes from the host's audio thread; KNOBS schedules a playback four ticks later; a click
    // on the waveform plays the preview and a note key the live sound.
    enum class Act { noteKey, automation, knobsButton, waveformClick };

    const struct
    {
        const char* what;
        Act act;
        bool transportPlaying, renders, playsPreview;
    } cases[] {
        { "note key, transport playing", Act::noteKey, true, false, false },
        { "automation, transport playing", Act::automation, true, true, false },
        { "KNOBS, transport playing", Act::knobsButton, true, true, false },
        { "waveform click, transport playing", Act::waveformClick, true, false, true },
        { "automation, transport stopped", Act::automation, false, true, true },
        { "KNOBS, transport stopped", Act::knobsButton, false, true, true },
    };

    auto& w = openEditor();
    PeerInput input (*editor);
    float automatedValue = 0.1f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setTransport (c.transportPlaying);

        CycleWatch watch (w, *processor);
        watch.run (300);
        watch.renderTimes.clear();
        watch.playTimes.clear();

        switch (c.act)
        {
            case Act::noteKey:
            {
                ASSERT_TRUE (input.key (juce::KeyPress ('a', {}, 'a')));
                juce::MidiBuffer midi;
                processor->keyboardState.processNextMidiBuffer (midi, 0, 512, true);
                EXPECT_FALSE (midi.isEmpty());
                break;
            }

            case Act::automation:
                automatedValue += 0.1f;
                std::thread ([this, automatedValue] { setNormalised (*processor, "slot0_vol", automatedValue); }).join();
                break;

            case Act::knobsButton:
                input.click (input.centreOf (w.knobsButton));
                break;

            case Act::waveformClick:
            {
                const auto area = w.waveformView.getLayout().waveform;
                input.click (input.pointIn (w.waveformView, { (float) area.getCentreX(), (float) area.getBottom() - 10.0f }));
                break;
            }
        }

        watch.run (700);
        EXPECT_EQ (! watch.renderTimes.empty(), c.renders);
        EXPECT_EQ (watch.playTimes.size(), c.playsPreview ? 1u : 0u);
    }
}

TEST_F (PreviewDuringHostPlayback, AChangeMadeDuringPlaybackDoesNotPlayOnceTheTransportStops)
{
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);

    setTransport (true);
    setNormalised (*processor, "slot0_vol", 0.3f);
    watch.run (30);
    setTransport (false);
    watch.run (500);

    EXPECT_FALSE (watch.renderTimes.empty());
    EXPECT_TRUE (watch.playTimes.empty());
}

//==============================================================================
// A scheduled playback waits for the samples its own action asked for, never for another slot's loading.
TEST_F (PreviewCycle, AnotherSlotsLongLoadDoesNotDelayTheKnobsPlayback)
{
    TempFolder samples;
    auto& w = openEditor();
    CycleWatch watch (w, *processor);
    watch.run (300);

    // The single loader thread is held up, so slot 1's folder stays unscanned for as long as the test
    // wants: a large library being read.
    juce::WaitableEvent gate;
    processor->loaderPool.addJob ([&gate] { gate.wait (10000); });
    const juce::ScopeGuard openGate { [&gate] { gate.signal(); } };

    for (int i = 0; i < 3; ++i)
        writeToneFile (samples.getChild ("library/kick_" + juce::String (i) + ".wav"), 60.0 + 10.0 * i, 0.3);

    processor->setSlotFolder (1, samples.getChild ("library").getFullPathName());
    watch.run (150);
    ASSERT_TRUE (processor->scanStatus[1].scanning.load());
    watch.playTimes.clear();

    PeerInput input (*editor);
    const auto clicked = Clock::getMillisecondCounter();
    input.click (input.centreOf (w.knobsButton));
    watch.run (900);

    // Played on the fourth tick (about 0.26 s), with slot 1 still loading.
    EXPECT_TRUE (processor->scanStatus[1].scanning.load());
    ASSERT_EQ (watch.playTimes.size(), 1u);
    EXPECT_LT (watch.playTimes[0] - clicked, 600u);

    gate.signal();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return processor->slotEngines[1].getCurrentSample() != nullptr; }, 10000));
}

} // namespace qm::tonquil::test
