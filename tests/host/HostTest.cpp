// Loads the built Tonquil.vst3 bundle through JUCE's VST3 hosting, as a DAW does, and checks what a
// DAW sees of it. This binary links JUCE only, never the plug-in's own code.

#include "gui/RealPointer.h"
#include "support/GestureEdits.h"
#include "support/XErrorHandler.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadTonquil (juce::PluginDescription* descriptionOut = nullptr)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TONQUIL_VST3_BUNDLE);

    if (found.isEmpty())
        return nullptr;

    if (descriptionOut != nullptr)
        *descriptionOut = *found[0];

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::StringArray expectedParameterNames()
{
    juce::StringArray names;

    for (int slot = 1; slot <= 4; ++slot)
    {
        const juce::String prefix = "Slot " + juce::String (slot);
        juce::StringArray suffixes { " Vol", " Tune", " Delay" };

        if (slot == 4)
            suffixes.addArray ({ " BP Freq", " BP Width" });

        suffixes.addArray ({ " Attack", " Decay", " Sat", " Bend Up", " Bend Dn", " Bend Time", " Bits", " Mute", " Solo", " Lock" });

        for (auto& suffix : suffixes)
            names.add (prefix + suffix);
    }

    names.addArray ({ "Global Tag", "Randomize Intensity", "Root Note", "Voices", "Bitcrush Enable", "Master Decay",
                      "Master Sustain", "Master Pitch", "Transient Attack", "Transient Sustain", "Crossover Low",
                      "Crossover High", "Crossover Slope", "rnd_lock_samples", "rnd_lock_knobs", "rnd_lock_bands",
                      "rnd_lock_tuning", "rnd_lock_master" });
    return names;
}
} // namespace

TEST (VST3Host, FindsThePluginWithItsIdentity)
{
    juce::PluginDescription description;
    auto instance = loadTonquil (&description);
    ASSERT_NE (instance, nullptr) << "no plug-in found in " << TONQUIL_VST3_BUNDLE;

    EXPECT_EQ (description.name, "Tonquil");
    EXPECT_EQ (description.manufacturerName, "Quillmoor");
    EXPECT_EQ (description.version, "1.0.1");
    EXPECT_EQ (description.category, "Instrument|Sampler");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (instance->getName(), "Tonquil");
}

TEST (VST3Host, ExposesSeventyTwoParametersAndBypass)
{
    auto instance = loadTonquil();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    const auto names = expectedParameterNames();
    ASSERT_EQ (names.size(), 72);
    ASSERT_EQ (parameters.size(), 73);

    for (int i = 0; i < 72; ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[i]) << "parameter " << i;

    EXPECT_EQ (instance->getBypassParameter(), parameters[72]);
}

TEST (VST3Host, BusesMidiTailAndPrograms)
{
    auto instance = loadTonquil();
    ASSERT_NE (instance, nullptr);

    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 4.0);
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (instance->hasEditor());
}

TEST (VST3Host, StateRestoresIntoASecondInstance)
{
    auto first = loadTonquil();
    auto second = loadTonquil();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto& parameters = first->getParameters();
    ASSERT_GE (parameters.size(), 72);

    // Non-default values on a handful of parameters of each kind (float, bool, choice, int), on their steps.
    const std::vector<std::pair<int, float>> changes { { 0, 0.25f }, { 12, 1.0f }, { 44, 0.8f }, { 54, 0.5f }, { 56, 64.0f / 127.0f }, { 63, 0.3f }, { 71, 1.0f } };

    for (auto [index, value] : changes)
        parameters[index]->setValueNotifyingHost (value);

    // A new category posts its follow-up work (default crossovers, new samples) to the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 9u);

    second->setStateInformation (state.getData(), (int) state.getSize());

    for (auto [index, value] : changes)
        EXPECT_NEAR (second->getParameters()[index]->getValue(), parameters[index]->getValue(), 1e-4f)
            << parameters[index]->getName (100);
}

TEST (VST3Host, RendersFiniteAudioWithANoteOn)
{
    auto instance = loadTonquil();
    ASSERT_NE (instance, nullptr);

    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 17);

    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
        midi.clear();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << block << " channel " << c << " sample " << i;
    }

    instance->releaseResources();
}

