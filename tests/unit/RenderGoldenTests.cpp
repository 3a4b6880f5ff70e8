// Golden renders of the whole sound engine: the live path and the offline renderer over fixed scenes that
// switch every effect on, at several rates, block sizes, slopes and band layouts. The fingerprints below were
// taken from the straightforward JUCE-based engine before its inner loops were rewritten for speed; the fast
// engine must match them to within float rounding.
//
// Regenerate (only after a deliberate change of the sound) by running this test with
// TONQUIL_PRINT_RENDER_GOLDEN=1 and pasting the printed table over `goldens`.

#include "processor/TonquilProcessor.h"
#include "render/OfflineRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace qm::tonquil;

namespace
{
// Renders fixed scenes through TonquilProcessor, either block by block with MIDI note-ons or
// through OfflineRenderer, and reduces each render to a Fingerprint of per-channel energy,
// roughness and sampled probe values. makeScenes builds the scenes, render loads four synthetic
// makeHit samples into the slots and assigns bands before the scene's configure callback sets
// parameters, and fingerprint summarizes the output. The test matches each fingerprint to the
// goldens entry at the same index, so that table must follow the order of makeScenes. With the
// print variable set it prints fresh entries instead of checking. numProbes fixes the probe count
// shared by Fingerprint, probePosition, print and the comparison loop.
constexpr int numProbes = 24; // sampled values per channel

// Zero-initialised in fingerprint, so any channel past the render's channel count stays all zeros,
// as in the mono-output golden.
struct Fingerprint
{
    double energy[2];           // sum of squares per channel
    double roughness[2];        // sum of |x[k] - x[k - 1]| per channel: moves with any shift or change of tone
    float probes[2][numProbes]; // values at fixed positions spread over the render
};

/** A decaying two-partial tone with noise, from a seed: a drum-like sound. The oscillators are recurrences,
    so the sample does not depend on the platform's sin and exp. */
juce::AudioBuffer<float> makeHit (double sampleRate, double seconds, double frequency, int seed, int channels)
{
    // Truncates toward zero; for example 1.3 s at 44100 Hz gives 57330 samples.
    const int length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> audio (channels, length);
    juce::Random random (seed);

    const double w1 = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    // The second partial sits at 2.71 times the first, so it does not fall on a harmonic.
    const double w2 = w1 * 2.71;
    // With s[n+1] = 2cos(w)·s[n] − s[n−1], starting from a = sin(0) = 0 and b = sin(w), a takes
    // the values sin(0), sin(w), sin(2w) and so on; cos and sin are called only once here.
    const double c1 = 2.0 * std::cos (w1), c2 = 2.0 * std::cos (w2);
    double a1 = 0.0, b1 = std::sin (w1), a2 = 0.0, b2 = std::sin (w2);
    double level = 0.9;
    // Per-sample factor whose product over one second is (1 − 3/sr)^sr, close to e^−3, so the
    // level falls to about 5% each second.
    const double decay = 1.0 - 3.0 / sampleRate;

    for (int k = 0; k < length; ++k)
    {
        const auto tone = level * (0.6 * a1 + 0.3 * a2);
        // One draw per sample from a seeded juce::Random, so the same seed gives the same noise on
        // every run; the same draw feeds both channels.
        const auto noise = (double) (random.nextFloat() * 2.0f - 1.0f) * 0.25 * level;
        audio.setSample (0, k, (float) (tone + noise));

        // The second channel differs only in the sign of the noise, so a one-channel sample
        // carries no such left/right difference.
        if (channels > 1)
            audio.setSample (1, k, (float) (tone - noise));

        // The oscillators advance after the sample is written, so sample 0 uses a1 = a2 = 0 and
        // holds only noise.
        const auto n1 = c1 * b1 - a1;
        a1 = b1; b1 = n1;
        const auto n2 = c2 * b2 - a2;
        a2 = b2; b2 = n2;
        level *= decay;
    }

    return audio;
}

// Filled by positional aggregate initialisation in makeScenes: name, rate, block size, output
// channels, seconds, sample channels, bands, configure, then the defaulted notes and probe span.
struct Scene
{
    const char* name;
    double sampleRate;
    // Any other value is the live block size, and the last block of a render may be shorter.
    int blockSize;          // 0: the offline renderer
    int outputChannels;
    double seconds;
    int sampleChannels;
    // One band index per slot, copied into slotStates; repeats are allowed, as in { 1, 1, 2, 3 }.
    int bands[4];
    std::function<void (TonquilProcessor&)> configure;
    // render gives each note-on velocity 70 + note % 50, so note 60 plays at 80; positions at or
    // past the render length never fall in a block.
    std::vector<std::pair<int, int>> notes {}; // live: absolute position and note number, velocity from the note
    // The offline scenes use 0.3 so the probes sample only the first part of a longer render.
    double probeSeconds = 0.0;                  // the span the probes cover, from the start; 0: the whole render
};

void set (TonquilProcessor& processor, const juce::String& id, float value)
{
    // Stores straight into the raw value in the parameter's own units (Hz, ms, dB), bypassing
    // normalisation; the id must exist, as the returned pointer is used without a check.
    processor.parameters.getRawParameterValue (id)->store (value);
}

void setAllSlots (TonquilProcessor& processor, const char* suffix, std::initializer_list<float> values)
{
    // Values map to slots 0, 1, 2, … in list order; a shorter list leaves the later slots as they
    // were.
    int slot = 0;

    for (const auto value : values)
        set (processor, slotParameterId (slot++, suffix), value);
}

/** Drive, crush, bend, attack, band-pass, transient emphasis: everything that costs time. */
void everyEffect (TonquilProcessor& processor)
{
    // Each slot gets different values, so slots that share a band still take different paths.
    setAllSlots (processor, "sat", { 0.5f, 0.3f, 0.8f, 0.45f });
    setAllSlots (processor, "bits", { 0.3f, 0.15f, 0.6f, 0.25f });
    setAllSlots (processor, "bend_up", { 14.0f, 12.0f, 20.0f, 13.0f });
    setAllSlots (processor, "bend_down", { 4.0f, 0.0f, 7.5f, 2.0f });
    setAllSlots (processor, "btime", { 200.0f, 120.0f, 333.3f, 80.0f });
    setAllSlots (processor, "atk", { 2.0f, 0.0f, 7.3f, 1.0f });
    setAllSlots (processor, "decay", { 1.0f, 0.4f, 0.73f, 0.2f });
    setAllSlots (processor, "tune", { 0.0f, -3.5f, 5.25f, 1.0f });
    setAllSlots (processor, "vol", { 0.9f, 0.8f, 0.7f, 1.0f });
    // Only slot 3 has band-pass parameters here.
    set (processor, "slot3_bp_freq", 2000.0f);
    set (processor, "slot3_bp_width", 1.0f);
    // Crush values take effect only with this on; the 22.05 kHz scene turns it off again.
    set (processor, "bits_enable", 1.0f);
    set (processor, "xover_slope", 2.0f);
    set (processor, "trans_attack", 80.0f);
    set (processor, "trans_sustain", 35.0f);
    set (processor, "master_decay", 300.0f);
}

/** Notes at a steady spacing, each a little later than the grid and with its own pitch. */
std::vector<std::pair<int, int>> notesEvery (double spacingSeconds, double sampleRate, double seconds)
{
    std::vector<std::pair<int, int>> notes;
    int k = 0;

    // Note k lands 37·k samples after its grid time, and (5k) % 11 gives 55, 60, 65, 59, 64, 58
    // for k = 0…5; at 0.25 s over 1.5 s that is six notes, at positions 0, 12037, 24074 and so on
    // at 48 kHz.
    for (double t = 0.0; t < seconds; t += spacingSeconds, ++k)
        notes.push_back ({ (int) (t * sampleRate) + 37 * k, 55 + (k * 5) % 11 });

    return notes;
}

std::vector<Scene> makeScenes()
{
    std::vector<Scene> scenes;

    // Fields in order: 48 kHz, 256-sample blocks, two output channels, 1.5 s, stereo samples,
    // bands in slot order.
    scenes.push_back ({ "live 48 kHz / 256, every effect, 48 dB", 48000.0, 256, 2, 1.5, 2, { 0, 1, 2, 3 },
                        everyEffect, notesEvery (0.25, 48000.0, 1.5) });

    // Notes at 0/1, 63/64 and 20000/20001 test adjacent events; 63 closes the first 64-sample
    // block and 64 opens the next.
    scenes.push_back ({ "live 44.1 kHz / 64, crush without drive, 12 dB, shuffled bands, mono samples", 44100.0, 64, 2, 1.2, 1,
                        { 2, 0, 1, 3 },
                        [] (TonquilProcessor& p)
                        {
                            everyEffect (p);
                            setAllSlots (p, "sat", { 0.0f, 0.0f, 0.0f, 0.0f });
                            setAllSlots (p, "bits", { 1.0f, 0.5f, 0.05f, 0.7f });
                            set (p, "xover_slope", 0.0f);
                            set (p, "xover_low", 300.0f);
                            set (p, "xover_high", 2500.0f);
                            set (p, "slot3_bp_freq", 150.0f);
                            set (p, "slot3_bp_width", 0.1f);
                        },
                        { { 0, 60 }, { 1, 62 }, { 63, 58 }, { 64, 60 }, { 10000, 65 }, { 20000, 72 }, { 20001, 48 }, { 30000, 53 }, { 40000, 60 } } });

    // Blocks of 500 samples; xover_high and the band-pass frequency both exceed half the rate
    // (11025 Hz), and slots 0 and 1 share band 1; the single output channel leaves channel 1 of
    // the fingerprint zero.
    scenes.push_back ({ "live 22.05 kHz / 500, drive without crush, 24 dB near Nyquist, mono output", 22050.0, 500, 1, 1.5, 2,
                        { 1, 1, 2, 3 },
                        [] (TonquilProcessor& p)
                        {
                            everyEffect (p);
                            set (p, "bits_enable", 0.0f);
                            set (p, "xover_slope", 1.0f);
                            set (p, "xover_low", 4000.0f);
                            set (p, "xover_high", 12000.0f);
                            set (p, "slot3_bp_freq", 20000.0f);
                            set (p, "slot3_bp_width", 4.0f);
                            set (p, "trans_attack", 100.0f);
                            set (p, "master_decay", 120.0f);
                        },
                        notesEvery (0.1, 22050.0, 1.5) });

    // xover_low above xover_high gives the swapped crossover; notes at 999 and 1000 sit either
    // side of the first 1000-sample block boundary.
    scenes.push_back ({ "live 96 kHz / 1000, swapped crossovers, delays, tonal category, 48 dB", 96000.0, 1000, 2, 1.0, 2,
                        { 0, 2, 0, 1 },
                        [] (TonquilProcessor& p)
                        {
                            everyEffect (p);
                            setAllSlots (p, "dly", { 0.0f, 3.3f, 15.0f, 7.0f });
                            set (p, "xover_low", 3000.0f);
                            set (p, "xover_high", 1200.0f);
                            set (p, "global_tag", 9.0f);
                            set (p, "slot3_bp_freq", 400.0f);
                            set (p, "trans_attack", 0.0f);
                        },
                        { { 0, 60 }, { 999, 61 }, { 1000, 67 }, { 30000, 60 }, { 60500, 50 } } });

    // The empty callback leaves every parameter at its default.
    scenes.push_back ({ "live 48 kHz / 480, defaults", 48000.0, 480, 2, 1.0, 2, { 0, 1, 2, 3 },
                        [] (TonquilProcessor&) {}, notesEvery (0.25, 48000.0, 1.0) });

    // Offline scene with no notes; its probes cover the first 0.3 s, 14400 samples.
    scenes.push_back ({ "offline 48 kHz, 3 s, every effect", 48000.0, 0, 2, 3.0, 2, { 0, 1, 2, 3 }, everyEffect, {}, 0.3 });

    // Mono samples with slots in bands { 2, 1, 0, 3 }; the drive and crush slot parameters are set
    // to 1.0 in every slot.
    scenes.push_back ({ "offline 44.1 kHz, 1 s, full crush and drive, 12 dB, master pitch", 44100.0, 0, 2, 1.0, 1, { 2, 1, 0, 3 },
                        [] (TonquilProcessor& p)
                        {
                            everyEffect (p);
                            setAllSlots (p, "sat", { 1.0f, 1.0f, 1.0f, 1.0f });
                            setAllSlots (p, "bits", { 1.0f, 1.0f, 1.0f, 1.0f });
                            set (p, "xover_slope", 0.0f);
                            set (p, "master_pitch", -7.0f);
                            set (p, "trans_sustain", -60.0f);
                        },
                        {}, 0.3 });

    return scenes;
}

juce::AudioBuffer<float> render (const Scene& scene)
{
    // A new processor per scene, so no state carries from one scene into the next.
    TonquilProcessor processor;
    const auto rate = scene.sampleRate;
    const double frequencies[] { 55.0, 210.0, 1700.0, 640.0 };

    for (int slot = 0; slot < 4; ++slot)
    {
        SampleBuffer::Ptr sample = new SampleBuffer();
        sample->audio = makeHit (rate, 1.3, frequencies[slot], slot + 11, scene.sampleChannels);
        sample->sampleRate = rate;
        // Offsets of −0.5, −0.13, 0.24 and 0.61 semitones for slots 0 to 3.
        sample->keyOffsetSemitones = 0.37 * slot - 0.5;
        processor.slotEngines[slot].setSampleBuffer (sample);
        processor.slotStates[slot].band = scene.bands[slot];
    }

    // Runs after samples and bands are in place and before either render path starts, so its
    // parameter values are in effect from the first sample.
    scene.configure (processor);
    const int length = (int) (scene.seconds * rate);

    // The offline renderer sizes out itself from the given rate and length, so outputChannels and
    // notes play no part here.
    if (scene.blockSize == 0)
    {
        OfflineRenderer renderer;
        juce::AudioBuffer<float> out;
        renderer.render (processor, out, rate, length);
        return out;
    }

    // Prepared with the scene's block size as the largest block; shorter final blocks stay within
    // it.
    processor.prepareToPlay (rate, scene.blockSize);
    juce::AudioBuffer<float> result (scene.outputChannels, length);
    // Allocated once; each view wraps its channel pointers with the block's exact sample count. At
    // 44.1 kHz for 1.2 s (52920 samples) in 64-sample blocks that is 826 full blocks and a last
    // block of 56.
    juce::AudioBuffer<float> block (scene.outputChannels, scene.blockSize);

    for (int start = 0; start < length; start += scene.blockSize)
    {
        const int count = juce::jmin (scene.blockSize, length - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), scene.outputChannels, count);
        juce::MidiBuffer midi;

        // Every note is checked against every block; a note-on on MIDI channel 1 is added only
        // inside its own block, at an offset from that block's start.
        for (const auto& [position, note] : scene.notes)
            if (position >= start && position < start + count)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (70 + note % 50)), position - start);

        processor.processBlock (view, midi);

        // Copied out right away, since the next block overwrites the same memory.
        for (int c = 0; c < scene.outputChannels; ++c)
            result.copyFrom (c, start, view, c, 0, count);
    }

    return result;
}

