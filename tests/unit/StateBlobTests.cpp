/*
 * Checks how the processor saves and restores its state blob. getStateInformation wraps an XML
 * document in a binary header, and setStateInformation or applyStateInformation read it back into
 * parameters, slots, custom tag and export settings. The fixture points the settings file at a
 * temporary folder before any processor is built, and creates sample folders of short tones; small
 * helpers read, write and patch blobs. The tests cover: the exact layout and round trip; malformed
 * blobs that must change nothing; unusual blobs that must still be read; how parameters, slots and
 * export settings are limited; and a restore racing message-thread pool work.
 */
#include "processor/TonquilProcessor.h"
#include "support/TestAudio.h"
#include "support/TestBlobs.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace qm::tonquil;
using qm::tonquil::test::blobFromText;

namespace
{
// Every processor here reads and writes its settings file under a temporary folder, never the user's.
class StateBlob : public ::testing::Test
{
protected:
    // SetUp runs before each test body constructs its processors, so every settings read and write
    // lands in settingsBase; TearDown clears the override.
    void SetUp() override { setSettingsBaseFolderForTesting (settingsBase.folder); }
    void TearDown() override { setSettingsBaseFolderForTesting ({}); }

    /** A folder with a few short tones whose names suit every category's whole-folder rule. */
    juce::String makeSampleFolder (const juce::String& name, const juce::StringArray& fileNames = { "alpha.wav", "bravo.wav" })
    {
        // Each name becomes a 0.1 s, 330 Hz tone under samples/name, and the returned full path is
        // what tests store as a slot folder.
        for (const auto& fileName : fileNames)
            test::writeToneFile (samples.getChild (name + "/" + fileName), 330.0, 0.1);

        return samples.getChild (name).getFullPathName();
    }

    // Resolves through the override set in SetUp, so it names the file inside settingsBase.
    juce::File settingsFile() const { return getSettingsFile(); }

    test::TempFolder settingsBase;
    test::TempFolder samples;
};

// The same fixture under another suite name, so the threaded test can be selected or filtered by
// suite.
class StateBlobThreads : public StateBlob {};

juce::MemoryBlock stateOf (TonquilProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (TonquilProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

juce::String textOf (const juce::MemoryBlock& blob)
{
    // Skips the 8-byte header (4 magic bytes and 4 length bytes) and drops the final zero, hence
    // size minus 9: a 40-byte blob gives 31 characters of text.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

// Overwrites bytes 4 to 7 with the length, least significant byte first; 0x80000000 becomes 00 00
// 00 80. The blob must already hold at least 8 bytes.
void setLengthField (juce::MemoryBlock& blob, juce::uint32 length)
{
    auto* bytes = static_cast<juce::uint8*> (blob.getData());

    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (length >> (8 * i));
}

juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    return names;
}

void setCustomTag (TonquilProcessor& processor, const juce::String& tag)
{
    // The tag is written straight into the field under stateTextLock rather than through a setter.
    const juce::ScopedLock sl (processor.stateTextLock);
    processor.customTag = tag;
}

UserSettings settingsFromFile()
{
    UserSettings fromFile;
    // Starts these three at -1, so a field that loadSettings leaves unfilled cannot pass for an
    // expected 0, 1 or 2.
    fromFile.format = fromFile.bitDepth = fromFile.rate = -1;
    loadSettings (fromFile);
    return fromFile;
}

// Used as a polling predicate because loading is queued, not done by the restore. It is true only
// when every one of the four engines has a current sample whose path matches.
bool slotsHaveLoaded (TonquilProcessor& processor, const std::array<juce::String, 4>& files)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto sample = processor.slotEngines[i].getCurrentSample();

        if (sample == nullptr || sample->filePath != files[(size_t) i])
            return false;
    }

    return true;
}

/** A full state in the given folders: Custom category, the second file of each folder, bands 2, 0, 1. */
struct SourceState
{
    std::array<juce::String, 4> folders, files;
    // Slot 3 uses band 3 because restore forces that slot back to band 3, as the slot test shows.
    std::array<int, 4> bands { 2, 0, 1, 3 };
};

void fillProcessor (TonquilProcessor& processor, const SourceState& source)
{
    processor.setParameterReal ("global_tag", 8.0f);

    for (int i = 0; i < 4; ++i)
    {
        // Folder and file are set together per slot, and the band goes straight into the slot's
        // atomic.
        processor.setSlotStateFolderAndFile (i, source.folders[(size_t) i], source.files[(size_t) i]);
        processor.slotStates[i].band.store (source.bands[(size_t) i]);
    }
}
} // namespace

