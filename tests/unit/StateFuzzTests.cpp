/*
 * Checks that restoring mutated plugin state never leaves the processor in a broken playing state.
 * A valid state blob is captured once from a configured source processor. Mutator then derives
 * thousands of damaged variants from its bytes, its text and its parsed XML. Each variant is
 * restored into one long-lived processor, which then plays a note-on block. After every block the
 * test checks that the output is finite, the restore flag is clear and the slot bands stay in
 * range. At the end the untouched blob must still restore cleanly.
 */
#include "processor/TonquilProcessor.h"
#include "support/TestAudio.h"
#include "support/TestBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace qm::tonquil;
using qm::tonquil::test::blobFromText;

namespace
{
class StateFuzz : public ::testing::Test
{
protected:
    // Points the settings base folder at a temporary folder for the test, and TearDown resets it
    // to empty so later tests are unaffected.
    void SetUp() override { setSettingsBaseFolderForTesting (settingsBase.folder); }
    void TearDown() override { setSettingsBaseFolderForTesting ({}); }

    // Separate temporary folders keep settings files apart from the sample files that the mutated
    // paths point into.
    test::TempFolder settingsBase;
    test::TempFolder samples;
};

// Serialises the XML with the same binary wrapper that getStateInformation produces, so mutations
// made at XML level still get through the header check.
juce::MemoryBlock blobFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// Visits the tree depth first with the parent before its children, so out[0] is always the root
// and every element can be picked.
void collectElements (juce::XmlElement& element, std::vector<juce::XmlElement*>& out)
{
    out.push_back (&element);

    for (auto* child : element.getChildIterator())
        collectElements (*child, out);
}

// Returns false at the first NaN or infinite sample in any channel.
bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

/** Mutations of a valid state. Every path it writes lies inside the given sample folder, is missing or is
    relative, so that no restore walks a large part of the disk. */
struct Mutator
{
    // Because every mutation draws from this one generator, a fixed seed replays the same 3000
    // blobs.
    juce::Random random;
    juce::File samples;
    juce::MemoryBlock base;
    juce::String baseText;
    std::unique_ptr<juce::XmlElement> baseXml;

    juce::String path()
    {
        // These relative forms either resolve back into kit through ".." or name entries that do
        // not exist.
        static const char* const choices[] = { "kit", "kit/alpha.wav", "kit/../kit", "kit/sub/../../kit/bravo.wav",
                                               "kit/../kit/alpha.wav", "missing", "missing/alpha.wav", "kit/missing.wav" };

        // Cases 0 to 2 give an upward relative path, a home-relative path or an empty one, and
        // cases 3 and 4 both give an absolute path under the sample folder.
        switch (random.nextInt (5))
        {
            case 0: return "../../..";
            case 1: return "~/" + juce::String (choices[random.nextInt (juce::numElementsInArray (choices))]);
            case 2: return {};
            default: return samples.getFullPathName() + "/" + choices[random.nextInt (juce::numElementsInArray (choices))];
        }
    }

    juce::String value()
    {
        switch (random.nextInt (11))
        {
            case 0: return juce::String (random.nextInt64());
            case 1: return "nan";
            case 2: return random.nextBool() ? "inf" : "-inf";
            case 3: return juce::String ((random.nextDouble() - 0.5) * 1.0e40);
            case 4: return {};
            case 5: return "99999999999999999999999";
            case 6: return path();
            // Gives between 0 and 4999 repetitions of "x".
            case 7: return juce::String::repeatedString ("x", random.nextInt (5000));
            case 8: return juce::String (random.nextInt (9) - 3);
            case 9: return "0x7f";
            default:
            {
                juce::String text;

                // Builds up to 19 random code points, each at least 1, so no terminator is ever
                // written.
                for (int i = random.nextInt (20); --i >= 0;)
                    text += juce::String::charToString ((juce::juce_wchar) (1 + random.nextInt (0x10fffe)));

                return text;
            }
        }
    }

