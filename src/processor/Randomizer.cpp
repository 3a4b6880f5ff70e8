/*
 * Makes the randomiser's moves on the processor's parameters and on its slot samples, together
 * with the processor's band shuffle and its reset to defaults. Each randomise method first checks
 * its own lock parameter and each slot's lock, then moves normalised values by up to the
 * intensity, or sets real values that are snapped to the parameter's legal values. Every parameter
 * write is one complete gesture. Sample picks happen on a slot's pool under poolLock, and the
 * chosen file is then recorded in the slot state and queued for reload. Band shuffling draws from
 * the processor's bandShuffleRandom rather than from the randomiser's own generator.
 */
#include "Randomizer.h"

#include "TonquilProcessor.h"

namespace qm::tonquil
{

namespace
{
    // Through the base class: the float parameter type hides getValue.
    float getNormalisedValue (juce::RangedAudioParameter& parameter)
    {
        return parameter.getValue();
    }

    // The normalised value mapped back through the parameter's range, so that real-unit clamps and
    // factors apply in the units the range uses.
    float getRealValue (juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    // Every change here is the user's, asked for in the window: each parameter it sets is one complete
    // change gesture, so that a host in touch or latch mode records the new sound.

    /** Snaps a real value to the parameter's legal values and sets it as one gesture. */
    void setRealValue (TonquilProcessor& processor, const juce::String& parameterId, float realValue)
    {
        if (auto* parameter = processor.parameters.getParameter (parameterId))
            setRealValueAsCompleteGesture (*parameter, realValue);
    }

    /** Moves a parameter's normalised value by a random amount of up to amount either way. */
    void nudge (TonquilProcessor& processor, juce::Random& random, const juce::String& parameterId, float amount)
    {
        // Example: a value of 0.5, nextFloat 0.75 and amount 0.2 give 0.5 + 0.5 * 0.2 = 0.6; the
        // result is clamped to 0..1.
        if (auto* parameter = processor.parameters.getParameter (parameterId))
            setValueAsCompleteGesture (
                *parameter, juce::jlimit (0.0f, 1.0f, getNormalisedValue (*parameter) + (2.0f * random.nextFloat() - 1.0f) * amount));
    }

    /** Scales a parameter's real value by a random factor within 1 +- amount, limited to minimum..maximum. */
    void scaleRealValue (TonquilProcessor& processor, juce::Random& random, const juce::String& parameterId,
                         float amount, float minimum, float maximum)
    {
        if (auto* parameter = processor.parameters.getParameter (parameterId))
        {
            // Example: a real value of 1000, amount 0.05 and nextFloat 0 give 1000 * 0.95 = 950,
            // which is then limited to minimum..maximum and snapped.
            const auto scaled = getRealValue (*parameter) * (1.0f + (2.0f * random.nextFloat() - 1.0f) * amount);
            setRealValue (processor, parameterId, juce::jlimit (minimum, maximum, scaled));
        }
    }
} // namespace

Randomizer::Randomizer (TonquilProcessor& owner) : processor (owner) {}

//==============================================================================
float Randomizer::getIntensity() const
{
    const auto* value = processor.parameters.getRawParameterValue ("rnd_intensity");
    // Maps the 1..100 parameter to 0.01..1, the largest normalised move, so 50 gives 0.5. A
    // missing parameter counts as 1, which gives 0.01.
    return juce::jlimit (1.0f, 100.0f, value != nullptr ? value->load() : 1.0f) * 0.01f;
}

int Randomizer::slotIndexFromParameterId (const juce::String& parameterId)
{
    // Reads a single digit straight after "slot", so "slot2_vol" gives 2; ids with anything else
    // there give -1 and belong to no slot.
    if (parameterId.startsWith ("slot") && parameterId.length() > 4)
    {
        const auto c = parameterId[4];

        if (c >= '0' && c <= '9')
            return (int) (c - '0');
    }

    return -1;
}

bool Randomizer::isParameterOn (const juce::String& parameterId) const
{
    const auto* value = processor.parameters.getRawParameterValue (parameterId);
    // A missing parameter reads as off, so a lock id that does not exist never blocks anything.
    return value != nullptr && value->load() >= 0.5f;
}

bool Randomizer::isSlotLocked (int slot) const
{
    return isParameterOn (slotParameterId (slot, "slot_lock"));
}

//==============================================================================
void Randomizer::randomizeAll()
{
    // The five groups run in this fixed order, each skipped when its own lock is on.
    if (! isParameterOn ("rnd_lock_samples"))
        randomizeAllSlotSamples();

    if (! isParameterOn ("rnd_lock_knobs"))
        randomizeKnobs();

    if (! isParameterOn ("rnd_lock_bands"))
        randomizeBands();

    if (! isParameterOn ("rnd_lock_tuning"))
        randomizeTuning();

    if (! isParameterOn ("rnd_lock_master"))
        randomizeMaster();
}

void Randomizer::randomizeSamples()
{
    if (! isParameterOn ("rnd_lock_samples"))
        randomizeAllSlotSamples();
}

void Randomizer::randomizeAllSlotSamples()
{
    for (int slot = 0; slot < 4; ++slot)
    {
        if (isSlotLocked (slot))
            continue;

        // Each new pick starts the slot's tonal retry count again from zero.
        processor.tonalRetryCounts[slot] = 0;

        auto& engine = processor.slotEngines[slot];
        int index = -1;
        juce::String file;

        {
            // The pick and the read of the current file share one hold of poolLock, so no other
            // holder of that lock can change the pool between them.
            const juce::ScopedLock sl (processor.poolLock);
            index = engine.pool.pickRandom (random, true);

            if (index >= 0)
                file = engine.getCurrentFile();
        }

        // Unlike randomizeSlotSample, a pool with no matches here empties the slot: its stored
        // file and its sample buffer are both cleared.
        if (index < 0)
        {
            processor.setSlotStateFile (slot, {});
            engine.clearSampleBuffer();
        }
        else
        {
            processor.setSlotStateFile (slot, file);
            processor.queueSlotReload (slot, file, true);
        }
    }
}

void Randomizer::randomizeSlotSample (int slot)
{
    if (! juce::isPositiveAndBelow (slot, 4) || isSlotLocked (slot))
        return;

    processor.tonalRetryCounts[slot] = 0;

    auto& engine = processor.slotEngines[slot];
    juce::String file;

    {
        const juce::ScopedLock sl (processor.poolLock);

        // With no matches the slot keeps the sample it has.
        if (engine.pool.pickRandom (random, true) < 0)
            return;

        file = engine.getCurrentFile();
    }

    processor.setSlotStateFile (slot, file);
    processor.queueSlotReload (slot, file, true);
}

//==============================================================================
void Randomizer::randomizeKnobs()
{
    if (isParameterOn ("rnd_lock_knobs"))
        return;

    const auto amount = getIntensity();

    // Only float parameters move; any parameter of another type is left as it is.
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p);

