/*
 * Unit tests for the plugin processor's fixed shell: its identity, its single program, its bus
 * layout, its starting state, preparation, teardown order and the factory function. Each test
 * builds its own TonquilProcessor, so no state is carried between tests. The two threading tests
 * depend on two things about the destructor: it waits for running loaderPool jobs, and it clears
 * weak references before that wait.
 */
#include "processor/TonquilProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

using namespace qm::tonquil;

TEST (ProcessorShell, IdentityProgramsAndTail)
{
    TonquilProcessor processor;
    EXPECT_EQ (processor.getName(), "Tonquil");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Indices outside the single program, including 5 and -1, still report "Default", so the name
    // does not depend on the index given.
    for (int index : { 0, 5, -1 })
        EXPECT_EQ (processor.getProgramName (index), "Default");

    // Setting program 3 and renaming program 0 must both be ignored: the current program stays 0
    // and its name stays "Default".
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    // There is no input bus and exactly one output bus. ASSERT stops the test here if the count is
    // wrong, so the getBus (false, 0) calls below only run when index 0 exists.
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorShell, AcceptsMonoAndStereoOutputsOnly)
{
    TonquilProcessor processor;
    struct Case { juce::AudioChannelSet set; bool accepted; };

    for (const auto& c : { Case { juce::AudioChannelSet::mono(), true },
                           Case { juce::AudioChannelSet::stereo(), true },
                           Case { juce::AudioChannelSet::disabled(), false },
                           Case { juce::AudioChannelSet::create5point1(), false } })
    {
        // Each case builds a layout with a single output bus and no inputs. Mono and stereo must
        // be accepted, while disabled and 5.1 must be rejected. On failure the set's description
        // is printed.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.set.getDescription();
    }
}

TEST (ProcessorShell, StartsWithItsDocumentedState)
{
    TonquilProcessor processor;

    // Slot i starts on band i, so slots 0 to 3 map to bands 0 to 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (processor.slotStates[i].band.load(), i);

    EXPECT_FLOAT_EQ (processor.previewGain.load(), 1.0f);
    EXPECT_DOUBLE_EQ (processor.currentSampleRate.load(), 44100.0);
    EXPECT_EQ (processor.getCategory(), 1);
    EXPECT_EQ (processor.slotsVersion.load(), 0);
    EXPECT_EQ (processor.loaderPool.getNumThreads(), 1);

    for (int slot = 0; slot < 4; ++slot)
    {
        // With the default category only slot 3 uses its whole folder. After global_tag is set to
        // 8 below, slot 0 does too.
        EXPECT_EQ (processor.useWholeFolder (slot), slot == 3);
        EXPECT_NE (processor.getSlotParameterValue (slot, "vol"), nullptr);
    }

    // Every slot has vol, but bp_freq exists only on slot 3, so the lookup on slot 0 returns
    // nullptr.
    EXPECT_EQ (processor.getSlotParameterValue (0, "bp_freq"), nullptr);
    EXPECT_NE (processor.getSlotParameterValue (3, "bp_freq"), nullptr);

    processor.setParameterReal ("global_tag", 8.0f);
    EXPECT_EQ (processor.getCategory(), 8);
    EXPECT_TRUE (processor.useWholeFolder (0));
}

TEST (ProcessorShell, PrepareSizesBuffersAndKeepsTheCacheAtTheSameRate)
{
    TonquilProcessor processor;
    // The cache entry is keyed for 44100 Hz. Preparing again at 44100 keeps it, while preparing at
    // 48000 empties the cache.
    auto buffer = new SampleBuffer();
    buffer->audio.setSize (1, 100);
    processor.sampleCache.put ("a@44100", buffer);

    processor.prepareToPlay (44100.0, 8);
    EXPECT_EQ (processor.sampleCache.getNumEntries(), 1u);
    // A host block of 8 still gives a 16-sample render buffer, while a block of 512 gives 512.
    EXPECT_EQ (processor.slotEngines[0].renderBuffer.getNumSamples(), 16);
    // The capture buffer holds three seconds at the current rate: 132300 samples at 44100 Hz and
    // 144000 at 48000 Hz.
    EXPECT_EQ (processor.captureBuffer.getNumSamples(), 3 * 44100);

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.sampleCache.getNumEntries(), 1u);
    EXPECT_EQ (processor.slotEngines[0].renderBuffer.getNumSamples(), 512);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.sampleCache.getNumEntries(), 0u);
    EXPECT_DOUBLE_EQ (processor.currentSampleRate.load(), 48000.0);
    EXPECT_EQ (processor.captureBuffer.getNumSamples(), 3 * 48000);

    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer midi;
    // A note-on at offset 0 is fed through four blocks. After releaseResources, no slot engine may
    // still have a playing voice.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    for (int i = 0; i < 4; ++i)
        processor.processBlock (out, midi);

    processor.releaseResources();

    for (auto& engine : processor.slotEngines)
        EXPECT_FALSE (engine.voice.playing);
}

TEST (ProcessorShell, DestructionWaitsForARunningLoaderJob)
{
    // started is set by the job so the scope only closes once the job runs. finished proves the
    // destructor waited out the 200 ms sleep.
    std::atomic<bool> started { false }, finished { false };

    {
        TonquilProcessor processor;
        processor.loaderPool.addJob ([&]
        {
            started = true;
            juce::Thread::sleep (200);
            finished = true;
        });

        // Without this spin the processor could be destroyed before the job had begun, and the
        // test would prove nothing.
        while (! started)
            juce::Thread::sleep (1);
    }

    EXPECT_TRUE (finished.load());
}

TEST (ProcessorShell, WeakReferenceIsClearedBeforeMembersGo)
{
    juce::WeakReference<TonquilProcessor> weak;
    std::atomic<bool> sawNull { false };
    std::atomic<bool> started { false };

    {
        auto processor = std::make_unique<TonquilProcessor>();
        weak = processor.get();
        EXPECT_NE (weak.get(), nullptr);

        // A loader job that runs while the processor is being destroyed sees the reference cleared.
        processor->loaderPool.addJob ([&]
        {
            started = true;
            // The job spins until the weak reference reads null. Because the destructor also waits
            // for this job, it must clear the reference before that wait, or the two would wait on
            // each other.
            while (weak.get() != nullptr)
                juce::Thread::sleep (1);
            sawNull = true;
        });

        while (! started)
            juce::Thread::sleep (1);
    }

    EXPECT_TRUE (sawNull.load());
    // After the scope, both the job's observation and the reference itself show null.
    EXPECT_EQ (weak.get(), nullptr);
}

TEST (ProcessorShell, CreatePluginFilterMakesAProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TonquilProcessor*> (processor.get()), nullptr);
    // The factory returns a TonquilProcessor exposing 72 host parameters, so adding or removing a
    // parameter changes this count.
    EXPECT_EQ (processor->getParameters().size(), 72);
}