//==============================================================================
TEST_F (StateBlob, RoundTripKeepsEveryFieldInTheDocumentedLayout)
{
    SourceState slots;

    for (int i = 0; i < 4; ++i)
    {
        slots.folders[(size_t) i] = makeSampleFolder ("slot" + juce::String (i));
        slots.files[(size_t) i] = slots.folders[(size_t) i] + "/bravo.wav";
    }

    TonquilProcessor source;

    // Moves every ranged parameter off its default: a normalised default below 0.5 gives 0.8,
    // otherwise 0.2. This is what lets the check below see that every value was restored rather
    // than defaulted.
    for (auto* parameter : source.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue() < 0.5f ? 0.8f : 0.2f);

    fillProcessor (source, slots);
    // The tag mixes XML-special characters (<, >, &, quotes) with non-ASCII UTF-8 bytes, so
    // escaping and encoding must survive the round trip.
    setCustomTag (source, juce::String (juce::CharPointer_UTF8 ("Kit <one> & \"two\" \xc3\xa9")));
    source.setExportFolder ("/exports/drum hits");
    // These are assigned directly and never saved, so the settings file can only appear later
    // because of the restore.
    source.settings.format = 2;
    source.settings.bitDepth = 1;
    source.settings.rate = 2;

    const auto blob = stateOf (source);

    // The byte layout of copyXmlToBinary: magic, text length, single-line text, a final zero.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    // The four fixed magic bytes that open every blob, checked one at a time.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts only the text: a 100-byte text gives a 109-byte blob (8 header bytes
    // plus the final zero).
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = textOf (blob);
    // The XML declaration and the root are joined by a space on one line, as the single-line text
    // form writes them.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonquilState customTag=\"")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The root carries only customTag; everything else is in its three children, in this fixed
    // order: parameters, Slots, ExportSettings.
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ("customTag"));
    ASSERT_EQ (xml->getNumChildElements(), 3);

    const auto* parameterState = xml->getChildElement (0);
    EXPECT_EQ (parameterState->getTagName(), "TONQUIL");
    // One PARAM child per parameter, 72 in all.
    EXPECT_EQ (parameterState->getNumChildElements(), 72);

    for (const auto* parameter : parameterState->getChildIterator())
    {
        EXPECT_EQ (parameter->getTagName(), "PARAM");
        EXPECT_EQ (attributeNames (*parameter), juce::StringArray ("id", "value"));
    }

    const auto* slotsElement = xml->getChildElement (1);
    EXPECT_EQ (slotsElement->getTagName(), "Slots");
    ASSERT_EQ (slotsElement->getNumChildElements(), 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto* slot = slotsElement->getChildElement (i);
        EXPECT_EQ (slot->getTagName(), "Slot");
        // The attributes must appear in exactly this order, not merely be present.
        EXPECT_EQ (attributeNames (*slot), juce::StringArray ("index", "folder", "file", "band"));
        EXPECT_EQ (slot->getStringAttribute ("index"), juce::String (i));
        EXPECT_EQ (slot->getStringAttribute ("folder"), slots.folders[(size_t) i]);
        EXPECT_EQ (slot->getStringAttribute ("file"), slots.files[(size_t) i]);
        EXPECT_EQ (slot->getStringAttribute ("band"), juce::String (slots.bands[(size_t) i]));
    }

    const auto* exportElement = xml->getChildElement (2);
    EXPECT_EQ (exportElement->getTagName(), "ExportSettings");
    EXPECT_EQ (attributeNames (*exportElement), juce::StringArray ("folder", "format", "bitDepth", "rate"));
    EXPECT_EQ (exportElement->getStringAttribute ("format"), "2");

    // Read back into a fresh processor.
    TonquilProcessor destination;
    // The source never saved its settings, so a settings file seen after this restore proves the
    // restore wrote it.
    ASSERT_FALSE (settingsFile().existsAsFile());
    restore (destination, blob);

    for (auto* parameter : source.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto& id = ranged->paramID;
        // Compared in real units; the next check converts back to 0..1 to compare against the
        // normalised default.
        const auto restoredValue = destination.parameters.getRawParameterValue (id)->load();
        EXPECT_EQ (restoredValue, source.parameters.getRawParameterValue (id)->load()) << id;
        EXPECT_NE (ranged->convertTo0to1 (restoredValue), ranged->getDefaultValue()) << id;
    }

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (destination.getSlotFolder (i), slots.folders[(size_t) i]);
        EXPECT_EQ (destination.getSlotFile (i), slots.files[(size_t) i]);
        EXPECT_EQ (destination.slotStates[i].band.load(), slots.bands[(size_t) i]);
        // The pool's folder is already set when restore returns, even though the files themselves
        // load later.
        EXPECT_EQ (destination.slotEngines[i].pool.folder, slots.folders[(size_t) i]);
    }

    EXPECT_EQ (destination.getCustomTag(), source.getCustomTag());
    EXPECT_EQ (destination.getExportFolder(), "/exports/drum hits");
    EXPECT_EQ (destination.settings.format, 2);
    EXPECT_EQ (destination.settings.bitDepth, 1);
    EXPECT_EQ (destination.settings.rate, 2);
    // The restoring flag must be cleared again once restore returns.
    EXPECT_FALSE (destination.restoringState.load());

    // Restoring export settings also saves them to the settings file.
    const auto saved = settingsFromFile();
    EXPECT_EQ (saved.exportFolder, "/exports/drum hits");
    EXPECT_EQ (saved.format, 2);
    EXPECT_EQ (saved.bitDepth, 1);
    EXPECT_EQ (saved.rate, 2);

    // The four files were queued for loading.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return slotsHaveLoaded (destination, slots.files); }));

    // And the restored processor writes the same state again.
    EXPECT_EQ (textOf (stateOf (destination)), text);
}

