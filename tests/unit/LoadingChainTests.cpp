// The loading chain end to end, with the message loop running: requests go to the loader thread, scan
// results come back to the message thread, samples are installed in the slot engines. These tests also
// run under ThreadSanitizer (the suite name ends in "Threads").

#include "processor/TonquilProcessor.h"
#include "support/ProcessorFixture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm::tonquil;
using namespace qm::tonquil::test;

namespace
{
struct LoadingChainThreads : public PreparedProcessorTest
{
    juce::File tone (const juce::String& name, double frequency = 220.0, double seconds = 0.3)
    {
        return writeToneFile (temp.getChild (name), frequency, seconds);
    }

    SampleBuffer::Ptr currentSample (int slot) const { return processor->slotEngines[slot].getCurrentSample(); }

    bool waitForSample (int slot, const juce::String& path)
    {
        return runMessageLoopUntil ([&]
        {
            auto sample = currentSample (slot);
            return ! processor->scanStatus[slot].scanning.load() && sample != nullptr && sample->filePath == path;
        });
    }

    bool waitForEmptySlot (int slot)
    {
        return runMessageLoopUntil ([&] { return ! processor->scanStatus[slot].scanning.load() && currentSample (slot) == nullptr; });
    }

    /** Waits until the loader has nothing queued and the message thread has handled what it posted. */
    void settle()
    {
        for (int i = 0; i < 3; ++i)
        {
            runMessageLoopUntil ([&] { return processor->loaderPool.getNumJobs() == 0; });
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        }
    }

    float peakAfterNote()
    {
        juce::AudioBuffer<float> out (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        float peak = 0.0f;

        for (int block = 0; block < 8; ++block)
        {
            processor->processBlock (out, midi);
            midi.clear();
            peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));
        }

        return peak;
    }
};
} // namespace

TEST_F (LoadingChainThreads, DroppedFolderIsScannedPickedLoadedAndPlays)
{
    const auto kick = tone ("drums/kick_01.wav", 60.0);
    tone ("drums/snare_01.wav");
    tone ("drums/more/hat_01.wav");
    ASSERT_EQ (processor->getCategory(), 1); // Kick

    processor->setSlotFolder (0, temp.getChild ("drums").getFullPathName());
    EXPECT_TRUE (processor->scanStatus[0].scanning.load());
    ASSERT_TRUE (waitForSample (0, kick.getFullPathName()));

    EXPECT_EQ (processor->getSlotFolder (0), temp.getChild ("drums").getFullPathName());
    EXPECT_EQ (processor->getSlotFile (0), kick.getFullPathName());
    EXPECT_EQ (processor->scanStatus[0].filesTotal.load(), 3);
    EXPECT_EQ (processor->scanStatus[0].filesDone.load(), 3);
    EXPECT_EQ (processor->slotEngines[0].pool.getStatusText(), "1/1");
    EXPECT_DOUBLE_EQ (currentSample (0)->sampleRate, 44100.0);
    EXPECT_GT (peakAfterNote(), 0.05f);
}

TEST_F (LoadingChainThreads, ADroppedFileLoadsEvenWhenItsNameDoesNotMatch)
{
    tone ("kit/kick_01.wav");
    const auto texture = tone ("kit/texture.wav");

    processor->setSlotFile (1, texture.getFullPathName());
    ASSERT_TRUE (waitForSample (1, texture.getFullPathName()));
    EXPECT_EQ (processor->getSlotFile (1), texture.getFullPathName());
    EXPECT_EQ (processor->getSlotFolder (1), temp.getChild ("kit").getFullPathName());
    EXPECT_EQ (processor->slotEngines[1].pool.getStatusText(), "0/1");
}

