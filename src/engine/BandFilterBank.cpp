#include "BandFilterBank.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qm::tonquil
{

namespace
{
    bool isSilent (float* const* channels, int numChannels, int numSamples) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                if (channels[c][i] != 0.0f)
                    return false;

        return true;
    }

    /** As JUCE's block processing does after every block, for every stage that ran, on both channels; then
        how many of the first stages now hold nothing. */
    void snapStates (FilterCascade& cascade, int stages) noexcept
    {
        for (int k = 0; k < stages; ++k)
        {
            for (int c = 0; c < 2; ++c)
            {
                snapToZero (cascade.s1[k][c]);
                snapToZero (cascade.s2[k][c]);
            }
        }

        int silent = 0;

        while (silent < 4 && cascade.s1[silent][0] == 0.0f && cascade.s1[silent][1] == 0.0f
               && cascade.s2[silent][0] == 0.0f && cascade.s2[silent][1] == 0.0f)
            ++silent;

        cascade.silentFilters = silent;
    }

    /** One cascade's work: its channels of one slot's buffer, in place. */
    struct Job
    {
        FilterCascade* cascade = nullptr;
        float* channels[2] {};
        int numChannels = 0;
        int after = -1;  // the job whose output this one takes, or -1
        bool done = false;
    };

    /** A job that nothing needs to run: a silent input through stages that hold nothing stays silent. */
    bool canSkip (const Job& job, int numSamples, int stages) noexcept
    {
        return stages <= job.cascade->silentFilters && isSilent (job.channels, job.numChannels, numSamples);
    }

    //==============================================================================
    /** One lane of a pass at fewer than four stages: a channel of a cascade. A stand-in lane fills a lane that
        nothing needs (the second channel of a mono buffer, the second cascade of a pass with one): it computes
        with its partner's coefficients and samples, its state is thrown away, and its output is overwritten. */
    struct Lane
    {
        float* samples;
        FilterCascade* cascade;
        int channel;
        bool standIn;
    };

    /** Runs four lanes through `Stages` stages in place, sample by sample, each lane with exactly the
        arithmetic of JUCE's StateVariableTPTFilter::processSample. */
    template <int Stages>
    void runLanes (const Lane (&lanes)[4], int numSamples) noexcept
    {
        const auto perLane = [&lanes] (auto get)
        {
            return FloatLanes::of (get (*lanes[0].cascade), get (*lanes[1].cascade), get (*lanes[2].cascade), get (*lanes[3].cascade));
        };

        const auto g = perLane ([] (const FilterCascade& f) { return f.settings.g; });
        const auto h = perLane ([] (const FilterCascade& f) { return f.settings.h; });
        const auto gPlusR2 = perLane ([] (const FilterCascade& f) { return f.settings.g + f.settings.R2; });
        const auto highPass = FloatLanes::mask (lanes[0].cascade->highPass, lanes[1].cascade->highPass,
                                                lanes[2].cascade->highPass, lanes[3].cascade->highPass);

        FloatLanes s1[(size_t) Stages], s2[(size_t) Stages];

        for (int k = 0; k < Stages; ++k)
        {
            float in1[4], in2[4];

            for (int lane = 0; lane < 4; ++lane)
            {
                const auto& l = lanes[lane];
                in1[lane] = l.standIn ? 0.0f : l.cascade->s1[k][l.channel];
                in2[lane] = l.standIn ? 0.0f : l.cascade->s2[k][l.channel];
            }

            s1[k] = FloatLanes::of (in1[0], in1[1], in1[2], in1[3]);
            s2[k] = FloatLanes::of (in2[0], in2[1], in2[2], in2[3]);
        }

        auto* const p0 = lanes[0].samples;
        auto* const p1 = lanes[1].samples;
        auto* const p2 = lanes[2].samples;
        auto* const p3 = lanes[3].samples;

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = FloatLanes::of (p0[i], p1[i], p2[i], p3[i]);

            for (int k = 0; k < Stages; ++k)
            {
                const auto yHP = h * (x - s1[k] * gPlusR2 - s2[k]);
                const auto yBP = yHP * g + s1[k];
                s1[k] = yHP * g + yBP;
                const auto yLP = yBP * g + s2[k];
                s2[k] = yBP * g + yLP;
                x = FloatLanes::select (highPass, yHP, yLP);
            }

            // Higher lanes first: a stand-in shares its samples with a lower lane, whose value must win.
            float out[4];
            x.storeTo (out);
            p3[i] = out[3];
            p2[i] = out[2];
            p1[i] = out[1];
            p0[i] = out[0];
        }

        float out1[4], out2[4];

        for (int k = 0; k < Stages; ++k)
        {
            s1[k].storeTo (out1);
            s2[k].storeTo (out2);

            for (int lane = 0; lane < 4; ++lane)
            {
                if (! lanes[lane].standIn)
                {
                    lanes[lane].cascade->s1[k][lanes[lane].channel] = out1[lane];
                    lanes[lane].cascade->s2[k][lanes[lane].channel] = out2[lane];
                }
            }
        }
    }

    //==============================================================================
    /** The four stages of one channel of a cascade, staggered: lane k holds stage k, which works on the sample
        k places behind stage 0's and takes its input from lane k - 1's output of the step before. A step then
        waits only for the step before it, not for a chain of four stages, and the cascades of all the slots
        (the mid band's two one after the other, the second four samples behind) run side by side in one loop,
        which keeps the processor's arithmetic units busy. */
    struct Staggered
    {
        float* samples;          // read `lag` samples behind the step, written three further behind
        FilterCascade* cascade;
        int channel;
        bool standIn;            // as a Lane's: state thrown away, output overwritten by its partner's
        int lag;
    };

   #if defined (__clang__)
    #define TONQUIL_UNROLL _Pragma ("unroll 8")
   #elif defined (__GNUC__)
    #define TONQUIL_UNROLL _Pragma ("GCC unroll 8")
   #else
    #define TONQUIL_UNROLL
   #endif

    /** NumJobs jobs of two vectors each (a job's channels; the second of a mono job a stand-in), the first
        NumLowPass of them low-passes, the others high-passes. */
    template <int NumJobs, int NumLowPass>
    void runStaggered (const Staggered* vectors, int numSamples) noexcept
    {
        constexpr int numVectors = 2 * NumJobs;
        constexpr auto n = (size_t) numVectors;
        FloatLanes g[n], h[n], gPlusR2[n], s1[n], s2[n], out[n];
        float* samples[n];
        int lags[n];
        int maxLag = 0;

        for (int v = 0; v < numVectors; ++v)
        {
            const auto& vector = vectors[v];
            const auto& c = *vector.cascade;
            const auto ch = vector.channel;
            g[v] = FloatLanes::all (c.settings.g);
            h[v] = FloatLanes::all (c.settings.h);
            gPlusR2[v] = FloatLanes::all (c.settings.g + c.settings.R2);
            s1[v] = vector.standIn ? FloatLanes::all (0.0f) : FloatLanes::of (c.s1[0][ch], c.s1[1][ch], c.s1[2][ch], c.s1[3][ch]);
            s2[v] = vector.standIn ? FloatLanes::all (0.0f) : FloatLanes::of (c.s2[0][ch], c.s2[1][ch], c.s2[2][ch], c.s2[3][ch]);
            out[v] = FloatLanes::all (0.0f);
            samples[v] = vector.samples;
            lags[v] = vector.lag;
            maxLag = juce::jmax (maxLag, vector.lag);
        }

        // Exactly JUCE's processSample, stage k of each vector on its own sample.
        const auto step = [&] (int v, float input)
        {
            const auto x = out[v].shiftIn (input);
            const auto yHP = h[v] * (x - s1[v] * gPlusR2[v] - s2[v]);
            const auto yBP = yHP * g[v] + s1[v];
            s1[v] = yHP * g[v] + yBP;
            const auto yLP = yBP * g[v] + s2[v];
            s2[v] = yBP * g[v] + yLP;
            out[v] = v < 2 * NumLowPass ? yLP : yHP;
        };

        // The first and the last steps of each vector, where some of its stages have no sample yet or any
        // more: those keep their states.
        const auto edgeStep = [&] (int i)
        {
            for (int v = 0; v < numVectors; ++v)
            {
                const auto at = i - lags[v];
                const auto working = FloatLanes::mask (at >= 0 && at < numSamples, at >= 1 && at - 1 < numSamples,
                                                       at >= 2 && at - 2 < numSamples, at >= 3 && at - 3 < numSamples);
                const auto before1 = s1[v], before2 = s2[v];
                step (v, at >= 0 && at < numSamples ? samples[v][at] : 0.0f);
                s1[v] = FloatLanes::select (working, s1[v], before1);
                s2[v] = FloatLanes::select (working, s2[v], before2);
            }

            // Higher vectors first: a stand-in shares its samples with the vector before it.
            for (int v = numVectors; --v >= 0;)
            {
                const auto at = i - lags[v] - 3;

                if (at >= 0 && at < numSamples)
                    samples[v][at] = out[v].lastLane();
            }
        };

        const int steady = maxLag + 3, total = numSamples + maxLag + 3;
        int i = 0;

        for (; i < juce::jmin (steady, numSamples); ++i)
            edgeStep (i);

        for (; i < numSamples; ++i)
        {
            TONQUIL_UNROLL
            for (int v = 0; v < numVectors; ++v)
                step (v, samples[v][i - lags[v]]);

            // Higher vectors first, as above.
            TONQUIL_UNROLL
            for (int k = 1; k <= numVectors; ++k)
                samples[numVectors - k][i - lags[numVectors - k] - 3] = out[numVectors - k].lastLane();
        }

        for (; i < total; ++i)
            edgeStep (i);

        for (int v = 0; v < numVectors; ++v)
        {
            const auto& vector = vectors[v];

            if (vector.standIn)
                continue;

            float states1[4], states2[4];
            s1[v].storeTo (states1);
            s2[v].storeTo (states2);

            for (int k = 0; k < 4; ++k)
            {
                vector.cascade->s1[k][vector.channel] = states1[k];
                vector.cascade->s2[k][vector.channel] = states2[k];
            }
        }
    }

    #undef TONQUIL_UNROLL

    /** Up to four jobs at four stages in one staggered run, the low-passes first. */
    void runStaggered (Job* const* jobs, const int* lags, int numJobs, int numSamples) noexcept
    {
        Staggered vectors[8];
        int numLowPass = 0, v = 0;

        for (const bool highPass : { false, true })
        {
            for (int j = 0; j < numJobs; ++j)
            {
                const auto& job = *jobs[j];

                if (job.cascade->highPass != highPass)
                    continue;

                const bool stereo = job.numChannels > 1;
                vectors[v++] = { job.channels[0], job.cascade, 0, false, lags[j] };
                vectors[v++] = { stereo ? job.channels[1] : job.channels[0], job.cascade, 1, ! stereo, lags[j] };
                numLowPass += highPass ? 0 : 1;
            }
        }

        using Kernel = void (*) (const Staggered*, int) noexcept;
        static constexpr Kernel kernels[4][5] {
            { runStaggered<1, 0>, runStaggered<1, 1> },
            { runStaggered<2, 0>, runStaggered<2, 1>, runStaggered<2, 2> },
            { runStaggered<3, 0>, runStaggered<3, 1>, runStaggered<3, 2>, runStaggered<3, 3> },
            { runStaggered<4, 0>, runStaggered<4, 1>, runStaggered<4, 2>, runStaggered<4, 3>, runStaggered<4, 4> },
        };

        kernels[numJobs - 1][numLowPass] (vectors, numSamples);

        for (int j = 0; j < numJobs; ++j)
        {
            snapStates (*jobs[j]->cascade, 4);
            jobs[j]->done = true;
        }
    }

    /** All jobs at four stages: a job and the one that takes its output go into the same run, the second four
        samples behind, as long as four jobs fit in a run. */
    void runStaggeredJobs (Job* jobs, int numJobs, int numSamples) noexcept
    {
        Job* run[4];
        int lags[4];
        int inRun = 0;

        for (int j = 0; j < numJobs; ++j)
        {
            auto& job = jobs[j];

            if (job.after >= 0)
                continue; // taken along with the job before it

            Job* follower = nullptr;

            for (int f = j + 1; f < numJobs; ++f)
                if (jobs[f].after == j)
                    follower = &jobs[f];

            const bool skipped = canSkip (job, numSamples, 4);

            if (skipped)
            {
                job.done = true;

                // The follower's input is this job's silent input.
                if (follower != nullptr && canSkip (*follower, numSamples, 4))
                    follower->done = true;
            }

            const int needed = (skipped ? 0 : 1) + (follower != nullptr && ! follower->done ? 1 : 0);

            if (inRun + needed > 4)
            {
                runStaggered (run, lags, inRun, numSamples);
                inRun = 0;
            }

            if (! skipped)
            {
                lags[inRun] = 0;
                run[inRun++] = &job;
            }

            if (follower != nullptr && ! follower->done)
            {
                lags[inRun] = skipped ? 0 : 4;
                run[inRun++] = follower;
            }
        }

        if (inRun > 0)
            runStaggered (run, lags, inRun, numSamples);
    }

    //==============================================================================
    /** One or two jobs side by side; a pass of one fills its other half with stand-ins. */
    void runPass (Job& first, Job* second, int numSamples, int stages) noexcept
    {
        Lane lanes[4];

        const auto setLanes = [&lanes] (int half, const Job& job, bool standIn)
        {
            const bool stereo = job.numChannels > 1;
            lanes[2 * half] = { job.channels[0], job.cascade, 0, standIn };
            lanes[2 * half + 1] = { stereo ? job.channels[1] : job.channels[0], job.cascade, 1, standIn || ! stereo };
        };

        setLanes (0, first, false);
        setLanes (1, second != nullptr ? *second : first, second == nullptr);

        switch (stages)
        {
            case 1:  runLanes<1> (lanes, numSamples); break;
            case 2:  runLanes<2> (lanes, numSamples); break;
            default: runLanes<3> (lanes, numSamples); break;
        }

        for (auto* job : { &first, second })
        {
            if (job != nullptr)
            {
                snapStates (*job->cascade, stages);
                job->done = true;
            }
        }
    }

    //==============================================================================
    /** Runs the jobs, each after the job it takes its input from. Below four stages in passes of two: a pass
        takes about as long as its slower job's chain of dependent arithmetic per sample, and a low-pass's
        chain is the longer one, so jobs of one mode go together where they can. */
    void runJobs (Job* jobs, int numJobs, int numSamples, int stages) noexcept
    {
        if (stages == 4)
        {
            runStaggeredJobs (jobs, numJobs, numSamples);
            return;
        }

        const auto nextReady = [&] (const Job* busy) -> Job*
        {
            Job* candidate = nullptr;

            for (int j = 0; j < numJobs; ++j)
            {
                auto& job = jobs[j];

                if (job.done || &job == busy || (job.after >= 0 && ! jobs[job.after].done))
                    continue;

                if (canSkip (job, numSamples, stages))
                {
                    job.done = true;
                    continue;
                }

                if (busy == nullptr || job.cascade->highPass == busy->cascade->highPass)
                    return &job;

                if (candidate == nullptr)
                    candidate = &job;
            }

            return candidate;
        };

        while (auto* first = nextReady (nullptr))
            runPass (*first, nextReady (first), numSamples, stages);
    }

    int stagesForSlope (int slope) noexcept
    {
        return slope == 0 ? 1 : (slope == 2 ? 4 : 2);
    }
}