//==============================================================================
TEST_F (StateBlob, RefusedBlobsChangeNothing)
{
    SourceState slots;

    for (int i = 0; i < 4; ++i)
    {
        slots.folders[(size_t) i] = makeSampleFolder ("slot" + juce::String (i));
        slots.files[(size_t) i] = slots.folders[(size_t) i] + "/alpha.wav";
    }

    // The processor is first brought to a known, fully loaded state through a source that is
    // destroyed before the cases run.
    TonquilProcessor processor;
    {
        TonquilProcessor source;
        fillProcessor (source, slots);
        setCustomTag (source, "current");
        restore (processor, stateOf (source));
    }
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return slotsHaveLoaded (processor, slots.files); }));

    // A rescan would now find this file.
    test::writeToneFile (juce::File (slots.folders[0]).getChildFile ("charlie.wav"), 330.0, 0.1);

    // A valid state that differs in every part: accepting any of the variants below would show.
    juce::MemoryBlock other;
    {
        TonquilProcessor source;
        // global_tag 3 later shows as category 3 once this state is finally accepted.
        source.setParameterReal ("global_tag", 3.0f);
        source.setParameterReal ("root_note", 40.0f);

        for (int i = 0; i < 4; ++i)
        {
            // Every slot points at a folder that does not exist and has no file, so accepting this
            // state would empty the pools.
            source.setSlotStateFolderAndFile (i, samples.getChild ("missing").getFullPathName(), {});
            source.slotStates[i].band.store (0);
        }

        setCustomTag (source, "other");
        source.setExportFolder ("/elsewhere");
        source.settings.format = 1;
        other = stateOf (source);
    }

    const auto otherText = textOf (other);

    // Takes the blob by value, so each case patches its own copy and other stays intact.
    auto withByte = [] (juce::MemoryBlock blob, size_t index, juce::uint8 value)
    {
        static_cast<juce::uint8*> (blob.getData())[index] = value;
        return blob;
    };

    auto withLength = [] (juce::MemoryBlock blob, juce::uint32 length)
    {
        setLengthField (blob, length);
        return blob;
    };

    // Builds depth opening tags followed by depth closing tags inside the root.
    auto nested = [] (int depth)
    {
        return "<TonquilState customTag=\"deep\">" + juce::String::repeatedString ("<a>", depth)
               + juce::String::repeatedString ("</a>", depth) + "</TonquilState>";
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        // Lets a case pass a size that disagrees with the data, such as a null pointer with size
        // 100.
        int size = -1; // the blob's own size when negative
    };

    // The length cases patch other's header: 0x80000000 is negative and 0xffffffff is -1 when read
    // as a signed int. The cut-off case keeps the full length field but only half of the bytes.
    const Case cases[] = {
        { "no data", {}, 0 },
        { "no pointer but a size", {}, 100 },
        { "exactly eight bytes", juce::MemoryBlock (other.getData(), 8) },
        { "wrong magic", withByte (other, 0, 0x57) },
        { "text length 0", withLength (other, 0) },
        { "negative text length", withLength (other, 0x80000000u) },
        { "text length -1", withLength (other, 0xffffffffu) },
        { "text that is not XML", blobFromText ("Tonquil state, version 2") },
        { "a bare parameter tree as root", blobFromText (otherText.fromFirstOccurrenceOf ("<TONQUIL>", true, false)
                                                                 .upToFirstOccurrenceOf ("</TONQUIL>", true, false)) },
        { "another root", blobFromText (otherText.replace ("TonquilState", "TonquilPreset")) },
        { "XML cut off, length still whole", juce::MemoryBlock (other.getData(), other.getSize() / 2) },
        { "elements nested 100000 deep", blobFromText (nested (100000)) },
        { "a DOCTYPE with a self-referencing entity",
          blobFromText ("<!DOCTYPE TonquilState [<!ENTITY loop \"&loop;\">]><TonquilState customTag=\"&loop;\"/>") },
        { "a character reference cut off by the end", blobFromText ("<TonquilState customTag=\"&#x") },
        { "an unterminated attribute", blobFromText ("<TonquilState customTag=\"open") },
        { "more elements than the limit",
          blobFromText ("<TonquilState customTag=\"many\">" + juce::String::repeatedString ("<a/>", 20000) + "</TonquilState>") },
        { "an attribute thick with character references",
          blobFromText ("<TonquilState customTag=\"" + juce::String::repeatedString ("&amp;" + juce::String::repeatedString ("x", 100), 40000)
                        + "\"/>") },
    };

    // Records everything a refused blob might touch: the written state, the settings file text,
    // each pool's contents and slotsVersion.
    struct Snapshot
    {
        juce::String state, settings, pools;
        int version = 0;
    };

    auto snapshot = [&]
    {
        // Base64 turns the blob bytes into a string that can be compared directly.
        Snapshot s { stateOf (processor).toBase64Encoding(), settingsFile().loadFileAsString(), {}, processor.slotsVersion.load() };

        // Each pool becomes one line of folder, files, matches and current index. Because
        // charlie.wav now exists, any rescan would show up here.
        for (auto& engine : processor.slotEngines)
            s.pools << engine.pool.folder << "|" << engine.pool.files.joinIntoString (",") << "|"
                    << engine.pool.matches.joinIntoString (",") << "|" << engine.pool.currentIndex << "\n";

        return s;
    };

    for (const auto& c : cases)
    {
        const auto before = snapshot();
        // The checked way in says what it did, for the preset row to report.
        EXPECT_FALSE (processor.applyStateInformation (c.blob.getData(), c.size >= 0 ? c.size : (int) c.blob.getSize())) << c.name;
        // The snapshot after the call must match the one before in every field.
        const auto after = snapshot();

        EXPECT_EQ (after.state, before.state) << c.name;
        EXPECT_EQ (after.settings, before.settings) << c.name;
        EXPECT_EQ (after.pools, before.pools) << c.name;
        EXPECT_EQ (after.version, before.version) << c.name;
        // Even a refused blob must leave the restoring flag cleared.
        EXPECT_FALSE (processor.restoringState.load()) << c.name;
    }

    // The variants were refused for what they are: the state they came from is taken, by a host's way in.
    restore (processor, other);
    // The unpatched source blob is accepted, which shows the cases above failed because of their
    // patches, not because of other's content.
    EXPECT_EQ (processor.getCustomTag(), "other");
    EXPECT_EQ (processor.getCategory(), 3);
}