TEST_F (LoadingChainThreads, AFolderWithoutMatchesEmptiesTheSlot)
{
    const auto kick = tone ("one/kick_01.wav");
    processor->setSlotFile (0, kick.getFullPathName());
    ASSERT_TRUE (waitForSample (0, kick.getFullPathName()));
    settle();

    tone ("hats/hat_01.wav");
    tone ("hats/hat_02.wav");
    const auto versionBefore = processor->slotsVersion.load();

    processor->setSlotFolder (0, temp.getChild ("hats").getFullPathName());
    ASSERT_TRUE (waitForEmptySlot (0));
    settle();

    EXPECT_EQ (processor->slotsVersion.load(), versionBefore + 2); // at queueing and at the empty result
    EXPECT_EQ (processor->slotEngines[0].pool.getStatusText(), "NO MATCH");
    EXPECT_EQ (processor->getSlotFile (0), juce::String());
}

TEST_F (LoadingChainThreads, IgnoresRequestsThatNameNothingUsable)
{
    const auto file = tone ("kick_01.wav");

    for (const auto& path : { juce::String(), juce::String ("relative/kick.wav"), temp.getChild ("missing").getFullPathName(),
                              file.getFullPathName() + "/not-a-folder" })
    {
        processor->setSlotFolder (0, path);
        processor->setSlotFile (0, path);
    }

    processor->setSlotFolder (7, temp.folder.getFullPathName());
    processor->setSlotFile (-1, file.getFullPathName());
    processor->setSlotFile (0, temp.folder.getFullPathName()); // a folder is not a file

    EXPECT_EQ (processor->slotsVersion.load(), 0);
    EXPECT_EQ (processor->loaderPool.getNumJobs(), 0);
}

TEST_F (LoadingChainThreads, QuickRepeatedRequestsInstallInOrder)
{
    const auto a = tone ("k/kick_a.wav"), b = tone ("k/kick_b.wav"), c = tone ("k/kick_c.wav");

    processor->setSlotFile (2, a.getFullPathName());
    processor->setSlotFile (2, b.getFullPathName());
    processor->setSlotFile (2, c.getFullPathName());

    ASSERT_TRUE (waitForSample (2, c.getFullPathName()));
    settle();
    EXPECT_EQ (currentSample (2)->filePath, c.getFullPathName());
    EXPECT_EQ (processor->getSlotFile (2), c.getFullPathName());
}

TEST_F (LoadingChainThreads, AFileThatFailsToDecodeEmptiesTheSlot)
{
    const auto good = tone ("x/kick_good.wav");
    processor->setSlotFile (0, good.getFullPathName());
    ASSERT_TRUE (waitForSample (0, good.getFullPathName()));

    const auto bad = temp.getChild ("x/kick_bad.wav");
    bad.replaceWithText ("RIFF....WAVEthis is not audio");
    processor->setSlotFile (0, bad.getFullPathName());
    ASSERT_TRUE (waitForEmptySlot (0));
}

TEST_F (LoadingChainThreads, ACategoryChangeRefiltersSetsCrossoversAndRepicks)
{
    const auto kick = tone ("mix/kick_01.wav");
    const auto snare = tone ("mix/snare_01.wav");
    processor->setSlotFolder (0, temp.getChild ("mix").getFullPathName());
    ASSERT_TRUE (waitForSample (0, kick.getFullPathName()));

    processor->setParameterReal ("global_tag", 0.0f); // Snare
    ASSERT_TRUE (waitForSample (0, snare.getFullPathName()));
    EXPECT_EQ (processor->getSlotFile (0), snare.getFullPathName());
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("xover_low")->load(), 250.0f, 0.5f);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("xover_high")->load(), 4000.0f, 1.0f);

    // FX has no default crossovers: they stay.
    processor->setParameterReal ("global_tag", 7.0f);
    settle();
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("xover_low")->load(), 250.0f, 0.5f);
}