        if (parameter == nullptr)
            continue;

        const auto& id = parameter->paramID;

        // Mute, solo, tune, lock, intensity, master, transient and crossover parameters are
        // excluded here because the tuning, master and band passes handle them, or because they
        // are switches.
        if (id.contains ("_mute") || id.contains ("_solo") || id.contains ("_tune") || id.contains ("_slot_lock")
            || id == "rnd_intensity" || id.startsWith ("master_") || id.startsWith ("trans_")
            || id.startsWith ("rnd_lock_") || id == "xover_low" || id == "xover_high")
            continue;

        const auto slot = slotIndexFromParameterId (id);

        if (slot >= 0 && isSlotLocked (slot))
            continue;

        // The _vol remap below is applied after this move, so an unchanged volume of 0.4 still
        // ends up at 0.7 + 0.3 * 0.4 = 0.82.
        auto value = juce::jlimit (0.0f, 1.0f, getNormalisedValue (*parameter) + (2.0f * random.nextFloat() - 1.0f) * amount);

        // A moved slot volume lands in the upper 30 % of its range, so a randomised slot stays audible.
        if (id.contains ("_vol"))
            value = juce::jlimit (0.7f, 1.0f, 0.7f + 0.3f * value);

        setValueAsCompleteGesture (*parameter, value);
    }
}

