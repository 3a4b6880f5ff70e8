#include "TonquilProcessor.h"

#include "engine/KeyDetection.h"

namespace qm::tonquil
{

namespace
{
    bool isExistingDirectory (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
    }

    bool isExistingFile (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
    }
} // namespace

//==============================================================================
void TonquilProcessor::setSlotFolder (int slot, const juce::String& path)
{
    if (! juce::isPositiveAndBelow (slot, 4) || ! isExistingDirectory (path))
        return;

    setSlotStateFolderAndFile (slot, path, {});
    queueSlotLoad (slot, path, {}, true);
}

void TonquilProcessor::setSlotFile (int slot, const juce::String& path)
{
    if (! juce::isPositiveAndBelow (slot, 4) || ! isExistingFile (path))
        return;

    const auto parent = juce::File (path).getParentDirectory().getFullPathName();
    setSlotStateFolderAndFile (slot, parent, path);
    queueSlotLoad (slot, parent, path, false);
}

void TonquilProcessor::queueSlotLoad (int slot, const juce::String& folder, const juce::String& file, bool pickRandom)
{
    if (! juce::isPositiveAndBelow (slot, 4))
        return;

    auto& status = scanStatus[slot];
    status.filesDone.store (0);
    status.filesTotal.store (0);
    status.scanning.store (true);
    ++slotsVersion;
    ++slotLoadsStarted[slot];
    ++slotLoadStepsUnderWay[slot];

    loaderPool.addJob ([this, weak = WeakRef (this), slot, folder, file, pickRandom]
                       { scanSlotFolderJob (weak, slot, folder, file, pickRandom); });
}

void TonquilProcessor::scanSlotFolderJob (WeakRef weak, int slot, const juce::String& folder, const juce::String& file, bool pickRandom)
{
    juce::StringArray files;
    juce::Array<double> durations;
    scanSampleFolder (folder, formatManager, files, durations, &scanStatus[slot].filesDone, &scanStatus[slot].filesTotal);

    // A scan cut short because the processor is going away has nothing worth installing.
    if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob())
    {
        if (job->shouldExit())
        {
            loadStepDone (slot);
            return;
        }
    }

    // The step stays under way until the message thread has installed the scan.
    const auto posted = juce::MessageManager::callAsync ([weak, slot, folder, file, pickRandom, files = std::move (files), durations = std::move (durations)]() mutable
    {
        if (auto* processor = weak.get())
            processor->onSlotScanFinished (slot, folder, file, pickRandom, std::move (files), std::move (durations));
    });

    if (! posted)
        loadStepDone (slot);
}

void TonquilProcessor::loadStepDone (int slot) noexcept
{
    --slotLoadStepsUnderWay[slot];
}

void TonquilProcessor::onSlotScanFinished (int slot, const juce::String& folder, const juce::String& file, bool pickRandom,
                                           juce::StringArray&& files, juce::Array<double>&& durations)
{
    const juce::ScopedLock pools (poolLock);

    // Counted down as the scan's step ends; a sample load it queues counts as a step of its own first.
    const juce::ScopeGuard scanStep { [this, slot] { loadStepDone (slot); } };

    auto& engine = slotEngines[slot];
    auto& pool = engine.pool;
    auto& status = scanStatus[slot];

    pool.setContents (folder, std::move (files), std::move (durations));
    pool.filterForCategory (getCategory(), useWholeFolder (slot), slot == 3);

    if (file.isNotEmpty())
    {
        // A file asked for by name loads even when it does not match the category.
        pool.selectFile (file);
        setSlotStateFile (slot, file);
        status.scanning.store (false);
        queueSampleLoadJob (slot, file, false);
        return;
    }

    if (! pickRandom)
    {
        status.scanning.store (false);
        ++slotsVersion;
        return;
    }

    tonalRetryCounts[slot] = 0;
    const auto numMatches = pool.matches.size();

    if (numMatches == 0)
    {
        pool.currentIndex = -1;
        status.scanning.store (false);
        setSlotStateFile (slot, {});
        engine.clearSampleBuffer();
        ++slotsVersion;
        return;
    }

    pool.currentIndex = numMatches == 1 ? 0 : engine.random.nextInt (numMatches);
    const auto picked = engine.getCurrentFile();
    setSlotStateFile (slot, picked);
    status.scanning.store (false);
    queueSampleLoadJob (slot, picked, true);
}

void TonquilProcessor::queueSlotReload (int slot, const juce::String& file, bool pickedRandomly)
{
    if (! juce::isPositiveAndBelow (slot, 4))
        return;

    ++slotLoadsStarted[slot];
    queueSampleLoadJob (slot, file, pickedRandomly);
}

void TonquilProcessor::queueSampleLoadJob (int slot, const juce::String& file, bool pickedRandomly)
{
    ++slotLoadStepsUnderWay[slot];

    loaderPool.addJob ([this, weak = WeakRef (this), engine = &slotEngines[slot], slot, file,
                        rate = currentSampleRate.load(), pickedRandomly]
                       { loadSlotSampleJob (weak, *engine, slot, file, rate, pickedRandomly); });
}