TEST_F (LoadingChainThreads, ACategoryChangeDuringARestoreOnlyRefilters)
{
    const auto kick = tone ("mix/kick_01.wav");
    tone ("mix/snare_01.wav");
    processor->setSlotFolder (0, temp.getChild ("mix").getFullPathName());
    ASSERT_TRUE (waitForSample (0, kick.getFullPathName()));
    settle();

    const auto xoverLow = processor->parameters.getRawParameterValue ("xover_low")->load();
    const auto versionBefore = processor->slotsVersion.load();

    {
        TonquilProcessor::RestoringStateGuard guard (processor->restoringState);
        processor->setParameterReal ("global_tag", 0.0f);
    }

    settle();
    EXPECT_EQ (processor->parameters.getRawParameterValue ("xover_low")->load(), xoverLow);
    EXPECT_EQ (processor->slotsVersion.load(), versionBefore);
    EXPECT_EQ (currentSample (0)->filePath, kick.getFullPathName());
    EXPECT_EQ (processor->slotEngines[0].pool.currentIndex, -1); // the kick is no match for Snare
    EXPECT_EQ (processor->slotEngines[0].pool.getStatusText(), "0/1");
}

TEST_F (LoadingChainThreads, LockedSlotsKeepTheirSampleOnACategoryChange)
{
    const auto kick = tone ("mix/kick_01.wav");
    tone ("mix/snare_01.wav");
    processor->setSlotFolder (1, temp.getChild ("mix").getFullPathName());
    ASSERT_TRUE (waitForSample (1, kick.getFullPathName()));
    settle();

    processor->setParameterReal ("slot1_slot_lock", 1.0f);
    processor->setParameterReal ("rnd_lock_samples", 1.0f); // not consulted on a category change
    processor->setParameterReal ("global_tag", 0.0f);
    settle();
    EXPECT_EQ (currentSample (1)->filePath, kick.getFullPathName());
}

TEST_F (LoadingChainThreads, TonalPicksWithoutAKeyAreRetriedThenTheSlotEmpties)
{
    // Noise has no pitch and the name no key, so every random pick in 808 fails to find one.
    writeAudioFile (temp.getChild ("subs/808_long.wav"), makeNoise (0.3, 44100.0), 44100.0);
    writeAudioFile (temp.getChild ("subs/808_other.wav"), makeNoise (0.3, 44100.0, 1, 0.5f, 7), 44100.0);
    processor->setParameterReal ("global_tag", 9.0f);
    settle();

    processor->setSlotFolder (0, temp.getChild ("subs").getFullPathName());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->slotsVersion.load() >= 2 && processor->loaderPool.getNumJobs() == 0
                                                   && processor->getSlotFile (0).isEmpty(); }));
    settle();
    EXPECT_EQ (currentSample (0), nullptr);
    EXPECT_EQ (processor->tonalRetryCounts[0], 0);

    // A file asked for by name is installed even without a key, with offset 0.
    const auto named = temp.getChild ("subs/808_long.wav");
    processor->setSlotFile (0, named.getFullPathName());
    ASSERT_TRUE (waitForSample (0, named.getFullPathName()));
    EXPECT_FALSE (currentSample (0)->keyFound);
    EXPECT_EQ (currentSample (0)->keyOffsetSemitones, 0.0);
}

TEST_F (LoadingChainThreads, TonalSamplesGetTheirKeyFromTheName)
{
    const auto bass = tone ("keys/bass_F1.wav", 43.65);
    processor->setParameterReal ("global_tag", 12.0f);
    settle();

    processor->setSlotFolder (0, temp.getChild ("keys").getFullPathName());
    ASSERT_TRUE (waitForSample (0, bass.getFullPathName()));
    EXPECT_TRUE (currentSample (0)->keyFound);
    EXPECT_DOUBLE_EQ (currentSample (0)->keyOffsetSemitones, -5.0);
}