    juce::XmlElement& randomElement (juce::XmlElement& root)
    {
        std::vector<juce::XmlElement*> elements;
        collectElements (root, elements);
        // Every element, including the root, has an equal chance of being picked.
        return *elements[(size_t) random.nextInt ((int) elements.size())];
    }

    juce::MemoryBlock next()
    {
        switch (random.nextInt (9))
        {
            case 0: // flipped bytes, the header included
            {
                auto blob = base;
                auto* bytes = static_cast<juce::uint8*> (blob.getData());

                // Overwrites 1 to 8 bytes at any offset, so the magic number and the length field
                // can be hit too.
                for (int i = 1 + random.nextInt (8); --i >= 0;)
                    bytes[random.nextInt ((int) blob.getSize())] = (juce::uint8) random.nextInt (256);

                return blob;
            }

            case 1: // cut off anywhere
                // The length is drawn from 0 to the full size inclusive, so both the empty blob
                // and the intact blob can come out.
                return juce::MemoryBlock (base.getData(), (size_t) random.nextInt ((int) base.getSize() + 1));

            case 2: // any text length
            {
                auto blob = base;
                // The random 32-bit length is written little-endian into bytes 4 to 7, for example
                // 0x01020304 becomes 04 03 02 01, while the text stays the same.
                const auto length = (juce::uint32) random.nextInt();

                for (int i = 0; i < 4; ++i)
                    static_cast<juce::uint8*> (blob.getData())[4 + i] = (juce::uint8) (length >> (8 * i));

                return blob;
            }

            case 3: // random values in known and unknown attributes
            {
                static const char* const names[] = { "index", "band", "folder", "file", "customTag", "value", "id",
                                                     "format", "bitDepth", "rate", "other" };
                juce::XmlElement xml (*baseXml);

                for (int i = 1 + random.nextInt (6); --i >= 0;)
                    randomElement (xml).setAttribute (names[random.nextInt (juce::numElementsInArray (names))], value());

                return blobFromXml (xml);
            }

            case 4: // very long texts (relative, so never a folder to walk)
            {
                juce::XmlElement xml (*baseXml);
                const auto length = 1000 + random.nextInt (200000);
                randomElement (xml).setAttribute (random.nextBool() ? "customTag" : "folder",
                                                  juce::String::repeatedString (random.nextBool() ? "a" : "&<\"'>", length));
                return blobFromXml (xml);
            }

            case 5: // deep nesting, closed or not
            {
                // With r = random.nextDouble(), depth is 10^(5r), ranging from 1 to just under
                // 100000 levels; for example r = 0.6 gives 1000.
                const auto depth = (int) std::pow (10.0, random.nextDouble() * 5.0);
                const auto closed = random.nextBool();
                const auto nesting = juce::String::repeatedString ("<Slots>", depth)
                                     + (closed ? juce::String::repeatedString ("</Slots>", depth) : juce::String());
                // The extra nesting goes in front of the first existing Slots tag, so the rest of
                // the document stays intact behind it.
                const auto at = baseText.indexOf ("<Slots>");
                return blobFromText (baseText.substring (0, at) + nesting + baseText.substring (at));
            }

            case 6: // slots pointing at odd paths
            {
                juce::XmlElement xml (*baseXml);

                if (auto* slots = xml.getChildByName ("Slots"))
                    for (auto* slot : slots->getChildIterator())
                        slot->setAttribute (random.nextBool() ? "folder" : "file", path());

                return blobFromXml (xml);
            }

            case 7: // children removed, duplicated or renamed
            {
                static const char* const tags[] = { "Slot", "Slots", "TONQUIL", "PARAM", "ExportSettings", "TonquilState", "X" };
                juce::XmlElement xml (*baseXml);

                for (int i = 1 + random.nextInt (4); --i >= 0;)
                {
                    auto& element = randomElement (xml);

                    // An element with no children is skipped, so a round can leave the tree
                    // unchanged.
                    if (element.getNumChildElements() == 0)
                        continue;

                    auto* child = element.getChildElement (random.nextInt (element.getNumChildElements()));

                    switch (random.nextInt (3))
                    {
                        case 0: element.removeChildElement (child, true); break;
                        // The copy is appended as the last child, which gives the parent a
                        // duplicate sibling.
                        case 1: element.addChildElement (new juce::XmlElement (*child)); break;
                        default: child->setTagName (tags[random.nextInt (juce::numElementsInArray (tags))]); break;
                    }
                }

                return blobFromXml (xml);
            }

            default: // random bytes behind a valid header
            {
                // Gives 8 to 207 bytes of noise, of which the first four are then replaced by the
                // expected header.
                juce::MemoryBlock blob (8 + (size_t) random.nextInt (200));
                random.fillBitsRandomly (blob.getData(), blob.getSize());
                const juce::uint8 header[] = { 0x56, 0x43, 0x32, 0x21 };
                blob.copyFrom (header, 0, 4);
                return blob;
            }
        }
    }
};
} // namespace