// The 64-bit product keeps span·(2p + 1) from overflowing. For a span of 14400, probe 0 is at 300
// and probe 23 at 14100 + (851 % 101) = 14143; the offset of up to 100 samples can pass the span,
// which fingerprint clamps.
int probePosition (int probe, int span)
{
    // Spread over the span, off any regular grid of blocks or notes.
    return (int) ((juce::int64) span * (2 * probe + 1) / (2 * numProbes)) + (probe * 37) % 101;
}

Fingerprint fingerprint (const juce::AudioBuffer<float>& audio, int probeSpan)
{
    Fingerprint result {};
    const int length = audio.getNumSamples();

    // Only the first two channels are summarised; a mono render leaves channel 1 zero.
    for (int c = 0; c < audio.getNumChannels() && c < 2; ++c)
    {
        const auto* x = audio.getReadPointer (c);

        for (int k = 0; k < length; ++k)
        {
            // Accumulated in double, so summing tens of thousands of floats adds little rounding
            // of its own.
            result.energy[c] += (double) x[k] * x[k];

            // Sample 0 has no predecessor, so a channel of n samples adds n − 1 differences.
            if (k > 0)
                result.roughness[c] += std::abs ((double) x[k] - x[k - 1]);
        }

        for (int p = 0; p < numProbes; ++p)
            result.probes[c][p] = x[juce::jmin (length - 1, probePosition (p, probeSpan))];
    }

    return result;
}

