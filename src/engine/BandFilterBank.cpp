#include "BandFilterBank.h"

#include <cmath>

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

    /** One lane of a pass: a channel of a cascade. A stand-in lane fills a lane that nothing needs (the
        second channel of a mono buffer, the second cascade of a pass with one): it computes with its
        partner's coefficients and samples, its state is thrown away, and its output is overwritten. */
    struct Lane
    {
        float* samples;
        FilterCascade* cascade;
        int channel;
        bool standIn;
    };

    /** Runs four lanes through `Stages` stages in place, sample by sample, each lane with exactly the
        arithmetic of JUCE's StateVariableTPTFilter::processSample. The stages of one sample form a chain,
        but a stage only waits for its own state from the last sample, so the processor overlaps samples. */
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

    /** The four stages of one channel of a cascade, staggered: lane k holds stage k, which works on the sample
        k places behind stage 0's and takes its input from lane k - 1's output of the step before. Each step
        then waits only for the step before it, not for a chain of four stages, so steps follow each other
        as fast as one stage's arithmetic allows. */
    struct Staggered
    {
        FloatLanes g, h, gPlusR2, s1, s2, out;

        template <bool HighPass>
        void step (float input) noexcept
        {
            const auto x = out.shiftIn (input);
            const auto yHP = h * (x - s1 * gPlusR2 - s2);
            const auto yBP = yHP * g + s1;
            s1 = yHP * g + yBP;
            const auto yLP = yBP * g + s2;
            s2 = yBP * g + yLP;
            out = HighPass ? yHP : yLP;
        }

        /** A step in which only the stages with a sample to work on move their states. */
        template <bool HighPass>
        void step (float input, FloatLanes working) noexcept
        {
            const auto before1 = s1, before2 = s2;
            step<HighPass> (input);
            s1 = FloatLanes::select (working, s1, before1);
            s2 = FloatLanes::select (working, s2, before2);
        }
    };

    /** The four lanes of a pass at four stages: each lane (a channel of a cascade) staggered in a register of
        its own. The first two lanes belong to a cascade of mode HighPassA, the last two to one of HighPassB. */
    template <bool HighPassA, bool HighPassB>
    void runStaggered (const Lane (&lanes)[4], int numSamples) noexcept
    {
        Staggered v[4];

        for (int l = 0; l < 4; ++l)
        {
            const auto& lane = lanes[l];
            const auto& settings = lane.cascade->settings;
            const auto& c = *lane.cascade;
            const auto ch = lane.channel;
            v[l].g = FloatLanes::all (settings.g);
            v[l].h = FloatLanes::all (settings.h);
            v[l].gPlusR2 = FloatLanes::all (settings.g + settings.R2);
            v[l].s1 = lane.standIn ? FloatLanes::all (0.0f) : FloatLanes::of (c.s1[0][ch], c.s1[1][ch], c.s1[2][ch], c.s1[3][ch]);
            v[l].s2 = lane.standIn ? FloatLanes::all (0.0f) : FloatLanes::of (c.s2[0][ch], c.s2[1][ch], c.s2[2][ch], c.s2[3][ch]);
            v[l].out = FloatLanes::all (0.0f);
        }

        auto* const p0 = lanes[0].samples;
        auto* const p1 = lanes[1].samples;
        auto* const p2 = lanes[2].samples;
        auto* const p3 = lanes[3].samples;

        // Stage 3 finishes sample i - 3 at step i. Higher lanes store first: a stand-in shares its samples
        // with a lower lane, whose value must win.
        const auto emit = [&] (int i)
        {
            p3[i - 3] = v[3].out.lastLane();
            p2[i - 3] = v[2].out.lastLane();
            p1[i - 3] = v[1].out.lastLane();
            p0[i - 3] = v[0].out.lastLane();
        };

        // The first and the last three steps, where some stages have no sample yet or any more.
        const auto edgeStep = [&] (int i)
        {
            const auto working = FloatLanes::mask (i < numSamples, i - 1 >= 0 && i - 1 < numSamples,
                                                   i - 2 >= 0 && i - 2 < numSamples, i - 3 >= 0);
            const bool hasInput = i < numSamples;
            v[0].step<HighPassA> (hasInput ? p0[i] : 0.0f, working);
            v[1].step<HighPassA> (hasInput ? p1[i] : 0.0f, working);
            v[2].step<HighPassB> (hasInput ? p2[i] : 0.0f, working);
            v[3].step<HighPassB> (hasInput ? p3[i] : 0.0f, working);

            if (i >= 3)
                emit (i);
        };

        const int total = numSamples + 3;
        int i = 0;

        for (; i < juce::jmin (3, numSamples); ++i)
            edgeStep (i);

        if (i < numSamples)
        {
            // The steady part, with every value in a local of its own so that the loop-carried ones stay in
            // registers.
            auto a = v[0], b = v[1], c = v[2], d = v[3];

            for (; i < numSamples; ++i)
            {
                a.step<HighPassA> (p0[i]);
                b.step<HighPassA> (p1[i]);
                c.step<HighPassB> (p2[i]);
                d.step<HighPassB> (p3[i]);
                p3[i - 3] = d.out.lastLane();
                p2[i - 3] = c.out.lastLane();
                p1[i - 3] = b.out.lastLane();
                p0[i - 3] = a.out.lastLane();
            }

            v[0] = a; v[1] = b; v[2] = c; v[3] = d;
        }

        for (; i < total; ++i)
            edgeStep (i);

        for (int l = 0; l < 4; ++l)
        {
            const auto& lane = lanes[l];

            if (lane.standIn)
                continue;

            float states1[4], states2[4];
            v[l].s1.storeTo (states1);
            v[l].s2.storeTo (states2);

            for (int k = 0; k < 4; ++k)
            {
                lane.cascade->s1[k][lane.channel] = states1[k];
                lane.cascade->s2[k][lane.channel] = states2[k];
            }
        }
    }

    void runLanes (const Lane (&lanes)[4], int numSamples, int stages) noexcept
    {
        switch (stages)
        {
            case 1:  runLanes<1> (lanes, numSamples); break;
            case 2:  runLanes<2> (lanes, numSamples); break;
            case 3:  runLanes<3> (lanes, numSamples); break;

            case 4:
            {
                const bool a = lanes[0].cascade->highPass, b = lanes[2].cascade->highPass;

                if (a && b)        runStaggered<true, true> (lanes, numSamples);
                else if (a)        runStaggered<true, false> (lanes, numSamples);
                else if (b)        runStaggered<false, true> (lanes, numSamples);
                else               runStaggered<false, false> (lanes, numSamples);

                break;
            }

            default: break;
        }
    }

    /** As JUCE's block processing does after every block, for every stage that ran, on both channels. */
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
    }

    /** One cascade's work in a pass: its channels, in place. */
    struct Job
    {
        FilterCascade* cascade = nullptr;
        float* channels[2] {};
        int numChannels = 0;
        int after = -1;        // the job whose output this one takes, or -1
        bool done = false;
        bool silentInput = false;
    };

    /** Fills lanes 2 * half and 2 * half + 1 with a job's channels (a mono job's second lane is a stand-in). */
    void setLanes (Lane (&lanes)[4], int half, const Job& job, bool standIn) noexcept
    {
        const bool stereo = job.numChannels > 1;
        lanes[2 * half] = { job.channels[0], job.cascade, 0, standIn };
        lanes[2 * half + 1] = { stereo ? job.channels[1] : job.channels[0], job.cascade, 1, standIn || ! stereo };
    }

    /** One or two jobs side by side; a pass of one fills its other half with stand-ins. */
    void runJobs (Job& first, Job* second, int numSamples, int stages) noexcept
    {
        Lane lanes[4];
        setLanes (lanes, 0, first, false);
        setLanes (lanes, 1, second != nullptr ? *second : first, second == nullptr);
        runLanes (lanes, numSamples, stages);

        for (auto* job : { &first, second })
        {
            if (job == nullptr)
                continue;

            snapStates (*job->cascade, stages);

            const bool staysSilent = job->silentInput && isSilent (job->channels, job->numChannels, numSamples);
            job->cascade->silentFilters = staysSilent ? juce::jmax (job->cascade->silentFilters, stages) : 0;
            job->done = true;
        }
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

    job.silentInput = isSilent (job.channels, job.numChannels, numSamples);

    if (job.silentInput && numFilters <= silentFilters)
        return;

    runJobs (job, nullptr, numSamples, numFilters);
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

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (numSamples <= 0 || numChannels == 0)
        return;

    const auto stages = slope == 0 ? 1 : (slope == 2 ? 4 : 2);
    const auto low = juce::jmin (crossoverLowHz, crossoverHighHz);
    const auto high = juce::jmax (crossoverLowHz, crossoverHighHz);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    auto& slotCascades = cascades[slot];

    switch (band)
    {
        case 0:
            slotCascades[0].setCutoff (low);
            slotCascades[0].process (block, stages);
            break;

        case 1:
            slotCascades[1].setCutoff (low);
            slotCascades[2].setCutoff (high);
            slotCascades[1].process (block, stages);
            slotCascades[2].process (block, stages);
            break;

        default:
            slotCascades[3].setCutoff (high);
            slotCascades[3].process (block, stages);
            break;
    }
}

