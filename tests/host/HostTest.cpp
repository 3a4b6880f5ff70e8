// Loads the built Tonquil.vst3 bundle through JUCE's VST3 hosting, as a DAW does, and checks what a
// DAW sees of it. This binary links JUCE only, never the plug-in's own code.

#include "support/XErrorHandler.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>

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

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