//==============================================================================
void FilterCascade::setCutoff (float frequencyHz)
{
    if (std::isnan (frequencyHz))
        return; // keep the last valid cutoff rather than poison the filters' coefficients

    const auto cutoff = juce::jlimit (juce::jmin (20.0f, maxCutoffHz), maxCutoffHz, frequencyHz);

    // The four filters always share one cutoff: only a new value needs new coefficients.
    if (settings.cutoffHz == cutoff)
        return;

    settings.cutoffHz = cutoff;
    settings.update();
}

void FilterCascade::process (juce::dsp::AudioBlock<float>& block, int numFilters) noexcept
{
    numFilters = juce::jlimit (0, 4, numFilters);

    Job job;
    job.cascade = this;
    job.numChannels = (int) juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();

    for (int c = 0; c < job.numChannels; ++c)
        job.channels[c] = block.getChannelPointer ((size_t) c);

    if (numFilters == 0 || job.numChannels == 0 || numSamples <= 0)
        return;

    runJobs (&job, 1, numSamples, numFilters);
}

void FilterCascade::reset() noexcept
{
    for (int k = 0; k < 4; ++k)
        s1[k][0] = s1[k][1] = s2[k][0] = s2[k][1] = 0.0f;

    silentFilters = 4;
}

//==============================================================================
void BandFilterBank::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto& slotCascades : cascades)
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& cascade = slotCascades[i];
            cascade.highPass = (i == 1 || i == 3);
            cascade.maxCutoffHz = juce::jmin (20000.0f, (float) (newSampleRate * 0.45));

            // A cutoff that the new rate no longer allows is brought within it.
            cascade.settings.sampleRate = newSampleRate;
            cascade.settings.cutoffHz = juce::jmin (cascade.settings.cutoffHz, cascade.maxCutoffHz);
            cascade.settings.update();
            cascade.reset();
        }
    }
}