TEST_F (StateBlob, UnusualButReadableBlobsAreRead)
{
    // The base blob carries a declaration and a root with only customTag="read", which each case
    // must bring in.
    const auto base = blobFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonquilState customTag=\"read\"/>");

    auto withLength = [] (juce::MemoryBlock blob, juce::uint32 length)
    {
        setLengthField (blob, length);
        return blob;
    };

    // With the root as level one, depth 256 gives the root plus 255 nested x elements.
    auto nestedChild = [] (int depth)
    {
        // The root counts as the first level.
        return "<TonquilState customTag=\"read\">" + juce::String::repeatedString ("<x>", depth - 1)
               + juce::String::repeatedString ("</x>", depth - 1) + "</TonquilState>";
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };

    // A length of 0x7fffffff is far beyond the data, and size minus 8 also counts the final zero.
    // Both must still be read from the bytes actually present.
    const Case cases[] = {
        { "text length beyond the data", withLength (base, 0x7fffffffu) },
        { "text length that counts the final zero", withLength (base, (juce::uint32) base.getSize() - 8) },
        { "unknown children and attributes",
          blobFromText ("<TonquilState extra=\"1\" customTag=\"read\"><Unknown a='b'>text &amp; more<!-- note --></Unknown>"
                        "<![CDATA[ <not markup> ]]><?pi x?></TonquilState> trailing text") },
        { "single quotes and character references", blobFromText ("<TonquilState customTag='r&#101;&#x61;d'/>") },
        { "nesting at the limit", blobFromText (nestedChild (256)) },
    };

    for (const auto& c : cases)
    {
        TonquilProcessor processor;
        setCustomTag (processor, "before");
        // The checked entry point reports success for each of these cases.
        EXPECT_TRUE (processor.applyStateInformation (c.blob.getData(), (int) c.blob.getSize())) << c.name;
        EXPECT_EQ (processor.getCustomTag(), "read") << c.name;
    }

    // One level more is refused.
    TonquilProcessor processor;
    setCustomTag (processor, "before");
    // 257 levels is one past the accepted depth, so the tag set before must stay.
    restore (processor, blobFromText (nestedChild (257)));
    EXPECT_EQ (processor.getCustomTag(), "before");
}

