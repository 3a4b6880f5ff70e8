#pragma once

#include "Parameters.h"
#include "Randomizer.h"
#include "UserSettings.h"
#include "engine/BandFilterBank.h"
#include "engine/MasterChain.h"
#include "engine/SampleCache.h"
#include "engine/SamplePool.h"
#include "engine/SlotEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>

namespace qm::tonquil
{

/** One slot's record: its sample folder, current file (full paths, empty when none) and band
    (0 low, 1 mid, 2 high, 3 no band split). */
struct SlotState
{
    juce::String folder;
    juce::String file;
    std::atomic<int> band { 0 };
};

/** The plug-in's audio processor. */
class TonquilProcessor : public juce::AudioProcessor,
                         public juce::AudioProcessorValueTreeState::Listener
{
public:
    TonquilProcessor();
    ~TonquilProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The one checked way in for a stored state, a host's or a preset's: false, with nothing changed, when
        the blob is not a state this plug-in wrote (not its layout, unsafe to parse, another root). */
    bool applyStateInformation (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    static bool isTonalCategory (int category);

    /** "global_tag" truncated and clamped to 0..12. */
    int getCategory() const;

    /** Custom, or the fourth slot: the pool takes every audio file of the folder. */
    bool useWholeFolder (int slot) const;

    std::atomic<float>* getSlotParameterValue (int slot, const char* suffix) const;

    //============================================================================== live render
    /** A computer-keyboard note: note-on on channel 1 at velocity 0.8, never a note-off. */
    void playNote (int note);
    void startPreviewPlayback();
    void setPreviewBuffer (const juce::AudioBuffer<float>& rendered);

    //============================================================================== slot loading
    void setSlotFolder (int slot, const juce::String& path);
    void setSlotFile (int slot, const juce::String& path);
    void queueSlotLoad (int slot, const juce::String& folder, const juce::String& file, bool pickRandom);
    /** Loads a slot's sample, asked for from outside the loading chain: it counts as a load started. */
    void queueSlotReload (int slot, const juce::String& file, bool pickedRandomly);
    void loadSlotCurrentFile (int slot);
    void refilterSlotPools();
    void applyCategoryCrossovers();

    /** Copies of a slot's folder and file texts, safe from any thread. */
    juce::String getSlotFolder (int slot) const;
    juce::String getSlotFile (int slot) const;
    void setSlotStateFile (int slot, const juce::String& file);
    void setSlotStateFolderAndFile (int slot, const juce::String& folder, const juce::String& file);

    /** The slot's file when its last load could not decode it; empty when the file loaded, or the slot
        has moved on to another file. Safe from any thread. */
    juce::String getUnreadableSlotFile (int slot) const;

    //============================================================================== randomiser support
    void shuffleBands();
    void resetKnobsToDefaults();
    void resetParameterToDefault (const juce::String& parameterId);

    /** Writes a parameter's normalised value with host notification, no gesture; unknown IDs are skipped. */
    void setParameterNormalised (const juce::String& parameterId, float normalisedValue);
    /** Snaps a real value to the parameter's legal values and writes it with host notification. */
    void setParameterReal (const juce::String& parameterId, float realValue);

    //============================================================================== state
    struct ExportSettingsClosure
    {
        juce::WeakReference<TonquilProcessor> processor;
        juce::ValueTree exportSettings;
    };

    static void applyExportSettings (ExportSettingsClosure& closure);

    /** Marks the processor as restoring for the lifetime of the guard. */
    struct RestoringStateGuard
    {
        explicit RestoringStateGuard (std::atomic<bool>& flag) : restoring (flag) { restoring.exchange (true); }
        ~RestoringStateGuard() { restoring.exchange (false); }

        std::atomic<bool>& restoring;
        JUCE_DECLARE_NON_COPYABLE (RestoringStateGuard)
    };

    juce::String getCustomTag() const;
    juce::String getExportFolder() const;
    void setExportFolder (const juce::String& folder);

    /** The user settings as a whole, copied under the lock that the state calls take. */
    UserSettings getSettingsCopy() const;

    /** The window's edits of the user settings, under the same lock: a host thread may be saving the state,
        which holds the export settings. An index outside its list is stored as given (the export writer
        reads such an index as its list's default). */
    void setExportFormat (int index);
    void setExportBitDepth (int index);
    void setExportRate (int index);
    void setAccentColour (juce::uint32 argb);

    //============================================================================== members
    juce::AudioProcessorValueTreeState parameters;
    SlotState slotStates[4];
    juce::MidiKeyboardState keyboardState;
    SlotEngine slotEngines[4];
    Randomizer randomizer;
    std::atomic<int> pendingDiceRolls { 0 };
    std::atomic<int> slotsVersion { 0 };
    SlotScanStatus scanStatus[4];
    UserSettings settings;
    juce::String customTag;
    int tonalRetryCounts[4] {};
    juce::Random bandShuffleRandom;
    juce::AudioFormatManager formatManager;
    juce::ThreadPool loaderPool { 1 };

    // Per slot: the loads asked for (a folder given, a sample picked or restored), counted up and never
    // down, and the loader steps still under way, a folder scan and the sample load that follows it
    // included. The window's scheduled playback waits only for the slots whose count its action moved.
    std::atomic<juce::uint32> slotLoadsStarted[4] {};
    std::atomic<int> slotLoadStepsUnderWay[4] {};
    SampleCache sampleCache;
    std::atomic<double> currentSampleRate { 44100.0 };

    // The rate the host last prepared the plug-in with, 0 before it has; JUCE's own copy is a plain double
    // that a host thread writes, so the window reads this one.
    std::atomic<double> hostSampleRate { 0.0 };

    // Whether the host's transport was playing at the last block (its play head; false without one, as in
    // the standalone app, and once the host releases the plug-in). The window plays nothing by itself then.
    std::atomic<bool> hostPlaying { false };

    // Guards the texts that the host's state thread and the message thread share: the slots' folder
    // and file, customTag and settings.exportFolder. Never taken on the audio thread.
    juce::CriticalSection stateTextLock;

    // Pools live on the message thread; a state restore on another thread takes this lock while it
    // installs its scans, and the message thread's pool work takes it too. Never taken on the audio thread.
    juce::CriticalSection poolLock;

private:
    void renderSlotsRange (int start, int count) noexcept;

    using WeakRef = juce::WeakReference<TonquilProcessor>;

    // Loader-thread bodies. They reach the processor through `this` (the destructor waits for them) and
    // post to the message thread through the weak reference taken when the job was queued.
    void scanSlotFolderJob (WeakRef weak, int slot, const juce::String& folder, const juce::String& file, bool pickRandom);
    void loadSlotSampleJob (WeakRef weak, SlotEngine& engine, int slot, const juce::String& file, double sampleRate, bool pickedRandomly);
    /** Queues the loader job that decodes a slot's sample, as one step of a load already counted. */
    void queueSampleLoadJob (int slot, const juce::String& file, bool pickedRandomly);
    void loadStepDone (int slot) noexcept;
    void onSlotScanFinished (int slot, const juce::String& folder, const juce::String& file, bool pickRandom,
                             juce::StringArray&& files, juce::Array<double>&& durations);
    void retryTonalPick (int slot);
    void noteSlotLoadResult (int slot, const juce::String& file, bool decoded);
    void onGlobalTagChanged (bool isGlobalTag, bool restoring);

    // The file of each slot's last load when it failed to decode; under stateTextLock (the loader writes it).
    juce::String unreadableFiles[4];

    std::atomic<float>* rootNoteParam = nullptr;
    std::atomic<float>* masterPitchParam = nullptr;
    std::atomic<float>* xoverLowParam = nullptr;
    std::atomic<float>* xoverHighParam = nullptr;
    std::atomic<float>* xoverSlopeParam = nullptr;
    std::atomic<float>* soloParams[4] {};
    std::atomic<float>* muteParams[4] {};
    std::unique_ptr<BandFilterBank> bandFilters;
    juce::AudioBuffer<float> slotBuffers[4];
    TransientShaper transientShaper;
    MasterLimiter masterLimiter;
    std::atomic<float>* masterDecayParam = nullptr;
    std::atomic<float>* transAttackParam = nullptr;

    // What processBlock derives once per block for renderSlotsRange; audio thread only.
    struct BlockRenderValues
    {
        double masterPitch = 0.0;
        bool audible[4] {};
        bool tonal = false;
    };

    BlockRenderValues blockValues;

public:
    juce::AudioBuffer<float> captureBuffer;
    std::atomic<int> captureWritePos { 0 };
    std::atomic<bool> capturing { false };
    std::atomic<int> displayLength { 0 };
    std::atomic<int> displayPosition { 0 };
    juce::CriticalSection previewLock;
    juce::AudioBuffer<float> previewBuffer;
    std::atomic<bool> previewPlaying { false };
    std::atomic<int> previewPosition { 0 };
    std::atomic<float> previewGain { 1.0f };

private:
    float smoothedGain = 1.0f;

public:
    std::atomic<bool> restoringState { false };

private:
    JUCE_DECLARE_NON_COPYABLE (TonquilProcessor)
    JUCE_DECLARE_WEAK_REFERENCEABLE (TonquilProcessor) // masterReference: the last member
};

} // namespace qm::tonquil