void print (const Fingerprint& f)
{
    // Writes one goldens initializer; 12 significant digits keep energy and roughness well inside
    // the 1e-5 relative tolerance.
    std::printf ("    { { %.12g, %.12g }, { %.12g, %.12g },\n      {", f.energy[0], f.energy[1], f.roughness[0], f.roughness[1]);

    for (int c = 0; c < 2; ++c)
    {
        std::printf (" {");

        for (int p = 0; p < numProbes; ++p)
        {
            // Always with a point, so that every value is a float literal.
            juce::String value (juce::String::formatted ("%.9g", f.probes[c][p]));

            // %.9g prints whole values such as 0 or −0 without a point, which would make "0f"
            // invalid; they become "0.0f" and "-0.0f".
            if (! value.containsAnyOf (".e"))
                value << ".0";

            // A new indented line starts every six probes, and the last probe gets no comma.
            std::printf ("%s%sf%s", p % 6 == 0 ? "\n        " : " ", value.toRawUTF8(), p + 1 < numProbes ? "," : "");
        }

        // A comma separates channel 0 from channel 1 only.
        std::printf (" }%s", c == 0 ? "," : "");
    }

    std::printf (" } },\n");
}

// One per scene, in the order of makeScenes().
const Fingerprint goldens[] {
    // live 48 kHz / 256, every effect, 48 dB
    { { 26126.053262, 26161.1447224 }, { 6069.92589438, 6031.19456782 },
      { {
        -0.696250021f, 0.707199454f, -0.0807879493f, -0.600545824f, 0.705304325f, 0.705391705f,
        0.706907094f, 0.597103298f, -0.281387061f, -0.706300378f, -0.646870852f, -0.630334079f,
        -0.706026852f, 0.707359493f, -0.691896558f, 0.527460337f, -0.707017541f, -0.705682218f,
        0.687561154f, -0.51069355f, -0.706858695f, 0.702787638f, -0.691376448f, -0.346434891f }, {
        0.696139157f, 0.705745399f, -0.153856173f, -0.55277282f, 0.705737531f, 0.706735849f,
        0.702113569f, 0.561272085f, -0.578376532f, -0.706376672f, -0.6130867f, -0.613536537f,
        -0.705799639f, 0.649346232f, -0.713798106f, 0.634917498f, -0.706079841f, -0.702072442f,
        0.703281224f, -0.570115864f, -0.705758989f, 0.705106199f, -0.687069118f, 0.0476730689f } } },
    // live 44.1 kHz / 64, crush without drive, 12 dB, shuffled bands, mono samples
    { { 4055.21934436, 4055.21934436 }, { 1785.99881438, 1785.99881438 },
      { {
        -0.30328396f, 0.523453891f, -0.166243583f, 0.150561467f, -0.0184287f, 0.246441007f,
        0.0424730554f, 0.0444906317f, -0.0596575141f, -0.188913465f, 0.242545322f, 0.0924577937f,
        -0.15698877f, -0.0513411351f, -0.283577055f, -0.113760397f, -0.241316855f, 0.157096028f,
        -0.558858216f, 0.0153699173f, -0.169860676f, -0.0483983159f, -0.0621906146f, -0.00526243029f }, {
        -0.30328396f, 0.523453891f, -0.166243583f, 0.150561467f, -0.0184287f, 0.246441007f,
        0.0424730554f, 0.0444906317f, -0.0596575141f, -0.188913465f, 0.242545322f, 0.0924577937f,
        -0.15698877f, -0.0513411351f, -0.283577055f, -0.113760397f, -0.241316855f, 0.157096028f,
        -0.558858216f, 0.0153699173f, -0.169860676f, -0.0483983159f, -0.0621906146f, -0.00526243029f } } },
    // live 22.05 kHz / 500, drive without crush, 24 dB near Nyquist, mono output
    { { 3884.78406579, 0 }, { 14445.8825311, 0 },
      { {
        0.149014637f, -0.144658267f, -0.310726821f, 0.705596805f, -0.0362979621f, 0.248911649f,
        -0.0420266241f, -0.0283875838f, -0.00113782671f, 0.0750428215f, 0.172618374f, 0.334249765f,
        -0.225112155f, -0.534688592f, 0.223003432f, -0.469802678f, -0.108349472f, -0.500003338f,
        0.190439731f, -0.584281445f, 0.0495047458f, -0.0922711715f, -0.020181492f, 0.542053223f }, {
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } } },
    // live 96 kHz / 1000, swapped crossovers, delays, tonal category, 48 dB
    { { 16589.1629566, 16615.4865899 }, { 2033.40405576, 2033.78135301 },
      { {
        -0.706069529f, -0.714867353f, -0.578522801f, -0.423570454f, -0.574523866f, -0.433634877f,
        0.289228827f, 0.299898237f, 0.599009752f, 0.619067192f, -0.478327066f, 0.446672469f,
        0.525144398f, 0.250925064f, -0.063424997f, -0.539862871f, 0.583760619f, -0.24407506f,
        -0.477741659f, -0.303989202f, -0.434810281f, -0.0831771865f, -0.0f, -0.0f }, {
        -0.703649998f, -0.704673886f, -0.596481264f, -0.360387444f, -0.523665309f, -0.463691115f,
        0.32815966f, -0.0215791557f, 0.673753142f, 0.504975498f, -0.434889376f, 0.321729481f,
        0.44222033f, 0.245548353f, -0.0606697574f, -0.589491725f, 0.459101826f, -0.0397502966f,
        -0.423632413f, -0.248271361f, -0.392509222f, -0.083394222f, -0.0f, -0.0f } } },
    // live 48 kHz / 480, defaults
    { { 5466.2025518, 5454.99931389 }, { 3167.81539018, 3199.80594038 },
      { {
        0.143576995f, -0.225997493f, 0.185232311f, -0.0378414616f, -0.408438742f, -0.11701823f,
        0.533592343f, 0.645998061f, -0.497466713f, 0.080171667f, 0.289017737f, 0.0468136333f,
        0.699288189f, 0.00358991255f, 0.237998843f, 0.100737192f, -0.0860072374f, -0.0887976512f,
        0.327959061f, -0.299383283f, 0.533657253f, 0.114784315f, 0.0974480286f, -0.349281579f }, {
        0.00598716782f, -0.0785380751f, 0.212925598f, 0.124722272f, -0.450427264f, -0.101709887f,
        0.614121079f, 0.66255784f, -0.588460386f, 0.016513532f, 0.13513805f, 0.0707393065f,
        0.696421385f, -0.263654858f, 0.29782784f, 0.0173637085f, -0.150113449f, -0.0909209922f,
        0.245437056f, -0.456816971f, 0.593532979f, 0.0602371581f, 0.097994186f, -0.316046655f } } },
    // offline 48 kHz, 3 s, every effect
    { { 4692.25351495, 4737.41831981 }, { 1131.22654597, 1152.96750846 },
      { {
        0.698348045f, 0.705444634f, 0.70548594f, 0.705332339f, -0.705655515f, 0.704440951f,
        0.705788374f, 0.706468463f, -0.582321405f, 0.705735624f, 0.707352281f, -0.657375693f,
        0.69896704f, -0.569812655f, -0.561063707f, 0.656944752f, -0.675587595f, 0.48997137f,
        -0.277894676f, 0.526126266f, -0.483695805f, 0.377115607f, -0.31399703f, 0.107983008f }, {
        -0.705679297f, 0.705322087f, 0.705611289f, 0.0442206003f, -0.702773154f, 0.705521047f,
        0.706014574f, 0.705518901f, -0.273895591f, 0.697709382f, 0.707178652f, -0.681313097f,
        0.697627425f, -0.463028908f, -0.37241891f, 0.607500017f, -0.625039935f, 0.389534771f,
        -0.425283402f, 0.573032141f, -0.477287859f, 0.410050511f, -0.302467644f, 0.104166083f } } },
    // offline 44.1 kHz, 1 s, full crush and drive, 12 dB, master pitch
    { { 3833.90358212, 3833.90358212 }, { 489.960154091, 489.960154091 },
      { {
        -0.705217242f, -0.705391347f, -0.702765882f, -0.671995282f, -0.705189645f, -0.705598176f,
        0.479712844f, 0.507746756f, 0.310038298f, 0.705980659f, 0.70900017f, -0.705278277f,
        0.70864743f, 0.496960998f, 0.700991511f, 0.545682251f, 0.535407186f, 0.262910366f,
        0.185860634f, -0.218610212f, -0.182254463f, -0.0535875559f, -0.112987131f, -0.000677829259f }, {
        -0.705217242f, -0.705391347f, -0.702765882f, -0.671995282f, -0.705189645f, -0.705598176f,
        0.479712844f, 0.507746756f, 0.310038298f, 0.705980659f, 0.70900017f, -0.705278277f,
        0.70864743f, 0.496960998f, 0.700991511f, 0.545682251f, 0.535407186f, 0.262910366f,
        0.185860634f, -0.218610212f, -0.182254463f, -0.0535875559f, -0.112987131f, -0.000677829259f } } },
};
} // namespace