//==============================================================================
TEST_F (StateBlob, ParameterValuesAreReadWithJuceConversionsButNeverAsNaN)
{
    // Each case starts from 3.0, so a value that was not replaced would show up as 3.
    struct Case
    {
        const char* id;
        const char* value;
        float expected;
    };

    // "root_note" is an int parameter 0..127 with default 60, "slot0_tune" a float -6..6 with default 0.
    const Case cases[] = {
        { "root_note", "100", 100.0f }, { "root_note", "1e999", 127.0f }, { "root_note", "-5", 0.0f },
        { "root_note", "abc", 0.0f },   { "root_note", "71.6", 72.0f },   { "root_note", "nan", 60.0f },
        { "root_note", "-NaN", 60.0f }, { "slot0_tune", "inf", 6.0f },    { "slot0_tune", "nan", 0.0f },
    };

    for (const auto& c : cases)
    {
        TonquilProcessor processor;
        // Moves the parameter off its default first, so the NaN cases prove the default is used
        // rather than the old value kept.
        processor.setParameterReal (c.id, 3.0f);
        restore (processor, blobFromText (juce::String (R"(<TonquilState><TONQUIL><PARAM id=")") + c.id + "\" value=\""
                                          + c.value + R"("/></TONQUIL></TonquilState>)"));
        EXPECT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.expected) << c.id << " " << c.value;
    }
}