void BandFilterBank::reset()
{
    for (auto& slotCascades : cascades)
        for (auto& cascade : slotCascades)
            cascade.reset();
}

void BandFilterBank::processSlot (int slot, int band, juce::AudioBuffer<float>& buffer, int numSamples,
                                  float crossoverLowHz, float crossoverHighHz, int slope) noexcept
{
    if (! juce::isPositiveAndBelow (slot, 4) || ! juce::isPositiveAndBelow (band, 3))
        return;

    int bands[4] { 3, 3, 3, 3 };
    juce::AudioBuffer<float>* buffers[4] {};
    bands[slot] = band;
    buffers[slot] = &buffer;
    processSlots (bands, buffers, juce::jmin (numSamples, buffer.getNumSamples()), crossoverLowHz, crossoverHighHz, slope);
}

void BandFilterBank::processSlots (const int (&bands)[4], juce::AudioBuffer<float>* const (&buffers)[4], int numSamples,
                                   float crossoverLowHz, float crossoverHighHz, int slope) noexcept
{
    if (numSamples <= 0)
        return;

    const auto stages = stagesForSlope (slope);
    const auto low = juce::jmin (crossoverLowHz, crossoverHighHz);
    const auto high = juce::jmax (crossoverLowHz, crossoverHighHz);

    // Every cascade that runs is a job; the mid band's low-pass is a second job that takes the output of its
    // high-pass.
    Job jobs[8];
    int numJobs = 0;

    for (int slot = 0; slot < 4; ++slot)
    {
        auto* buffer = buffers[slot];
        const auto band = bands[slot];

        if (buffer == nullptr || ! juce::isPositiveAndBelow (band, 3))
            continue;

        // A buffer shorter than the block (never the case in the render paths) goes on its own.
        if (buffer->getNumSamples() < numSamples)
        {
            processSlot (slot, band, *buffer, buffer->getNumSamples(), crossoverLowHz, crossoverHighHz, slope);
            continue;
        }

        const auto numChannels = juce::jmin (buffer->getNumChannels(), 2);

        if (numChannels == 0)
            continue;

        auto& slotCascades = cascades[slot];

        const auto addJob = [&] (FilterCascade& cascade, int after)
        {
            auto& job = jobs[numJobs];
            job.cascade = &cascade;
            job.numChannels = numChannels;
            job.after = after;

            for (int c = 0; c < numChannels; ++c)
                job.channels[c] = buffer->getWritePointer (c);

            return numJobs++;
        };

        switch (band)
        {
            case 0:
                slotCascades[0].setCutoff (low);
                addJob (slotCascades[0], -1);
                break;

            case 1:
                slotCascades[1].setCutoff (low);
                slotCascades[2].setCutoff (high);
                addJob (slotCascades[2], addJob (slotCascades[1], -1));
                break;

            default:
                slotCascades[3].setCutoff (high);
                addJob (slotCascades[3], -1);
                break;
        }
    }

    runJobs (jobs, numJobs, numSamples, stages);
}

} // namespace qm::tonquil