void TonquilProcessor::loadSlotSampleJob (WeakRef weak, SlotEngine& engine, int slot, const juce::String& file,
                                          double sampleRate, bool pickedRandomly)
{
    const auto tonal = isTonalCategory (getCategory());
    const auto key = makeSampleCacheKey (file, sampleRate);

    // Tonal samples carry their own key offset, so they are neither taken from nor put into the cache.
    SampleBuffer::Ptr buffer = tonal ? nullptr : sampleCache.get (key);
    const auto freshlyDecoded = buffer == nullptr;

    if (freshlyDecoded)
        buffer = loadSampleBuffer (file, sampleRate, formatManager);

    if (buffer == nullptr)
    {
        // The slot falls silent, but keeps the file in its state: a drive that is mounted again later
        // makes the same project whole.
        noteSlotLoadResult (slot, file, false);
        engine.clearSampleBuffer();
        ++slotsVersion;
        loadStepDone (slot);
        return;
    }

    if (tonal)
    {
        const auto result = detectTuningOffset (file, buffer->audio, buffer->sampleRate);
        buffer->keyFound = result.found;
        buffer->keyOffsetSemitones = result.found ? result.semitones : 0.0;

        if (pickedRandomly && ! result.found)
        {
            // The load goes on with another pick: the step ends in the retry.
            const auto posted = juce::MessageManager::callAsync ([weak, slot]
            {
                if (auto* processor = weak.get())
                    processor->retryTonalPick (slot);
            });

            if (! posted)
                loadStepDone (slot);

            return;
        }
    }
    else if (freshlyDecoded)
    {
        sampleCache.put (key, buffer);
    }

    noteSlotLoadResult (slot, file, true);
    engine.setSampleBuffer (std::move (buffer));

    // The new version is out before the step ends, so whoever sees the step done also sees the sample.
    ++slotsVersion;
    loadStepDone (slot);
}

void TonquilProcessor::noteSlotLoadResult (int slot, const juce::String& file, bool decoded)
{
    const juce::ScopedLock sl (stateTextLock);
    unreadableFiles[slot] = decoded ? juce::String() : file;
}

void TonquilProcessor::retryTonalPick (int slot)
{
    constexpr int maxTonalRetries = 8;

    const juce::ScopedLock pools (poolLock);
    auto& engine = slotEngines[slot];

    // The count is tested first: past the limit no draw is made.
    if (++tonalRetryCounts[slot] > maxTonalRetries || engine.pool.pickRandom (engine.random, true) < 0)
    {
        tonalRetryCounts[slot] = 0;
        setSlotStateFile (slot, {});
        engine.clearSampleBuffer();
        ++slotsVersion;
        loadStepDone (slot);
        return;
    }

    const auto file = engine.getCurrentFile();
    setSlotStateFile (slot, file);
    queueSampleLoadJob (slot, file, true);
    loadStepDone (slot);
}

void TonquilProcessor::loadSlotCurrentFile (int slot)
{
    if (! juce::isPositiveAndBelow (slot, 4))
        return;

    auto& engine = slotEngines[slot];
    juce::String file;

    {
        const juce::ScopedLock pools (poolLock);
        file = engine.getCurrentFile();
    }

    // Asked with the pools free: a folder on an unreachable drive may keep this call waiting.
    if (isExistingFile (file))
    {
        setSlotStateFile (slot, file);
        queueSlotReload (slot, file, false);
    }
    else
    {
        // The stored file stays in the state, so that the project finds it again once its drive is back.
        engine.clearSampleBuffer();
    }
}

void TonquilProcessor::refilterSlotPools()
{
    const juce::ScopedLock pools (poolLock);
    const auto category = getCategory();

    for (int slot = 0; slot < 4; ++slot)
    {
        auto& pool = slotEngines[slot].pool;
        pool.filterForCategory (category, useWholeFolder (slot), slot == 3);
        pool.currentIndex = pool.matches.indexOf (getSlotFile (slot));
    }
}

void TonquilProcessor::applyCategoryCrossovers()
{
    const auto& row = getCategoryBands (getCategory());

    if (row.xoverLowHz > 0.0f)
    {
        setParameterReal ("xover_low", row.xoverLowHz);
        setParameterReal ("xover_high", row.xoverHighHz);
    }
}

//==============================================================================
void TonquilProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Runs on whatever thread changed the parameter: only note what happened and hand it to the
    // message thread, which reads the new category when it runs.
    juce::MessageManager::callAsync ([weak = WeakRef (this), isGlobalTag = parameterID == "global_tag", restoring = restoringState.load()]
    {
        if (auto* processor = weak.get())
            processor->onGlobalTagChanged (isGlobalTag, restoring);
    });
}

void TonquilProcessor::onGlobalTagChanged (bool isGlobalTag, bool restoring)
{
    refilterSlotPools();

    if (! isGlobalTag || restoring)
        return;

    applyCategoryCrossovers();
    randomizer.randomizeAllSlotSamples();
}

} // namespace qm::tonquil