//==============================================================================
TEST_F (StateBlob, SlotChildrenAreCheckedAndBandsLimited)
{
    // This folder is never created, so no slot ever finds files and getSlotFile stays empty in
    // every case.
    const juce::String missing = samples.getChild ("missing").getFullPathName();
    const std::array<juce::String, 4> initialFolders { missing + "/f0", missing + "/f1", missing + "/f2", missing + "/f3" };

    struct Case
    {
        const char* name;
        const char* slots; // "$" stands for the missing folder
        std::array<const char*, 4> folders; // null: the initial folder
        std::array<int, 4> bands;
    };

    // Out-of-range or missing indices skip the child. A missing band keeps the old band, and bands
    // are clamped to 0..3. The child's tag is not checked, so a later child wins. "2nd" reads as
    // index 2, while "high" reads as band 0.
    const Case cases[] = {
        { "index 4 and -2 are ignored",
          R"(<Slot index="4" folder="$/x" band="0"/><Slot index="-2" folder="$/y" band="0"/>)",
          { nullptr, nullptr, nullptr, nullptr }, { 2, 0, 1, 3 } },
        { "a child without index is ignored", R"(<Slot folder="$/x" band="0"/>)",
          { nullptr, nullptr, nullptr, nullptr }, { 2, 0, 1, 3 } },
        { "a missing band keeps the band", R"(<Slot index="0" folder="$/a"/>)",
          { "$/a", nullptr, nullptr, nullptr }, { 2, 0, 1, 3 } },
        { "band 7 gives 3 and -1 gives 0", R"(<Slot index="1" folder="$/b" band="7"/><Slot index="2" folder="$/c" band="-1"/>)",
          { nullptr, "$/b", "$/c", nullptr }, { 2, 3, 0, 3 } },
        { "slot 3 keeps band 3", R"(<Slot index="3" folder="$/d" band="0"/>)",
          { nullptr, nullptr, nullptr, "$/d" }, { 2, 0, 1, 3 } },
        { "a later child of any tag wins", R"(<Slot index="0" folder="$/a" band="1"/><Other index="0" folder="$/z" band="2"/>)",
          { "$/z", nullptr, nullptr, nullptr }, { 2, 0, 1, 3 } },
        { "a missing folder is empty", R"(<Slot index="2" band="1"/>)",
          { nullptr, nullptr, "", nullptr }, { 2, 0, 1, 3 } },
        { "texts where numbers belong", R"(<Slot index="2nd" folder="$/e" band="high"/>)",
          { nullptr, nullptr, "$/e", nullptr }, { 2, 0, 0, 3 } },
        { "no Slots element", nullptr, { nullptr, nullptr, nullptr, nullptr }, { 2, 0, 1, 3 } },
    };

    for (const auto& c : cases)
    {
        TonquilProcessor processor;
        setCustomTag (processor, "before");
        // Slot 3 starts on band 1; every case still ends with band 3 there, even without a Slots
        // element.
        const std::array<int, 4> initialBands { 2, 0, 1, 1 }; // slot 3 off its band to see it forced back

        for (int i = 0; i < 4; ++i)
        {
            processor.setSlotStateFolderAndFile (i, initialFolders[(size_t) i], {});
            processor.slotStates[i].band.store (initialBands[(size_t) i]);
        }

        // A null slots text leaves the Slots element out entirely.
        const juce::String slots = c.slots != nullptr ? "<Slots>" + juce::String (c.slots).replace ("$", missing) + "</Slots>" : "";
        restore (processor, blobFromText ("<TonquilState>" + slots + "</TonquilState>"));

        for (int i = 0; i < 4; ++i)
        {
            const auto* expected = c.folders[(size_t) i];
            EXPECT_EQ (processor.getSlotFolder (i), expected != nullptr ? juce::String (expected).replace ("$", missing)
                                                                        : initialFolders[(size_t) i])
                << c.name << ", slot " << i;
            EXPECT_EQ (processor.slotStates[i].band.load(), c.bands[(size_t) i]) << c.name << ", slot " << i;
            EXPECT_EQ (processor.getSlotFile (i), "") << c.name << ", slot " << i;
        }

        // None of these blobs has a customTag attribute, so the "before" tag is cleared to empty.
        EXPECT_EQ (processor.getCustomTag(), "") << c.name;
    }
}