void BandFilterBank::processSlots (const int (&bands)[4], juce::AudioBuffer<float>* const (&buffers)[4], int numSamples,
                                   float crossoverLowHz, float crossoverHighHz, int slope) noexcept
{
    if (numSamples <= 0)
        return;

    const auto stages = slope == 0 ? 1 : (slope == 2 ? 4 : 2);
    const auto low = juce::jmin (crossoverLowHz, crossoverHighHz);
    const auto high = juce::jmax (crossoverLowHz, crossoverHighHz);

    // Every cascade that runs is a job; the mid band's low-pass is a second job that waits for its high-pass.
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
            processSlot (slot, band, *buffer, numSamples, crossoverLowHz, crossoverHighHz, slope);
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

    // The next job that can run now: its input is ready, and it has something to do. A silent input through
    // filters that hold nothing stays silent, so such a job is done without running.
    const auto nextReady = [&] (const Job* busy) -> Job*
    {
        for (int j = 0; j < numJobs; ++j)
        {
            auto& job = jobs[j];

            if (job.done || &job == busy || (job.after >= 0 && ! jobs[job.after].done))
                continue;

            job.silentInput = isSilent (job.channels, job.numChannels, numSamples);

            if (job.silentInput && stages <= job.cascade->silentFilters)
            {
                job.done = true;
                continue;
            }

            return &job;
        }

        return nullptr;
    };

    while (auto* first = nextReady (nullptr))
        runJobs (*first, nextReady (first), numSamples, stages);
}

} // namespace qm::tonquil
