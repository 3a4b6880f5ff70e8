/*
 * Tests for the user settings file. Each fixture test points the settings base folder at its own
 * temporary folder in SetUp and clears it in TearDown, so saveSettings and loadSettings only touch
 * that folder. The tests check the default location, the exact XML text that saving writes, a
 * round trip of every field, and how loading treats odd attribute values and unreadable files. The
 * last test checks that constructing TonquilProcessor loads the file.
 */
#include "processor/TonquilProcessor.h"
#include "processor/UserSettings.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qm::tonquil;
using namespace qm::tonquil::test;

namespace
{
/** Points the settings file at a temporary folder for the length of a test. */
class UserSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { setSettingsBaseFolderForTesting (temp.folder); }
    // Passing an empty File restores the default location, as the location test below shows.
    void TearDown() override { setSettingsBaseFolderForTesting ({}); }

    juce::File settingsFile() const { return temp.getChild ("Quillmoor/Tonquil/settings.xml"); }

    void writeSettingsText (const juce::String& text) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }

    // Loading into a default-constructed UserSettings means any attribute the file lacks keeps its
    // default, which the cases with only one attribute rely on.
    static UserSettings loaded()
    {
        UserSettings settings;
        loadSettings (settings);
        return settings;
    }

    static void expectDefaults (const UserSettings& settings)
    {
        EXPECT_EQ (settings.accent, 0xffebebebu);
        EXPECT_EQ (settings.exportFolder, "");
        EXPECT_EQ (settings.format, 0);
        EXPECT_EQ (settings.bitDepth, 0);
        EXPECT_EQ (settings.rate, 0);
    }

    TempFolder temp;
};
} // namespace

