/*
 * Builds and tears down the plug-in's audio processor, and prepares its per-slot engines, band
 * filters, transient shaper, limiter and capture buffer for the host's rate. The slots' folder and
 * file texts, the unreadable-file record, the custom tag and the user settings are read and
 * written here only under stateTextLock, so a host thread saving state and the message thread see
 * whole strings. Raw parameter pointers are cached once, in the constructor or in prepareToPlay,
 * so later reads skip the ID lookup. Parameter writes go through the value tree state with host
 * notification.
 */
#include "TonquilProcessor.h"

#include "engine/FileNameCategories.h"

namespace qm::tonquil
{

TonquilProcessor::TonquilProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TONQUIL", createParameterLayout()),
      randomizer (*this)
{
    // Reads the settings file over the defaults; a missing or refused file leaves the defaults in
    // place.
    loadSettings (settings);

    // Create the weak-reference master now, on the constructing thread, so that no other thread ever
    // creates it lazily when it first takes a weak reference.
    [[maybe_unused]] const juce::WeakReference<TonquilProcessor> createMaster (this);

    // Each slot starts on the band of its own index: 0 low, 1 mid, 2 high, and slot 3 with no band
    // split.
    for (int i = 0; i < 4; ++i)
        slotStates[i].band.store (i);

    // Prepared at 44.1 kHz so the filter bank is usable before the host calls prepareToPlay, which
    // prepares it again at the real rate.
    bandFilters = std::make_unique<BandFilterBank>();
    bandFilters->prepare (44100.0);

    formatManager.registerBasicFormats();

    rootNoteParam = parameters.getRawParameterValue ("root_note");
    xoverLowParam = parameters.getRawParameterValue ("xover_low");
    xoverHighParam = parameters.getRawParameterValue ("xover_high");
    xoverSlopeParam = parameters.getRawParameterValue ("xover_slope");
    masterDecayParam = parameters.getRawParameterValue ("master_decay");
    transAttackParam = parameters.getRawParameterValue ("trans_attack");

    // Removed again in the destructor, before the loader jobs are stopped.
    parameters.addParameterListener ("global_tag", this);
}

TonquilProcessor::~TonquilProcessor()
{
    // Posted steps and loader jobs check the weak reference: clear it first so none of them reaches
    // a half-destroyed processor, then stop the loader before anything its jobs use goes away.
    masterReference.clear();
    parameters.removeParameterListener ("global_tag", this);
    // Interrupts running jobs and waits up to 5000 ms for them to finish.
    loaderPool.removeAllJobs (true, 5000);
}

//==============================================================================
const juce::String TonquilProcessor::getName() const { return "Tonquil"; }
double TonquilProcessor::getTailLengthSeconds() const { return 4.0; }
bool TonquilProcessor::acceptsMidi() const { return true; }
bool TonquilProcessor::producesMidi() const { return false; }
bool TonquilProcessor::hasEditor() const { return true; }
int TonquilProcessor::getNumPrograms() { return 1; }
int TonquilProcessor::getCurrentProgram() { return 0; }
void TonquilProcessor::setCurrentProgram (int) {}
const juce::String TonquilProcessor::getProgramName (int) { return "Default"; }
void TonquilProcessor::changeProgramName (int, const juce::String&) {}

// Only the main output is checked; any other set, such as 5.1, is refused.
bool TonquilProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void TonquilProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // An unordered comparison (NaN) counts as a change.
    if (! (sampleRate == currentSampleRate.load()))
        sampleCache.clear();

    // Updated after the comparison above, so the next prepare compares against this rate; it
    // starts at 44100, so a first prepare at 44.1 kHz keeps the cache.
    currentSampleRate.store (sampleRate);
    hostSampleRate.store (sampleRate);
    masterPitchParam = parameters.getRawParameterValue ("master_pitch");

    for (int i = 0; i < 4; ++i)
    {
        // A host block size below 16, such as 0 or 8, still prepares the engine for 16 samples.
        slotEngines[i].prepare (sampleRate, i, juce::jmax (samplesPerBlock, 16));
        // Bound again on every prepare, together with the solo and mute pointers just below.
        slotEngines[i].bindParameters (parameters, i);
        soloParams[i] = getSlotParameterValue (i, "solo");
        muteParams[i] = getSlotParameterValue (i, "mute");
    }

    bandFilters->prepare (sampleRate);
    bandFilters->reset();

    for (auto& buffer : slotBuffers)
        buffer.setSize (2, samplesPerBlock, false, false, true);

    transientShaper.prepare (sampleRate);

    masterLimiter.prepare (sampleRate, samplesPerBlock);
    masterLimiter.reset();