TEST_F (StateFuzz, MutatedBlobsNeverBreakThePlayingProcessor)
{
    for (const auto* name : { "kit/alpha.wav", "kit/bravo.wav" })
        test::writeToneFile (samples.getChild (name), 220.0, 0.05);

    TonquilProcessor processor;
    // The processor is prepared once, and every restore lands on the same running instance.
    processor.prepareToPlay (44100.0, 256);

    // The initialiser follows the field order random, samples, base, baseText, baseXml, and the
    // fixed seed makes a failing iteration reproducible.
    Mutator mutator { juce::Random (0x70a9u), samples.folder, {}, {}, {} };
    {
        TonquilProcessor source;
        source.setParameterReal ("global_tag", 8.0f);

        // Even slots get alpha.wav and odd slots get bravo.wav, all inside kit.
        for (int i = 0; i < 4; ++i)
            source.setSlotStateFolderAndFile (i, samples.getChild ("kit").getFullPathName(),
                                              samples.getChild (i % 2 == 0 ? "kit/alpha.wav" : "kit/bravo.wav").getFullPathName());

        source.getStateInformation (mutator.base);
    }

    // Reads the text between the 8-byte header (magic and length) and the trailing terminator
    // byte.
    mutator.baseText = juce::String::fromUTF8 (static_cast<const char*> (mutator.base.getData()) + 8, (int) mutator.base.getSize() - 9);
    mutator.baseXml = juce::parseXML (mutator.baseText);
    // Mutations 3, 4, 6 and 7 copy baseXml, so the test stops here if the base text did not parse.
    ASSERT_NE (mutator.baseXml, nullptr);

    juce::AudioBuffer<float> buffer (2, 256);
    constexpr int iterations = 3000;

    for (int n = 0; n < iterations; ++n)
    {
        const auto blob = mutator.next();
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        // After setStateInformation returns, the restoring flag must be clear again, whatever the
        // blob held.
        ASSERT_FALSE (processor.restoringState.load()) << "iteration " << n;

        juce::MidiBuffer midi;
        // A note-on at sample 0 makes each block try to play the restored slots.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (isFinite (buffer)) << "iteration " << n;

        // Every band must stay within 0 to 3, however the band attributes were mutated.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (juce::isPositiveAndBelow (processor.slotStates[i].band.load(), 4)) << "iteration " << n;

        // Slot 3 must report band 3 after every restore.
        ASSERT_EQ (processor.slotStates[3].band.load(), 3) << "iteration " << n;

        // Every 100 iterations the message loop runs for 1 ms so that messages queued by restores
        // get handled.
        if (n % 100 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Still the same processor afterwards: the original state reads back whole.
    processor.setStateInformation (mutator.base.getData(), (int) mutator.base.getSize());
    // Slot 1 must read back the kit folder, and the category must read back as the 8 that the
    // source set as global_tag.
    EXPECT_EQ (processor.getSlotFolder (1), samples.getChild ("kit").getFullPathName());
    EXPECT_EQ (processor.getCategory(), 8);
}