//==============================================================================
TEST (UserSettingsLocation, DefaultsToTheUsersApplicationDataFolder)
{
    // This test is not part of the fixture, so it clears any redirect itself before checking the
    // default path.
    setSettingsBaseFolderForTesting ({});
    EXPECT_EQ (getSettingsFile(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                      .getChildFile ("Quillmoor/Tonquil/settings.xml"));
}

TEST_F (UserSettingsTest, SavingCreatesTheFolderAndWritesJucesTextFormat)
{
    // The temporary folder starts empty, so saving must create the Quillmoor/Tonquil folders
    // itself.
    ASSERT_FALSE (settingsFile().getParentDirectory().exists());
    saveSettings (UserSettings {});
    ASSERT_TRUE (settingsFile().existsAsFile());

    const auto text = settingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // The accent is written as a double in exponent form: the default 0xffebebeb is 4293651435,
    // which is written as 4.293651435e9.
    EXPECT_TRUE (text.contains ("<TonquilSettings accent=\"4.293651435e9\" exportFolder=\"\" format=\"0\"")) << text;

    const auto root = juce::parseXML (settingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "TonquilSettings");
    // Exactly five attributes are written, and the loop checks that they come in this fixed order.
    ASSERT_EQ (root->getNumAttributes(), 5);

    const char* order[] = { "accent", "exportFolder", "format", "bitDepth", "rate" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (root->getAttributeName (i), order[i]);
}

TEST_F (UserSettingsTest, RoundTripsEveryField)
{
    UserSettings saved;
    saved.accent = 0x80123456;
    // Quotes, an ampersand, angle brackets and non-ASCII UTF-8 bytes in the path show that XML
    // escaping and encoding survive a round trip.
    saved.exportFolder = juce::String (juce::CharPointer_UTF8 ("/home/u/Exports \"Drums\" & <Kits> \xc3\xa9"));
    saved.format = 7;
    saved.bitDepth = 1;
    saved.rate = -2;
    saveSettings (saved);

    const auto back = loaded();
    EXPECT_EQ (back.accent, saved.accent);
    EXPECT_EQ (back.exportFolder, saved.exportFolder);
    EXPECT_EQ (back.format, 7);
    EXPECT_EQ (back.bitDepth, 1);
    EXPECT_EQ (back.rate, -2);

    // A value outside the lists is written back as it was read.
    saveSettings (back);
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("format=\"7\""));
}

TEST_F (UserSettingsTest, ReadsAttributesWhateverTheRootAndKeepsWhatIsMissing)
{
    struct Case
    {
        const char* text;
        juce::uint32 accent;
        const char* exportFolder;
        int format, bitDepth, rate;
    };

    // The root tag name is ignored. The accent is accepted in exponent form (4.27825536e9 is
    // 0xff00ff00) or as a plain integer. A value of -1 wraps to 0xffffffff, while 2^64, nan, inf
    // and -1e300 keep the default. Integer fields out of int range clamp to int's max or min
    // instead of wrapping. Text such as "abc" reads as 0, and "12abc" reads as 12.
    const Case cases[] = {
        { "<Other accent=\"4.27825536e9\" exportFolder=\"/x\" format=\"2\" bitDepth=\"1\" rate=\"2\"/>", 0xff00ff00, "/x", 2, 1, 2 },
        { "<TonquilSettings accent=\"4.293651435e9\"/>", 0xffebebeb, "", 0, 0, 0 },
        { "<TonquilSettings accent=\"4278190335\"/>", 0xff0000ff, "", 0, 0, 0 },
        { "<TonquilSettings format=\"7\"/>", 0xffebebeb, "", 7, 0, 0 },
        // Wrong kinds read with JUCE's conversions...
        { "<T accent=\"\" format=\"abc\" bitDepth=\"12abc\" rate=\" 2\"/>", 0, "", 0, 12, 2 },
        { "<T accent=\"-1\"/>", 0xffffffff, "", 0, 0, 0 },
        { "<T accent=\"1.8446744073709552e19\"/>", 0xffebebeb, "", 0, 0, 0 },
        // ...but numbers without a 64-bit or int value neither crash nor wrap.
        { "<T accent=\"nan\" format=\"99999999999999999999\" bitDepth=\"-2147483648\" rate=\"-99999999999\"/>",
          0xffebebeb, "", std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), std::numeric_limits<int>::min() },
        { "<T accent=\"inf\"/>", 0xffebebeb, "", 0, 0, 0 },
        { "<T accent=\"-1e300\"/>", 0xffebebeb, "", 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        writeSettingsText (c.text);
        const auto settings = loaded();
        EXPECT_EQ (settings.accent, c.accent);
        EXPECT_EQ (settings.exportFolder, c.exportFolder);
        EXPECT_EQ (settings.format, c.format);
        EXPECT_EQ (settings.bitDepth, c.bitDepth);
        EXPECT_EQ (settings.rate, c.rate);
    }
}

TEST_F (UserSettingsTest, UnreadableFilesKeepTheDefaults)
{
    // Missing file.
    expectDefaults (loaded());

    // A folder in place of the file.
    ASSERT_TRUE (settingsFile().createDirectory());
    expectDefaults (loaded());
    ASSERT_TRUE (settingsFile().deleteRecursively());

    const auto deepNesting = juce::String::repeatedString ("<a>", 200000);
    // This is well-formed XML, but its value is over 2 MiB (2 << 20 characters), and it still
    // loads as defaults.
    const juce::String oversized = "<T accent=\"1\" exportFolder=\"" + juce::String::repeatedString ("x", 2 << 20) + "\"/>";

    // JUCE's parser recurses once per nesting level: the deep file would overflow the stack if parsed.
    for (const auto& text : { juce::String(), juce::String ("garbage, not XML"), deepNesting, oversized })
    {
        SCOPED_TRACE (text.substring (0, 40));
        writeSettingsText (text);
        expectDefaults (loaded());
    }

    // A null byte and invalid UTF-8 bytes must also leave the defaults in place rather than fail
    // the load.
    const char binary[] = { '\0', '\xff', '\xfe', '<', '\x80', 'T' };
    ASSERT_TRUE (settingsFile().replaceWithData (binary, sizeof (binary)));
    expectDefaults (loaded());
}

TEST_F (UserSettingsTest, TheProcessorReadsTheFileAtConstruction)
{
    writeSettingsText ("<TonquilSettings accent=\"4.27825536e9\" exportFolder=\"/exports\" format=\"1\" bitDepth=\"1\" rate=\"2\"/>");

    // No explicit load call is made: the constructor alone must read the file written above.
    TonquilProcessor processor;
    EXPECT_EQ (processor.settings.accent, 0xff00ff00u);
    EXPECT_EQ (processor.getExportFolder(), "/exports");
    EXPECT_EQ (processor.settings.format, 1);
    EXPECT_EQ (processor.settings.bitDepth, 1);
    EXPECT_EQ (processor.settings.rate, 2);
}