TEST (RenderGolden, LiveAndOfflineRendersMatchTheReferenceEngine)
{
    const auto scenes = makeScenes();
    const bool printing = std::getenv ("TONQUIL_PRINT_RENDER_GOLDEN") != nullptr;

    if (! printing)
    {
        // The size check runs only when comparing, so the table can be regenerated while it still
        // has the wrong number of entries.
        ASSERT_EQ (std::size (goldens), scenes.size());
    }

    for (size_t s = 0; s < scenes.size(); ++s)
    {
        // Each failure reports the scene's name, as the table has no other label.
        SCOPED_TRACE (scenes[s].name);
        const auto& scene = scenes[s];
        const auto audio = render (scene);
        // probeSeconds of 0 spreads the probes over the whole render; otherwise, for 0.3 s at 44.1
        // kHz, over its first 13230 samples.
        const auto probeSpan = scene.probeSeconds > 0.0 ? (int) (scene.probeSeconds * scene.sampleRate) : audio.getNumSamples();
        const auto actual = fingerprint (audio, probeSpan);

        if (printing)
        {
            std::printf ("    // %s\n", scene.name);
            print (actual);
            // When printing, nothing is compared, so a stale table cannot fail the run.
            continue;
        }

        const auto& expected = goldens[s];

        // Both channels are compared even for mono output, where the added 1e-9 gives the zero
        // golden a tolerance above nothing.
        for (int c = 0; c < 2; ++c)
        {
            // Float rounding of a different (but equally exact) order of operations stays far below these.
            EXPECT_NEAR (actual.energy[c], expected.energy[c], 1.0e-5 * expected.energy[c] + 1.0e-9) << "channel " << c;
            // For an energy of 26126 the allowed band is about ±0.26; roughness uses the same
            // relative form.
            EXPECT_NEAR (actual.roughness[c], expected.roughness[c], 1.0e-5 * expected.roughness[c] + 1.0e-9) << "channel " << c;

            // An absolute bound of 2e-6 on each sample is about 33 float steps for values between
            // 0.5 and 1.
            for (int p = 0; p < numProbes; ++p)
                EXPECT_NEAR (actual.probes[c][p], expected.probes[c][p], 2.0e-6f) << "channel " << c << ", probe " << p;
        }
    }
}
