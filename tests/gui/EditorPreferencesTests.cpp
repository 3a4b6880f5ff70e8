#include "EditorTestSupport.h"
#include "QuadrantWindow.h"
#include "RawScreen.h"
#include "RealPointer.h"
#include "processor/UserSettings.h"

namespace qm::tonquil::test
{
namespace
{
    UserSettings settingsFile()
    {
        UserSettings stored;
        loadSettings (stored);
        return stored;
    }
} // namespace

/** The editor with its preferences window, driven as the user drives them: clicks through the windows' peers,
    and, for the pipette, the real pointer and keyboard of the display. */
struct EditorPreferences : public EditorWindowTest
{
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        installTolerantXErrorHandler();
        openEditor();
        input = std::make_unique<PeerInput> (*editor);
        pumpMessages (50);
    }

    void TearDown() override
    {
        input.reset();
        pointer.releaseLeft();
        pointer.releaseKey (RealPointer::escapeKey);
        EditorWindowTest::TearDown();
    }

    void clickOptions()
    {
        input->click (input->centreOf (window().optionsButton));
        pumpMessages (80);
    }

    PrefsWindow* prefs() { return window().prefsWindow.get(); }

    std::unique_ptr<PeerInput> input;
    RealPointer pointer;
};

TEST_F (EditorPreferences, OptionsOpensOneWindowAndItClosesForReal)
{
    clickOptions();
    auto* first = prefs();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isShowing());
    EXPECT_TRUE (first->isAlwaysOnTop());
    EXPECT_EQ (first->getContentComponent()->getBounds().getWidth(), 540);
    EXPECT_EQ (first->getContentComponent()->getBounds().getHeight(), 330);
    EXPECT_EQ (first->getBackgroundColour(), window().lookAndFeel.accentColour);
    EXPECT_LE (first->getScreenBounds().getCentre().getDistanceFrom (editor->getScreenBounds().getCentre()), 2);
    EXPECT_TRUE (first->getSettingsPage().isShowing());

    // Options again brings the same window forward.
    clickOptions();
    EXPECT_EQ (prefs(), first);
    EXPECT_EQ (countOnDesktop<PrefsWindow>(), 1);

    // Escape closes it (JUCE's dialog would only have hidden it); Options then opens a visible one.
    {
        PeerInput prefsInput (*first);
        first->grabKeyboardFocus();
        prefsInput.key (juce::KeyPress (juce::KeyPress::escapeKey));
    }
    EXPECT_TRUE (runMessageLoopUntil ([this] { return prefs() == nullptr; }, 2000));
    EXPECT_EQ (countOnDesktop<PrefsWindow>(), 0);

    clickOptions();
    ASSERT_NE (prefs(), nullptr);
    EXPECT_TRUE (prefs()->isShowing());

    // So does its close button.
    {
        PeerInput prefsInput (*prefs());
        prefsInput.click (prefsInput.centreOf (*prefs()->getCloseButton()));
    }
    EXPECT_TRUE (runMessageLoopUntil ([this] { return prefs() == nullptr; }, 2000));

    // A press anywhere else in the editor closes it at once: on bare canvas, on a knob, on the waveform.
    for (auto* target : std::initializer_list<juce::Component*> { &window().canvas, &window().masterFxPanel, &window().waveformView })
    {
        clickOptions();
        ASSERT_NE (prefs(), nullptr);
        input->press (input->pointIn (*target, { 4.0f, 4.0f }));
        EXPECT_EQ (prefs(), nullptr);
        input->release (input->pointIn (*target, { 4.0f, 4.0f }));
        pumpMessages (30);
        EXPECT_EQ (countOnDesktop<PrefsWindow>(), 0);
    }

    // The export line at the top of the waveform opens it too.
    input->click (input->pointIn (window().waveformView, window().waveformView.getLayout().headerText.getCentre().toFloat()));
    pumpMessages (80);
    ASSERT_NE (prefs(), nullptr);
    EXPECT_TRUE (prefs()->isShowing());
}

TEST_F (EditorPreferences, APostedCloseLeavesANewerWindowOpen)
{
    clickOptions();
    ASSERT_NE (prefs(), nullptr);

    // The close of the first window is on its way when a press closes it and Options opens another.
    prefs()->closeButtonPressed();
    window().prefsWindow.reset();
    window().openPreferences();
    auto* second = prefs();
    pumpMessages (80);

    EXPECT_EQ (prefs(), second);
    ASSERT_NE (prefs(), nullptr);
    EXPECT_TRUE (prefs()->isShowing());
}