void Randomizer::randomizeBands()
{
    if (isParameterOn ("rnd_lock_bands"))
        return;

    // The shuffle runs even when the crossover parameters are missing; only the crossover move
    // depends on them.
    processor.shuffleBands();

    auto* lowParameter = processor.parameters.getParameter ("xover_low");
    auto* highParameter = processor.parameters.getParameter ("xover_high");

    if (lowParameter == nullptr || highParameter == nullptr)
        return;

    const auto amount = getIntensity();
    const auto r1 = random.nextFloat();
    const auto r2 = random.nextFloat();
    const auto low = juce::jlimit (0.0f, 1.0f, getNormalisedValue (*lowParameter) + (2.0f * r1 - 1.0f) * amount);
    auto high = juce::jlimit (0.0f, 1.0f, getNormalisedValue (*highParameter) + (2.0f * r2 - 1.0f) * amount);
    // Keeps the high crossover at least 0.1 above the low one in normalised terms. Example: low
    // 0.6 and high 0.55 give a high of 0.7; a low of 0.95 pushes the high to 1.
    high = juce::jmax (high, juce::jmin (low + 0.1f, 1.0f));

    setValueAsCompleteGesture (*lowParameter, low);
    setValueAsCompleteGesture (*highParameter, high);
}

void Randomizer::randomizeTuning()
{
    // Tonal categories skip the whole tuning pass.
    if (isParameterOn ("rnd_lock_tuning") || TonquilProcessor::isTonalCategory (processor.getCategory()))
        return;

    const auto amount = getIntensity();

    for (int slot = 0; slot < 4; ++slot)
        if (! isSlotLocked (slot))
            nudge (processor, random, slotParameterId (slot, "tune"), amount);
}

void Randomizer::randomizeMaster()
{
    if (isParameterOn ("rnd_lock_master"))
        return;

    const auto amount = getIntensity();
    const auto tonal = TonquilProcessor::isTonalCategory (processor.getCategory());

    nudge (processor, random, "master_decay", amount);
    nudge (processor, random, "master_sustain", amount);

    // The tonal categories are tuned to the root note; the master pitch stays.
    if (! tonal)
        nudge (processor, random, "master_pitch", amount);

    nudge (processor, random, "trans_attack", amount);
    nudge (processor, random, "trans_sustain", amount);
}

//==============================================================================
void Randomizer::applyRoundRobinVariation()
{
    // The first of slots 0..2 holding band 2, 0 or 1 takes the high, low or mid role. Because of
    // the else-if chain a slot takes at most one role, and a band that no slot holds leaves its
    // role at -1.
    int high = -1, low = -1, mid = -1;

    for (int slot = 0; slot < 3; ++slot)
    {
        const auto band = processor.slotStates[slot].band.load();

        if (band == 2 && high < 0)
            high = slot;
        else if (band == 0 && low < 0)
            low = slot;
        else if (band == 1 && mid < 0)
            mid = slot;
    }

    const auto tonal = TonquilProcessor::isTonalCategory (processor.getCategory());
    // A role of -1 counts as not free, so moves for a missing band are skipped.
    const auto isFree = [this] (int slot) { return slot >= 0 && ! isSlotLocked (slot); };

    if (isFree (high))
    {
        // The high slot gets a wide retune within -6..+6 and a delay within 0..15; in a tonal
        // category it gets only the delay.
        if (! tonal)
            setRealValue (processor, slotParameterId (high, "tune"), -6.0f + 12.0f * random.nextFloat());

        setRealValue (processor, slotParameterId (high, "dly"), 15.0f * random.nextFloat());
    }

    if (! tonal)
    {
        // The low and mid slots are only detuned slightly, within -0.5..+0.5.
        if (isFree (low))
            setRealValue (processor, slotParameterId (low, "tune"), random.nextFloat() - 0.5f);

        if (isFree (mid))
            setRealValue (processor, slotParameterId (mid, "tune"), random.nextFloat() - 0.5f);
    }

    if (isFree (mid))
        nudge (processor, random, slotParameterId (mid, "dly"), 0.15f);

    // Slot 3 is varied on its own whatever its band, with its band-pass frequency held within
    // 20..20000.
    if (isFree (3))
    {
        if (! tonal)
            nudge (processor, random, slotParameterId (3, "tune"), 0.15f);

        setRealValue (processor, slotParameterId (3, "atk"), 100.0f * random.nextFloat());
        setRealValue (processor, slotParameterId (3, "dly"), 15.0f * random.nextFloat());
        scaleRealValue (processor, random, slotParameterId (3, "bp_freq"), 0.05f, 20.0f, 20000.0f);
    }

    if (isParameterOn ("rnd_lock_bands"))
        return;

    // Both crossovers are scaled by up to 5 %, each limited to its own real-unit range.
    scaleRealValue (processor, random, "xover_low", 0.05f, 40.0f, 4000.0f);
    scaleRealValue (processor, random, "xover_high", 0.05f, 1000.0f, 12000.0f);

    auto* lowParameter = processor.parameters.getParameter ("xover_low");
    auto* highParameter = processor.parameters.getParameter ("xover_high");

    if (lowParameter != nullptr && highParameter != nullptr)
    {
        // Keeps the high crossover at least 5 % above the low one. Example: a low of 3000 and a
        // high of 3100 give 3150 > 3100, so the high becomes 3150.
        const auto raisedLow = getRealValue (*lowParameter) * 1.05f;

        if (raisedLow > getRealValue (*highParameter))
            setRealValue (processor, "xover_high", juce::jlimit (1000.0f, 12000.0f, raisedLow));
    }
}