// Runs the message loop until the window has the size the host and the plug-in agreed on, or a second has passed.
static void settleAtSize (juce::Component& window, int width, int height)
{
    for (int i = 0; i < 50 && (window.getWidth() != width || window.getHeight() != height); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

TEST (VST3Host, OpensItsOwnResizableWindow)
{
    qm::tonquil::test::installTolerantXErrorHandler(); // a DAW brings its own X error handler
    auto instance = loadTonquil();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);

    editor->addToDesktop (0);
    editor->setVisible (true);
    settleAtSize (*editor, 1092, 808);

    EXPECT_EQ (editor->getWidth(), 1092);
    EXPECT_EQ (editor->getHeight(), 808);

    // The plug-in keeps its proportion and limits when the host asks for another size.
    editor->setSize (3000, 3000);
    settleAtSize (*editor, 2400, 1776);
    EXPECT_EQ (editor->getWidth(), 2400);
    EXPECT_EQ (editor->getHeight(), 1776);

    // JUCE 7's host side of the embedded window answers each ConfigureNotify with a callAsync that holds a
    // raw pointer to itself. A DAW takes the window off the screen and lets its loop run before it deletes
    // it, so every such message has arrived before the window goes; deleting it at once would crash the
    // host's own code, not the plug-in's.
    editor->removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

namespace
{
/** What the host hears of each parameter: 'b' for a begun gesture, 'p' for a performed edit, 'e' for an
    ended gesture, in order. */
struct EditRecorder : public juce::AudioProcessorParameter::Listener
{
    explicit EditRecorder (juce::AudioPluginInstance& pluginInstance) : instance (pluginInstance)
    {
        for (auto* parameter : instance.getParameters())
            parameter->addListener (this);
    }

    ~EditRecorder() override
    {
        for (auto* parameter : instance.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { add (index, 'p'); }
    void parameterGestureChanged (int index, bool starting) override { add (index, starting ? 'b' : 'e'); }

    void add (int index, char edit)
    {
        const std::scoped_lock lock (mutex);
        edits[index] += edit;
    }

    std::map<int, std::string> take()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (edits, {});
    }

    juce::AudioPluginInstance& instance;
    std::mutex mutex;
    std::map<int, std::string> edits;
};

void runHostLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

// A DAW in touch or latch mode records what the window changes only between beginEdit and endEdit: a drag of
// a knob's value box, a double click that resets it, and RND ALL, each clicked by the X server's own
// pointer into the plug-in's window.
TEST (VST3Host, WindowEditsReachTheHostInsideGestures)
{
    qm::tonquil::test::installTolerantXErrorHandler();
    qm::tonquil::test::RealPointer pointer;

    if (! pointer.isAvailable())
        GTEST_SKIP() << "no XTest on this display";

    auto instance = loadTonquil();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    runHostLoop (400);
    ASSERT_EQ (editor->getWidth(), 1092);

    EditRecorder recorder (*instance);

    // The window scales its 1400 x 1036 layout by 808 / 1036. The first slot's VOL value box lies at
    // (299, 314) of the layout, the ALL button at (1056, 80).
    const auto scale = 808.0f / 1036.0f;
    const auto origin = editor->getScreenPosition();
    const auto toScreen = [&] (float x, float y) { return origin + juce::Point<float> (x * scale, y * scale).roundToInt(); };
    const auto valueBox = toScreen (299.0f, 314.0f);
    const auto allButton = toScreen (1056.0f, 80.0f);

    auto& volume = *instance->getParameters()[0];
    ASSERT_EQ (volume.getName (100), "Slot 1 Vol");
    const auto defaultVolume = volume.getValue();

    const auto moveTo = [&] (juce::Point<int> p)
    {
        pointer.moveTo (p.x, p.y);
        runHostLoop (40);
    };

    const auto click = [&]
    {
        pointer.pressLeft();
        runHostLoop (20);
        pointer.releaseLeft();
        runHostLoop (20);
    };

    const auto checkGestures = [] (const std::map<int, std::string>& edits)
    {
        for (const auto& [index, sequence] : edits)
            EXPECT_TRUE (qm::tonquil::test::editsInsideGestures (sequence)) << "parameter " << index << ": " << sequence;
    };

    // A drag upwards in the value box: begin on the press, the moves, end on the release.
    moveTo (valueBox);
    recorder.take();
    pointer.pressLeft();
    runHostLoop (40);

    for (int dy = 4; dy <= 40; dy += 4)
        moveTo (valueBox - juce::Point<int> (0, dy));

    pointer.releaseLeft();
    runHostLoop (200);
    auto edits = recorder.take();
    EXPECT_NE (volume.getValue(), defaultVolume);
    ASSERT_EQ (edits.count (0), 1u);
    EXPECT_EQ (edits[0].front(), 'b');
    EXPECT_EQ (edits[0].back(), 'e');
    EXPECT_NE (edits[0].find ('p'), std::string::npos);
    checkGestures (edits);

    // A double click resets it, inside a gesture of its own.
    moveTo (valueBox);
    recorder.take();
    click();
    click();
    runHostLoop (200);
    edits = recorder.take();
    EXPECT_FLOAT_EQ (volume.getValue(), defaultVolume);
    ASSERT_EQ (edits.count (0), 1u);
    EXPECT_NE (edits[0].find ("bpe"), std::string::npos) << edits[0];
    checkGestures (edits);

    // RND ALL: each parameter it moves, in a gesture.
    moveTo (allButton);
    recorder.take();
    click();
    runHostLoop (300);
    edits = recorder.take();
    EXPECT_GT (edits.size(), 10u);
    checkGestures (edits);

    pointer.moveTo (4000, 4000);
    editor.reset();
    runHostLoop (50);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