TEST_F (EditorPreferences, EveryEditIsSavedAndShownAtOnce)
{
    clickOptions();
    ASSERT_NE (prefs(), nullptr);
    auto& page = prefs()->getSettingsPage();

    page.setColour (juce::Colour (0xff3a5f8c));
    EXPECT_EQ (window().lookAndFeel.accentColour, juce::Colour (0xff3a5f8c));
    EXPECT_EQ (prefs()->getBackgroundColour(), juce::Colour (0xff3a5f8c));
    EXPECT_EQ (settingsFile().accent, 0xff3a5f8cu);

    {
        PeerInput prefsInput (*prefs());
        prefsInput.click (prefsInput.centreOf (page.resetButton));
        pumpMessages (30);
    }
    EXPECT_EQ (window().lookAndFeel.accentColour, juce::Colour (0xffebebeb));
    EXPECT_EQ (settingsFile().accent, 0xffebebebu);
    writePng (prefs()->createComponentSnapshot (prefs()->getLocalBounds()), screenshotFolder().getChildFile ("preferences_window_light.png"));

    page.formatBox.setSelectedItemIndex (2, juce::sendNotificationSync);
    page.bitDepthBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    page.sampleRateBox.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (window().exportFormatText(), juce::CharPointer_UTF8 ("FLAC \xc2\xb7 32-BIT FLOAT \xc2\xb7 96 KHZ"));

    const auto stored = settingsFile();
    EXPECT_EQ (stored.format, 2);
    EXPECT_EQ (stored.bitDepth, 1);
    EXPECT_EQ (stored.rate, 2);
}

TEST_F (EditorPreferences, TheEyedropperClosesTheWindowThenPicksOnce)
{
    QuadrantWindow quadrants;
    pointer.moveTo (QuadrantWindow::centreOf (0).x, QuadrantWindow::centreOf (0).y);
    clickOptions();
    ASSERT_NE (prefs(), nullptr);

    {
        PeerInput prefsInput (*prefs());
        prefsInput.click (prefsInput.centreOf (prefs()->getSettingsPage().pipetteButton));
    }
    EXPECT_TRUE (runMessageLoopUntil ([this] { return window().colourPickTimer != nullptr; }, 2000));
    EXPECT_EQ (prefs(), nullptr);
    EXPECT_EQ (countOnDesktop<PrefsWindow>(), 0);

    // One pipette at a time.
    auto* running = window().colourPickTimer.get();
    window().startColourPipette();
    EXPECT_EQ (window().colourPickTimer.get(), running);
    EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 1);

    // Escape cancels: nothing changes.
    const auto accentBefore = processor->getSettingsCopy().accent;
    pointer.pressKey (RealPointer::escapeKey);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return window().colourPickTimer == nullptr; }, 3000));
    pointer.releaseKey (RealPointer::escapeKey);
    EXPECT_EQ (processor->getSettingsCopy().accent, accentBefore);
    EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 0);

    // A click picks the colour under the cursor: applied and saved.
    window().startColourPipette();
    const auto target = QuadrantWindow::centreOf (1);
    pointer.moveTo (target.x, target.y);
    // Pressed once the magnifier has moved beside the pointer, so that the pipette has seen the button up.
    runMessageLoopUntil ([this, target]
    {
        auto* overlay = window().colourPickTimer->getOverlay();
        return overlay != nullptr && overlay->getScreenPosition() == target + juce::Point<int> (18, 18);
    }, 3000);
    pointer.pressLeft();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return window().colourPickTimer == nullptr; }, 3000));
    pointer.releaseLeft();
    runMessageLoopUntil ([this] { return window().lookAndFeel.accentColour.getARGB() == QuadrantWindow::colours[1]; }, 2000);

    EXPECT_EQ (window().lookAndFeel.accentColour.getARGB(), QuadrantWindow::colours[1]);
    EXPECT_EQ (processor->getSettingsCopy().accent, QuadrantWindow::colours[1]);
    EXPECT_EQ (settingsFile().accent, QuadrantWindow::colours[1]);
    EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 0);
}

// A tap as short as a tool's click, far shorter than the pipette's poll.
TEST_F (EditorPreferences, TheEyedropperHoldsThePointerSoATapPicksAndClicksNothingBeneath)
{
    auto& knob = *window().slotPanels[1]->knobs[0];
    const auto bar = knob.slider.getScreenBounds();
    const juce::Point<int> target (bar.getX() + bar.getWidth() / 5, bar.getCentreY());
    const auto tap = [this] (juce::Point<int> at)
    {
        pointer.moveTo (at.x, at.y);
        pointer.pressLeft();
        juce::Thread::sleep (2);
        pointer.releaseLeft();
    };

    // Without the pipette, the same tap moves the knob: the place is one where a stray click shows.
    const auto before = parameterValue (knob.parameterId);
    tap (target);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return parameterValue (knob.parameterId) != before; }, 2000));
    // Back where it was, and past the double-click time: one more tap there would move it again.
    setParameter (knob.parameterId, before);
    pumpMessages (600);
    const auto held = parameterValue (knob.parameterId);
    ASSERT_EQ (held, before);

    window().startColourPipette();
    pointer.moveTo (target.x, target.y);
    ASSERT_TRUE (runMessageLoopUntil ([this, target]
    {
        auto* overlay = window().colourPickTimer->getOverlay();
        return overlay != nullptr && overlay->getScreenPosition() == target + juce::Point<int> (18, 18);
    }, 3000));

    const auto expected = RawScreen::read (target.x, target.y, 1, 1).at (0);
    ASSERT_NE (expected, processor->getSettingsCopy().accent);
    tap (target);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return window().colourPickTimer == nullptr; }, 3000));
    EXPECT_TRUE (runMessageLoopUntil ([this, expected] { return window().lookAndFeel.accentColour.getARGB() == expected; }, 2000));
    pumpMessages (100);

    EXPECT_EQ (processor->getSettingsCopy().accent, expected);
    EXPECT_EQ (parameterValue (knob.parameterId), held);
    EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 0);

    // Let go: the next tap reaches the knob again (elsewhere on the bar, so that it sets another value).
    tap ({ bar.getX() + bar.getWidth() / 2, bar.getCentreY() });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return parameterValue (knob.parameterId) != held; }, 2000));
}