    // Room for three seconds per channel, e.g. 144000 samples at 48 kHz, and the capture starts
    // over, empty and idle.
    captureBuffer.setSize (2, (int) (sampleRate * 3.0));
    captureBuffer.clear();
    capturing.store (false);
    captureWritePos.store (0);
    displayLength.store (0);
}

void TonquilProcessor::releaseResources()
{
    for (auto& engine : slotEngines)
        engine.voice.stop();

    // A released plug-in gets no more blocks to say that the transport has stopped.
    hostPlaying.store (false);
}

//==============================================================================
bool TonquilProcessor::isTonalCategory (int category)
{
    return ::qm::tonquil::isTonalCategory (category);
}

int TonquilProcessor::getCategory() const
{
    const auto* value = parameters.getRawParameterValue ("global_tag");
    // The stored value is truncated, then clamped: 12.7 gives 12, -1 gives 0, and a missing
    // parameter gives 0.
    return value != nullptr ? juce::jlimit (0, 12, (int) value->load()) : 0;
}

bool TonquilProcessor::useWholeFolder (int slot) const
{
    return getCategory() == 8 || slot == 3;
}

std::atomic<float>* TonquilProcessor::getSlotParameterValue (int slot, const char* suffix) const
{
    return parameters.getRawParameterValue (slotParameterId (slot, suffix));
}

//==============================================================================
juce::String TonquilProcessor::getSlotFolder (int slot) const
{
    // An out-of-range slot yields an empty string without taking the lock; the copy is made while
    // the lock is held.
    if (! juce::isPositiveAndBelow (slot, 4))
        return {};

    const juce::ScopedLock sl (stateTextLock);
    return slotStates[slot].folder;
}

juce::String TonquilProcessor::getSlotFile (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, 4))
        return {};

    const juce::ScopedLock sl (stateTextLock);
    return slotStates[slot].file;
}

void TonquilProcessor::setSlotStateFile (int slot, const juce::String& file)
{
    if (! juce::isPositiveAndBelow (slot, 4))
        return;

    const juce::ScopedLock sl (stateTextLock);
    slotStates[slot].file = file;
}

void TonquilProcessor::setSlotStateFolderAndFile (int slot, const juce::String& folder, const juce::String& file)
{
    if (! juce::isPositiveAndBelow (slot, 4))
        return;

    const juce::ScopedLock sl (stateTextLock);
    slotStates[slot].folder = folder;
    slotStates[slot].file = file;
}

juce::String TonquilProcessor::getUnreadableSlotFile (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, 4))
        return {};

    const juce::ScopedLock sl (stateTextLock);
    const auto& failed = unreadableFiles[slot];
    // Reported only while the failed file is still the slot's current file: once the slot moves to
    // another file this returns empty, even before that file has loaded.
    return failed.isNotEmpty() && failed == slotStates[slot].file ? failed : juce::String();
}

juce::String TonquilProcessor::getCustomTag() const
{
    const juce::ScopedLock sl (stateTextLock);
    return customTag;
}

juce::String TonquilProcessor::getExportFolder() const
{
    const juce::ScopedLock sl (stateTextLock);
    return settings.exportFolder;
}

void TonquilProcessor::setExportFolder (const juce::String& folder)
{
    const juce::ScopedLock sl (stateTextLock);
    settings.exportFolder = folder;
}

UserSettings TonquilProcessor::getSettingsCopy() const
{
    const juce::ScopedLock sl (stateTextLock);
    return settings;
}

void TonquilProcessor::setExportFormat (int index)
{
    const juce::ScopedLock sl (stateTextLock);
    settings.format = index;
}

void TonquilProcessor::setExportBitDepth (int index)
{
    const juce::ScopedLock sl (stateTextLock);
    settings.bitDepth = index;
}

void TonquilProcessor::setExportRate (int index)
{
    const juce::ScopedLock sl (stateTextLock);
    settings.rate = index;
}

void TonquilProcessor::setAccentColour (juce::uint32 argb)
{
    const juce::ScopedLock sl (stateTextLock);
    settings.accent = argb;
}

void TonquilProcessor::setParameterNormalised (const juce::String& parameterId, float normalisedValue)
{
    // Values outside 0..1 are clamped, e.g. 1.3 is written as 1.
    if (auto* parameter = parameters.getParameter (parameterId))
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

void TonquilProcessor::setParameterReal (const juce::String& parameterId, float realValue)
{
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        // The value is snapped to the range's interval and clamped to its ends before it is
        // normalised, so an out-of-range 150 on a 0..100 range is written as 1.
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (realValue)));
    }
}

} // namespace qm::tonquil

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The entry point the JUCE wrapper calls to make each plug-in instance; the caller owns the
    // returned processor.
    return new qm::tonquil::TonquilProcessor();
}