TEST_F (LoadingChainThreads, DestroyingTheProcessorDuringALargeScanIsPrompt)
{
    // Many small files in nested folders: long enough to scan that the destruction lands mid-scan.
    const auto silence = makeTone (100.0, 0.01, 44100.0);

    for (int folder = 0; folder < 20; ++folder)
        for (int i = 0; i < 100; ++i)
            writeAudioFile (temp.getChild ("big/" + juce::String (folder) + "/kick_" + juce::String (i) + ".wav"), silence, 44100.0, 16);

    processor->setSlotFolder (0, temp.getChild ("big").getFullPathName());
    runMessageLoopUntil ([&] { return processor->scanStatus[0].filesDone.load() > 10; }, 5000);

    ASSERT_TRUE (processor->scanStatus[0].scanning.load());
    ASSERT_LT (processor->scanStatus[0].filesDone.load(), 2000);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // JUCE would wait up to five seconds and then kill the worker; a scan that honours the stop
    // request ends long before that.
    EXPECT_LT (elapsed, 2000.0);
}

// The window's scheduled playback waits for the slots whose load count its action moved, while steps of
// those loads are under way: a step left counted would hold every playback of that slot back.
TEST_F (LoadingChainThreads, EveryLoadIsCountedOnceAndUnderWayUntilItsChainEnds)
{
    tone ("set/kick_01.wav");
    tone ("set/kick_02.wav");
    const auto dropped = tone ("set/texture.wav");
    tone ("hats/hat_01.wav");
    const auto bad = temp.getChild ("bad/kick_bad.wav");
    bad.getParentDirectory().createDirectory();
    bad.replaceWithText ("RIFF....WAVEthis is not audio");

    // Noise has no pitch and the names no key: in 808 every pick is retried until the slot empties.
    writeAudioFile (temp.getChild ("subs/808_long.wav"), makeNoise (0.3, 44100.0), 44100.0);
    writeAudioFile (temp.getChild ("subs/808_other.wav"), makeNoise (0.3, 44100.0, 1, 0.5f, 7), 44100.0);

    const auto folder = [this] (const char* name) { return temp.getChild (name).getFullPathName(); };

    const struct
    {
        const char* what;
        float category;
        std::function<void()> request;
    } cases[] {
        { "a folder: scan, pick, load", 1.0f, [&] { processor->setSlotFolder (2, folder ("set")); } },
        { "a randomised pick", 1.0f, [&] { processor->randomizer.randomizeSlotSample (2); } },
        { "a dropped file: scan, load by name", 1.0f, [&] { processor->setSlotFile (2, dropped.getFullPathName()); } },
        { "a folder without matches", 1.0f, [&] { processor->setSlotFolder (2, folder ("hats")); } },
        { "a file that fails to decode", 1.0f, [&] { processor->setSlotFile (2, bad.getFullPathName()); } },
        { "tonal picks retried until the slot empties", 9.0f, [&] { processor->setSlotFolder (2, folder ("subs")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setParameterReal ("global_tag", c.category);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->slotLoadStepsUnderWay[2].load() == 0
                                                    && processor->loaderPool.getNumJobs() == 0; }));
        settle();

        const auto started = processor->slotLoadsStarted[2].load();
        ASSERT_EQ (processor->slotLoadStepsUnderWay[2].load(), 0);

        // The single loader thread waits behind a gate, so that a load from the cache cannot end before it
        // is looked at.
        juce::WaitableEvent gate;
        processor->loaderPool.addJob ([&gate] { gate.wait (10000); });
        const juce::ScopeGuard openGate { [&gate] { gate.signal(); } };

        c.request();
        EXPECT_EQ (processor->slotLoadsStarted[2].load(), started + 1);
        EXPECT_GT (processor->slotLoadStepsUnderWay[2].load(), 0);

        // A chain of retries passes between the loader and the message thread several times; a step left
        // counted would keep the count above zero for good.
        gate.signal();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return processor->slotLoadStepsUnderWay[2].load() == 0
                                                    && processor->loaderPool.getNumJobs() == 0; }));
        settle();
        EXPECT_EQ (processor->slotLoadsStarted[2].load(), started + 1);
        EXPECT_EQ (processor->slotLoadStepsUnderWay[2].load(), 0);

        for (int other : { 0, 1, 3 })
            EXPECT_EQ (processor->slotLoadsStarted[other].load(), 0u);
    }
}