TEST_F (EditorPreferences, AnEyedropperRefusedThePointerEndsAtOnceAndChangesNothing)
{
    QuadrantWindow quadrants;
    const auto target = QuadrantWindow::centreOf (1);
    pointer.moveTo (target.x, target.y);
    // Another program (a menu, another picker) holds the pointer.
    ASSERT_TRUE (pointer.grabPointer());
    const auto accentBefore = processor->getSettingsCopy().accent;
    const auto storedBefore = settingsFile().accent;

    window().startColourPipette();
    ASSERT_NE (window().colourPickTimer, nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return window().colourPickTimer == nullptr; }, 1000));
    EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 0);

    // Nothing is left waiting for a click either.
    pointer.pressLeft();
    pointer.releaseLeft();
    pointer.ungrabPointer();
    pumpMessages (100);

    EXPECT_EQ (processor->getSettingsCopy().accent, accentBefore);
    EXPECT_EQ (window().lookAndFeel.accentColour.getARGB(), accentBefore);
    EXPECT_EQ (settingsFile().accent, storedBefore);
}

// The host closes the window whatever is open or on its way.
TEST_F (EditorPreferences, LifetimesWhenTheEditorGoes)
{
    enum Open { colourSelector, folderChooser, runningPipette, eyedropperPressed, closePosted, typedText };
    const auto accentBefore = processor->getSettingsCopy().accent;

    for (auto what : { colourSelector, folderChooser, runningPipette, eyedropperPressed, closePosted, typedText })
    {
        SCOPED_TRACE ((int) what);

        if (editor == nullptr)
        {
            openEditor();
            input = std::make_unique<PeerInput> (*editor);
            pumpMessages (50);
        }

        juce::Component::SafePointer<juce::ColourSelector> selector;

        if (what == runningPipette)
        {
            window().startColourPipette();
            pumpMessages (50);
            ASSERT_EQ (countOnDesktop<WinMagnifierOverlay>(), 1);
        }
        else
        {
            clickOptions();
            ASSERT_NE (prefs(), nullptr);
            auto& page = prefs()->getSettingsPage();

            if (what == colourSelector)
            {
                page.openColourSelector();
                selector = dynamic_cast<juce::ColourSelector*> (&page.colourCallOut->getContent());
                ASSERT_NE (selector, nullptr);
            }
            else if (what == folderChooser)
            {
                page.chooseExportFolder();
            }
            else if (what == typedText)
            {
                // A colour typed but not yet applied: the field loses the focus as the window goes.
                page.hexEditor.grabKeyboardFocus();
                runMessageLoopUntil ([&page] { return page.hexEditor.hasKeyboardFocus (false); }, 2000);
                EXPECT_TRUE (page.hexEditor.hasKeyboardFocus (false));
                page.hexEditor.setText ("#123456", false);
            }
            else if (what == eyedropperPressed)
            {
                page.onPipette();
            }
            else
            {
                prefs()->closeButtonPressed();
            }

            pumpMessages (what == eyedropperPressed || what == closePosted ? 0 : 50);
        }

        input.reset();
        editor.reset();

        // What was open goes with the editor; a selector still reachable would be changed here.
        if (selector != nullptr)
            selector->setCurrentColour (juce::Colours::red);

        pointer.pressKey (RealPointer::escapeKey);
        pumpMessages (100);
        pointer.releaseKey (RealPointer::escapeKey);

        EXPECT_EQ (selector, nullptr);
        EXPECT_EQ (countOnDesktop<PrefsWindow>(), 0);
        EXPECT_EQ (countOnDesktop<juce::CallOutBox>(), 0);
        EXPECT_EQ (countOnDesktop<juce::FileChooserDialogBox>(), 0);
        EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 0);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        // A typed colour is applied as the window goes, as when the field loses the focus any other way.
        const auto expectedAccent = what == typedText ? 0xff123456u : accentBefore;
        EXPECT_EQ (processor->getSettingsCopy().accent, expectedAccent);
        EXPECT_EQ (settingsFile().accent, expectedAccent);
    }
}

} // namespace qm::tonquil::test
