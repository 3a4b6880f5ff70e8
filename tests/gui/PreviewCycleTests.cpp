#include "EditorTestSupport.h"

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
    watch.renderTimes.clear();

    juce::uint32 longestGap = 0, last = Clock::getMillisecondCounter();

    for (int step = 0; step < 12; ++step)
    {
        setNormalised (*processor, "slot0_vol", 0.2f + 0.05f * (float) step);
        const auto now = Clock::getMillisecondCounter();
        longestGap = juce::jmax (longestGap, now - last);
        last = now;
        watch.run (40);
    }

    // A machine that stalled for 50 ms between two steps has paused the drag itself.
    if (longestGap < 50)
    {
        EXPECT_TRUE (watch.renderTimes.empty());
        EXPECT_TRUE (watch.playTimes.empty());
    }

    watch.run (500);
    EXPECT_GE (watch.renderTimes.size(), 1u);
    EXPECT_EQ (watch.playTimes.size(), 1u);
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

} // namespace qm::tonquil::test