//============================================================================== processor members
void TonquilProcessor::shuffleBands()
{
    int bands[3];
    int freeSlots[3];
    int freeCount = 0;

    // Only slots 0..2 are read; locked slots keep their band, and only the bands of the free slots
    // are permuted among those slots.
    for (int slot = 0; slot < 3; ++slot)
    {
        bands[slot] = slotStates[slot].band.load();

        if (! randomizer.isSlotLocked (slot))
            freeSlots[freeCount++] = slot;
    }

    // With fewer than two free slots no permutation is possible, and nothing is stored.
    if (freeCount < 2)
        return;

    const auto differsFromBands = [&] (const int* candidate)
    {
        for (int i = 0; i < freeCount; ++i)
            if (candidate[i] != bands[freeSlots[i]])
                return true;

        return false;
    };

    int shuffled[3];
    bool changed = false;

    // Each try is a Fisher-Yates shuffle of the free slots' bands. When those bands are all equal,
    // no try can differ, so all 16 tries fail and the bands stay as they are.
    for (int attempt = 0; attempt < 16 && ! changed; ++attempt)
    {
        for (int i = 0; i < freeCount; ++i)
            shuffled[i] = bands[freeSlots[i]];

        for (int i = freeCount - 1; i > 0; --i)
            std::swap (shuffled[i], shuffled[bandShuffleRandom.nextInt (i + 1)]);

        changed = differsFromBands (shuffled);
    }

    // After 16 tries that all kept the order (two free slots: once in 65536 shuffles) the bands stay.
    if (changed)
        for (int i = 0; i < freeCount; ++i)
            bands[freeSlots[i]] = shuffled[i];

    // The fourth slot has no band role and never takes part.
    for (int slot = 0; slot < 3; ++slot)
        slotStates[slot].band.store (bands[slot]);
}

void TonquilProcessor::resetKnobsToDefaults()
{
    // Each suffix is reset on every one of the four slots; ids that do not exist are skipped by
    // resetParameterToDefault's null check.
    static constexpr const char* slotSuffixes[] = { "vol", "tune", "dly", "atk", "decay", "sat", "bits",
                                                    "bend_up", "bend_down", "btime", "bp_freq" };

    for (int slot = 0; slot < 4; ++slot)
        for (const auto* suffix : slotSuffixes)
            resetParameterToDefault (slotParameterId (slot, suffix));

    // bp_width is reset on slot 3 only. Mute, solo, lock, crossover and intensity parameters
    // appear in none of these lists and keep their values.
    resetParameterToDefault (slotParameterId (3, "bp_width"));

    for (const auto* id : { "master_decay", "master_sustain", "master_pitch", "trans_attack", "trans_sustain" })
        resetParameterToDefault (id);
}

void TonquilProcessor::resetParameterToDefault (const juce::String& parameterId)
{
    // getDefaultValue is normalised, which matches what setValueAsCompleteGesture receives
    // everywhere else in this file.
    if (auto* parameter = parameters.getParameter (parameterId))
        setValueAsCompleteGesture (*parameter, parameter->getDefaultValue()); // INIT, a click in the window
}

} // namespace qm::tonquil