TEST_F (StateBlob, StoredPathsAreOnlyReadAsFullPaths)
{
    const auto folder = makeSampleFolder ("kit");
    TonquilProcessor processor;
    // Sets global_tag to 8 before restoring, so the pools are filtered under that category.
    processor.setParameterReal ("global_tag", 8.0f);

    // A relative path would name the host's working directory; it reads as no folder.
    restore (processor, blobFromText (R"(<TonquilState><Slots><Slot index="0" folder="." file="./alpha.wav"/>)"
                                      R"(<Slot index="1" folder=")" + folder + R"(/../kit" file=")" + folder + R"(/alpha.wav"/>)"
                                      "</Slots></TonquilState>"));

    // The relative folder is kept as written, but its pool stays empty and its file is dropped.
    EXPECT_EQ (processor.getSlotFolder (0), ".");
    EXPECT_TRUE (processor.slotEngines[0].pool.files.isEmpty());
    EXPECT_EQ (processor.getSlotFile (0), "");

    // A full path with ".." is still the folder it names.
    EXPECT_EQ (processor.slotEngines[1].pool.files.size(), 2);
    // The folder given with ".." still resolves to kit, so its two files load and the stored file
    // is kept.
    EXPECT_EQ (processor.getSlotFile (1), folder + "/alpha.wav");
}

//==============================================================================
TEST_F (StateBlob, ExportSettingsAreTouchedOnlyWhenTheStateCarriesThem)
{
    TonquilProcessor processor;
    processor.setExportFolder ("/before");
    processor.settings.format = 2;
    processor.settings.bitDepth = 1;
    processor.settings.rate = 2;

    // With no ExportSettings element, the restore neither saves a settings file nor changes any
    // export value.
    restore (processor, blobFromText ("<TonquilState customTag=\"no export\"/>"));
    EXPECT_EQ (processor.getCustomTag(), "no export");
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (processor.getExportFolder(), "/before");
    EXPECT_EQ (processor.settings.format, 2);

    // An empty format attribute reads as 0, the missing bitDepth keeps 1, and rate becomes 1.
    restore (processor, blobFromText (R"(<TonquilState><ExportSettings folder="/after" format="" rate="1"/></TonquilState>)"));
    EXPECT_EQ (processor.getExportFolder(), "/after");
    EXPECT_EQ (processor.settings.format, 0);
    EXPECT_EQ (processor.settings.bitDepth, 1);
    EXPECT_EQ (processor.settings.rate, 1);

    const auto saved = settingsFromFile();
    EXPECT_EQ (saved.exportFolder, "/after");
    EXPECT_EQ (saved.format, 0);
    EXPECT_EQ (saved.bitDepth, 1);
    EXPECT_EQ (saved.rate, 1);
}

