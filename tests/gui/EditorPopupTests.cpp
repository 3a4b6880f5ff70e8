#include "EditorTestSupport.h"
#include "RawScreen.h"
#include "presets/SavePresetDialog.h"

namespace qm::tonquil::test
{
namespace
{
    /** What the screen shows of a component, read from the display (a window manager's compositing, or its
        absence, included), not as JUCE would paint it. */
    juce::Image screenImageOf (juce::Component& component)
    {
        const auto area = component.getScreenBounds();
        const auto pixels = RawScreen::read (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

        if (pixels.size() != (size_t) (area.getWidth() * area.getHeight()))
            return {};

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));

        return image;
    }

    /** Pixels of the outer ring of `area` (2 px wide) that are black or nearly so. */
    int blackPixelsAround (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! area.reduced (2).contains (x, y))
                    if (const auto c = image.getPixelAt (x, y); c.getRed() < 16 && c.getGreen() < 16 && c.getBlue() < 16)
                        ++count;

        return count;
    }
} // namespace

/** The editor's pop-ups, opened by clicks through the window's peer as the user opens them. */
struct EditorPopups : public EditorWindowTest
{
    void TearDown() override
    {
        input.reset();
        EditorWindowTest::TearDown();
    }

    void openAt (int width, int height)
    {
        openEditor();
        editor->setSize (width, height);
        pumpMessages (50);
        input = std::make_unique<PeerInput> (*editor);
    }

    void click (PeerInput& through, juce::Component& target)
    {
        through.click (through.centreOf (target));
        pumpMessages (80);
    }

    /** The box lies in `window` as its child, inside its bounds, and the screen shows it drawn over the
        window: no pixel of its outer ring (transparent around the bubble, shadow aside) is black, as a window
        of its own would be where no compositor runs. The screen's picture is kept. */
    void expectInside (juce::CallOutBox& box, juce::Component& window, const juce::String& name)
    {
        SCOPED_TRACE (name.toStdString());
        pumpMessages (150); // painted on screen

        EXPECT_EQ (box.getParentComponent(), &window);
        EXPECT_FALSE (box.isOnDesktop());
        EXPECT_EQ (countOnDesktop<juce::CallOutBox>(), 0);
        EXPECT_TRUE (window.getLocalBounds().contains (box.getBounds()))
            << box.getBounds().toString() << " in " << window.getLocalBounds().toString();

        const auto screen = screenImageOf (window);
        ASSERT_TRUE (screen.isValid());
        const auto boxArea = box.getBounds();
        EXPECT_EQ (blackPixelsAround (screen, boxArea), 0);

        // Where the bubble leaves the box transparent, the screen shows the window beneath it.
        const auto drawn = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        for (const auto corner : { boxArea.getTopLeft(), boxArea.getTopRight() - juce::Point<int> (1, 0),
                                   boxArea.getBottomLeft() - juce::Point<int> (0, 1), boxArea.getBottomRight() - juce::Point<int> (1, 1) })
            EXPECT_TRUE (coloursClose (screen.getPixelAt (corner.x, corner.y), drawn.getPixelAt (corner.x, corner.y), 6))
                << corner.toString() << ": " << screen.getPixelAt (corner.x, corner.y).toString();

        writePng (screen, screenshotFolder().getChildFile ("popup-" + name + "-" + juce::String (editor->getWidth()) + "x"
                                                           + juce::String (editor->getHeight()) + ".png"));
    }

    std::unique_ptr<PeerInput> input;
};

TEST_F (EditorPopups, EachBoxLiesInsideItsWindowAtTheSmallestAndTheDefaultSize)
{
    for (const auto& [width, height] : { std::pair { 880, 651 }, std::pair { 1092, 808 } })
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height));
        openAt (width, height);
        auto& w = window();

        click (*input, w.savePresetButton);
        ASSERT_NE (w.saveDialogCallOut, nullptr);
        expectInside (w.saveDialogCallOut->getBox(), w, "save-dialog");

        auto& dialog = dynamic_cast<SavePresetDialog&> (w.saveDialogCallOut->getContent());
        click (*input, dialog.newFolderButton);
        ASSERT_NE (dialog.folderInputBox, nullptr);
        expectInside (dialog.folderInputBox->getBox(), w, "folder-input");
        w.saveDialogCallOut.reset();
        pumpMessages (50);

        click (*input, w.presetLabel);
        ASSERT_NE (w.browserCallOut, nullptr);
        expectInside (w.browserCallOut->getBox(), w, "preset-browser");
        w.browserCallOut.reset();
        pumpMessages (50);

        // The colour selector belongs to the preferences window, whichever kind of window that is.
        click (*input, w.optionsButton);
        ASSERT_NE (w.prefsWindow, nullptr);
        auto& page = w.prefsWindow->getSettingsPage();
        PeerInput prefsInput (*page.getTopLevelComponent());
        click (prefsInput, page.swatchButton);
        ASSERT_NE (page.colourCallOut, nullptr);
        expectInside (page.colourCallOut->getBox(), *page.getTopLevelComponent(), "colour-selector");
        w.prefsWindow.reset();
        pumpMessages (50);
    }
}

} // namespace qm::tonquil::test
