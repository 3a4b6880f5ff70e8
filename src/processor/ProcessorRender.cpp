#include "TonquilProcessor.h"

#include <cmath>

namespace qm::tonquil
{

namespace
{
    float valueOr (const std::atomic<float>* parameter, float fallback) noexcept
    {
        return parameter != nullptr ? parameter->load (std::memory_order_relaxed) : fallback;
    }

    bool isOn (const std::atomic<float>* parameter) noexcept
    {
        return valueOr (parameter, 0.0f) >= 0.5f;
    }

    /** Calls onNoteOn (position, note, velocity) for every note-on of the buffer, in buffer order, with its
        position clamped to 0..numSamples. A note-on with velocity 0 counts as a note-off and is skipped. */
    template <typename Callback>
    void forEachNoteOn (const juce::MidiBuffer& midi, int numSamples, Callback&& onNoteOn)
    {
        for (const auto metadata : midi)
        {
            if (metadata.numBytes < 3)
                continue;

            const auto* bytes = metadata.data;

            if ((bytes[0] & 0xf0) != 0x90 || bytes[2] == 0)
                continue;

            onNoteOn (juce::jlimit (0, numSamples, metadata.samplePosition), (int) bytes[1], (int) bytes[2]);
        }
    }

    /** A view of samples [start, start + count) of the first numChannels channels; refers, never allocates. */
    juce::AudioBuffer<float> rangeOf (juce::AudioBuffer<float>& buffer, int numChannels, int start, int count)
    {
        return { buffer.getArrayOfWritePointers(), numChannels, start, count };
    }
}

//==============================================================================
void TonquilProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);

    buffer.clear();

    // The host's transport, for the window: while it plays, the preview only sounds when asked for.
    bool transportPlaying = false;

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            transportPlaying = position->getIsPlaying();

    hostPlaying.store (transportPlaying);

    // JUCE spreads queued keyboard notes over the block as positions 0..numSamples - 1; an empty block
    // leaves them queued for the next one.
    if (numSamples > 0)
        keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    const int rootNote = rootNoteParam != nullptr ? (int) rootNoteParam->load (std::memory_order_relaxed) : 60;
    blockValues.masterPitch = (double) valueOr (masterPitchParam, 0.0f);

    for (auto& slotBuffer : slotBuffers)
    {
        // Only a host that breaks its promised block size gets here; growing beats writing out of bounds.
        if (slotBuffer.getNumSamples() < numSamples || slotBuffer.getNumChannels() < 2)
            slotBuffer.setSize (2, juce::jmax (numSamples, slotBuffer.getNumSamples()), false, false, true);

        slotBuffer.clear();
    }

    bool anySolo = false;

    for (auto* solo : soloParams)
        anySolo = anySolo || isOn (solo);

    for (int i = 0; i < 4; ++i)
        blockValues.audible[i] = anySolo ? isOn (soloParams[i]) : ! isOn (muteParams[i]);

    // The category's pointer lookup goes through a map keyed by juce::StringRef: no allocation.
    blockValues.tonal = isTonalCategory (getCategory());

    const float lowHz = valueOr (xoverLowParam, 500.0f);
    const float highHz = valueOr (xoverHighParam, 4000.0f);
    const int slope = xoverSlopeParam != nullptr ? (int) xoverSlopeParam->load (std::memory_order_relaxed) : 1;

    int lastPos = 0;

    forEachNoteOn (midi, numSamples, [&] (int pos, int note, int velocity)
    {
        if (pos > lastPos)
            renderSlotsRange (lastPos, pos - lastPos);

        lastPos = pos;

        for (auto& engine : slotEngines)
            engine.startNote ((double) (note - rootNote), (float) velocity / 127.0f);

        captureWritePos.store (0);
        capturing.store (true);
    });

    renderSlotsRange (lastPos, numSamples - lastPos);

    int bands[4];
    juce::AudioBuffer<float>* buffers[4];

    for (int i = 0; i < 4; ++i)
    {
        bands[i] = slotStates[i].band.load (std::memory_order_relaxed);
        buffers[i] = &slotBuffers[i];
    }

    bandFilters->processSlots (bands, buffers, numSamples, lowHz, highHz, slope);

    if (numChannels == 0)
        return;

    for (auto& slotBuffer : slotBuffers)
        for (int c = 0; c < numChannels; ++c)
            buffer.addFrom (c, 0, slotBuffer, c, 0, numSamples);

    // The master envelope restarts at each note-on's own sample, so a hit late in a long block gets its
    // whole decay rather than the part left after the block's first sample.
    const TransientShaperParams shaperParams { valueOr (masterDecayParam, 500.0f), valueOr (transAttackParam, 0.0f), -100.0f };
    int shapedUpTo = 0;

    auto shapeUpTo = [&] (int end)
    {
        if (end > shapedUpTo)
        {
            auto range = rangeOf (buffer, numChannels, shapedUpTo, end - shapedUpTo);
            transientShaper.process (range, end - shapedUpTo, shaperParams);
            shapedUpTo = end;
        }
    };

    forEachNoteOn (midi, numSamples, [&] (int pos, int, int)
    {
        shapeUpTo (pos);
        transientShaper.trigger();
    });

    shapeUpTo (numSamples);

    // Output gain: eases towards the last preview's normalisation gain by 0.5 % of the distance per sample.
    const float targetGain = previewGain.load();

    if (std::isfinite (targetGain))
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        float gain = smoothedGain;

        if (gain + (targetGain - gain) * 0.005f == gain)
        {
            // Settled: the step no longer moves the gain, so it stays as it is for the whole block (a gain
            // of 1 leaves the samples as they are).
            if (gain != 1.0f)
                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);
        }
        else
        {
            for (int k = 0; k < numSamples; ++k)
            {
                gain += (targetGain - gain) * 0.005f;

                for (int c = 0; c < numChannels; ++c)
                    channels[c][k] *= gain;
            }
        }

        smoothedGain = gain;
    }

    softClip (buffer, numSamples);
    masterLimiter.process (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    if (capturing.load())
    {
        const int captureLength = captureBuffer.getNumSamples();
        const int writePos = juce::jlimit (0, captureLength, captureWritePos.load());
        const int count = juce::jmin (captureLength - writePos, numSamples);
        const int capturedChannels = juce::jmin (numChannels, captureBuffer.getNumChannels());

        for (int c = 0; c < capturedChannels; ++c)
            captureBuffer.copyFrom (c, writePos, buffer, c, 0, count);

        captureWritePos.store (writePos + count);
        displayPosition.store (writePos + count);

        if (writePos + count >= captureLength)
        {
            int lastAudible = -1;

            for (int c = 0; c < capturedChannels; ++c)
            {
                const auto* samples = captureBuffer.getReadPointer (c);

                for (int k = captureLength; --k > lastAudible;)
                {
                    if (std::abs (samples[k]) > 0.0001f)
                    {
                        lastAudible = k;
                        break;
                    }
                }
            }

            displayLength.store (juce::jmax (lastAudible + 1, 1));
            capturing.store (false);
        }
    }

    // The preview is added after the limiter: its level is the editor's, not the master chain's.
    if (previewPlaying.load())
    {
        const juce::ScopedTryLock tryLock (previewLock);

        if (tryLock.isLocked())
        {
            const int length = previewBuffer.getNumSamples();
            const int pos = juce::jmax (0, previewPosition.load());

            if (length <= 0 || pos >= length)
            {
                previewPlaying.store (false);
            }
            else
            {
                const int count = juce::jmin (length - pos, numSamples);
                const int previewChannels = previewBuffer.getNumChannels();
                const int outputChannels = buffer.getNumChannels();

                for (int c = 0; c < juce::jmin (previewChannels, outputChannels); ++c)
                    buffer.addFrom (c, 0, previewBuffer, c, pos, count);

                if (previewChannels == 1 && outputChannels > 1)
                    buffer.addFrom (1, 0, previewBuffer, 0, pos, count);

                previewPosition.store (pos + count);
                displayPosition.store (pos + count);
                displayLength.store (length);

                if (pos + count >= length)
                    previewPlaying.store (false);
            }
        }
    }
}

void TonquilProcessor::renderSlotsRange (int start, int count) noexcept
{
    if (count <= 0)
        return;

    for (int i = 0; i < 4; ++i)
        slotEngines[i].render (slotBuffers[i], start, count, blockValues.masterPitch, blockValues.audible[i], blockValues.tonal);
}

//==============================================================================
void TonquilProcessor::playNote (int note)
{
    keyboardState.noteOn (1, juce::jlimit (0, 127, note), 0.8f);
}

void TonquilProcessor::startPreviewPlayback()
{
    previewPosition.store (0);
    previewPlaying.store (true);
}

void TonquilProcessor::setPreviewBuffer (const juce::AudioBuffer<float>& rendered)
{
    const juce::ScopedLock lock (previewLock);
    previewBuffer.makeCopyOf (rendered, true);
}

} // namespace qm::tonquil