TEST_F (StateBlob, ExportSettingsApplyAtOnceOnTheMessageThreadAndLaterFromAnotherThread)
{
    TonquilProcessor processor;

    // On the message thread: applied and saved before any slot is rescanned. A helper holds the pools'
    // lock, which installing a rescan needs, and watches the settings file change while it holds it.
    std::atomic<bool> locked { false };
    bool savedBeforeRescan = false;

    // Holds poolLock, which installing a rescan needs, and polls for up to 10 s until the file
    // shows format 2. If the restore asked for the pools before saving, the save would only happen
    // after this thread let go, so savedBeforeRescan would stay false.
    std::thread watcher ([&]
    {
        const juce::ScopedLock pl (processor.poolLock);
        locked = true;
        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;

        while (! (savedBeforeRescan = settingsFromFile().format == 2) && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep (1);
    });

    // Waits until the lock is held, so the restore cannot get ahead of the watcher.
    while (! locked)
        std::this_thread::yield();

    restore (processor, blobFromText (R"(<TonquilState><ExportSettings folder="/one" format="2"/></TonquilState>)"));
    watcher.join();
    EXPECT_TRUE (savedBeforeRescan);
    EXPECT_EQ (processor.settings.format, 2);

    // From another thread: posted, so nothing has changed until the message loop runs.
    std::thread host ([&] { restore (processor, blobFromText (R"(<TonquilState><ExportSettings folder="/two" format="1"/></TonquilState>)")); });
    // The restore from this thread has returned, but its export settings were only posted to the
    // message thread.
    host.join();
    EXPECT_EQ (processor.settings.format, 2);
    EXPECT_EQ (processor.getExportFolder(), "/one");

    // Running the message loop applies the posted settings and saves them.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return processor.settings.format == 1; }));
    EXPECT_EQ (processor.getExportFolder(), "/two");
    EXPECT_EQ (settingsFromFile().format, 1);
    EXPECT_EQ (settingsFromFile().exportFolder, "/two");
}

TEST_F (StateBlob, PostedExportSettingsOutlivingTheProcessorDoNothing)
{
    {
        TonquilProcessor processor;
        // This off-thread restore posts the export settings, and the processor is destroyed at the
        // end of the scope before they can run.
        std::thread host ([&] { restore (processor, blobFromText (R"(<TonquilState><ExportSettings format="1"/></TonquilState>)")); });
        host.join();
    }

    // The predicate never holds, so the loop simply runs for 100 ms and delivers the posted work.
    test::runMessageLoopUntil ([] { return false; }, 100);
    // The posted work found no processor, so nothing was saved.
    EXPECT_FALSE (settingsFile().exists());
}

//==============================================================================
// A host restores on its own thread while the message thread works on the pools (as a category change
// or the dice would) and reads the state: the pools are never worked on by both at once.
TEST_F (StateBlobThreads, RestoreOffTheMessageThreadWhileTheMessageThreadWorksOnThePools)
{
    SourceState slots;

    for (int i = 0; i < 4; ++i)
    {
        slots.folders[(size_t) i] = makeSampleFolder ("slot" + juce::String (i), { "alpha.wav", "bravo.wav", "charlie.wav" });
        slots.files[(size_t) i] = slots.folders[(size_t) i] + "/charlie.wav";
    }

    juce::MemoryBlock blob;
    {
        TonquilProcessor source;
        fillProcessor (source, slots);
        source.settings.format = 2;
        blob = stateOf (source);
    }

    TonquilProcessor processor;
    // Each round on the host thread restores the blob and then writes the state again.
    constexpr int restores = 8;
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (int n = 0; n < restores; ++n)
        {
            restore (processor, blob);
            juce::MemoryBlock written;
            processor.getStateInformation (written);
        }

        done = true;
    });

    int passes = 0;

    while (! done)
    {
        {
            // Takes poolLock while filtering, selecting and reading the pools, the way
            // message-thread work would.
            const juce::ScopedLock pl (processor.poolLock);

            for (int i = 0; i < 4; ++i)
            {
                auto& pool = processor.slotEngines[i].pool;
                pool.filterForCategory (processor.getCategory(), processor.useWholeFolder (i), i == 3);
                pool.selectFile (processor.getSlotFile (i));
                juce::ignoreUnused (pool.getStatusText(), processor.slotEngines[i].getCurrentFile());
            }
        }

        // Reads the state and a slot folder outside the pool lock while the host may be restoring.
        juce::ignoreUnused (stateOf (processor), processor.getSlotFolder (passes % 4));
        // Runs the message loop for 1 ms so posted export settings and slot loads proceed during
        // the race.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        ++passes;
    }

    host.join();
    // At least one pass means the message thread worked alongside the host thread at least once.
    EXPECT_GT (passes, 0);

    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return processor.settings.format == 2 && slotsHaveLoaded (processor, slots.files); }));

    for (int i = 0; i < 4; ++i)
    {
        // Reads the pools under the lock, which the queued loads may still be using.
        const juce::ScopedLock pl (processor.poolLock);
        EXPECT_EQ (processor.slotEngines[i].pool.files.size(), 3);
        EXPECT_EQ (processor.slotEngines[i].getCurrentFile(), slots.files[(size_t) i]);
        EXPECT_EQ (processor.getSlotFile (i), slots.files[(size_t) i]);
    }
}
