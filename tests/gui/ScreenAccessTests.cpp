/*
 * Tests the screen-access layer against the live display. Each test puts known pixels on screen,
 * either a QuadrantWindow of four colours or a full-screen pattern image. It reads them through a
 * ScreenAccess from createForThisSystem and compares them with RawScreen, which reads the screen
 * on its own. Blocks are 15×15 squares centred on a point, taken through readBlock. The last two
 * tests drive a RealPointer to press buttons and keys, checking pointer state, Escape, and holding
 * the pointer against a second, competing RealPointer.
 */
#include "QuadrantWindow.h"
#include "RealPointer.h"
#include "preferences/ScreenAccess.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{
namespace
{
    /** `block`'s pixels row by row, as 0xAARRGGBB. */
    std::vector<std::uint32_t> pixelsOf (const juce::Image& block)
    {
        // Row by row with x running fastest, so a 15×15 block gives 225 values laid out the way
        // RawScreen::read is compared against them.
        std::vector<std::uint32_t> pixels;

        for (int y = 0; y < block.getHeight(); ++y)
            for (int x = 0; x < block.getWidth(); ++x)
                pixels.push_back (block.getPixelAt (x, y).getARGB());

        return pixels;
    }

    juce::Image readBlock (ScreenAccess& screen, juce::Point<int> centre, bool& ok)
    {
        // Prefilled with magenta, so any cell the read leaves untouched fails the comparisons
        // instead of passing for black.
        juce::Image block (juce::Image::RGB, 15, 15, true);
        block.clear (block.getBounds(), juce::Colours::magenta);
        // The corner is the centre minus 7, so centre (100, 100) covers x and y from 93 to 107,
        // with the centre at index 7.
        ok = screen.readScreenBlock ({ centre.x - 7, centre.y - 7, 15, 15 }, block);
        return block;
    }
} // namespace

// The X11 layer against the real server, checked against the screen read through a connection of its own.
TEST (ScreenAccess, ReadsEachPixelOfAWindowExactly)
{
    QuadrantWindow window;
    auto screen = ScreenAccess::createForThisSystem();

    for (size_t i = 0; i < QuadrantWindow::colours.size(); ++i)
    {
        const auto p = QuadrantWindow::centreOf (i);
        EXPECT_EQ (screen->readScreenPixel (p.x, p.y), QuadrantWindow::colours[i]) << "quadrant " << i;
    }
}

TEST (ScreenAccess, ABlockIsTheScreenRowByRow)
{
    QuadrantWindow window;
    auto screen = ScreenAccess::createForThisSystem();

    // Centred on the window's middle: each corner cell lies in its own quadrant.
    const juce::Point<int> middle (QuadrantWindow::left + QuadrantWindow::size / 2, QuadrantWindow::top + QuadrantWindow::size / 2);
    bool ok = false;
    const auto block = readBlock (*screen, middle, ok);
    ASSERT_TRUE (ok);
    // Cells 0 and 14 lie 7 pixels either side of the middle, so each corner of the block falls in
    // a different quadrant.
    EXPECT_EQ (block.getPixelAt (0, 0).getARGB(), QuadrantWindow::colours[0]);
    EXPECT_EQ (block.getPixelAt (14, 0).getARGB(), QuadrantWindow::colours[1]);
    EXPECT_EQ (block.getPixelAt (0, 14).getARGB(), QuadrantWindow::colours[2]);
    EXPECT_EQ (block.getPixelAt (14, 14).getARGB(), QuadrantWindow::colours[3]);
    // Beyond the corners, every cell must match an independent raw read of the same rectangle.
    EXPECT_EQ (pixelsOf (block), RawScreen::read (middle.x - 7, middle.y - 7, 15, 15));

}

TEST (ScreenAccess, TheScreensCornersReadOnlyWhatIsThere)
{
    int width = 0, height = 0;
    RawScreen::getSize (width, height);
    ASSERT_GT (width, 0);
    const juce::Rectangle<int> screenArea (0, 0, width, height);

    // A window over the whole screen, whose every pixel differs from its neighbours and from black.
    const auto colourAt = [] (int x, int y) { return 0xff000080u | (juce::uint32) ((x & 0xff) << 16) | (juce::uint32) ((y & 0xff) << 8); };
    // colourAt puts x's low byte in red and y's low byte in green, with blue fixed at 0x80 so no
    // pixel is black; for example (3, 300) gives 0xff032c80.
    const auto pattern = [&]
    {
        juce::Image image (juce::Image::RGB, width, height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, juce::Colour (colourAt (x, y)));

        return image;
    }();
    juce::ImageComponent window;
    window.setImage (pattern, juce::RectanglePlacement::doNotResize);
    window.setSize (width, height);
    showOnDesktop (window);
    // Waits up to 5000 ms until the raw bottom-right pixel shows the pattern, so the window is
    // really drawn before anything is read.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return RawScreen::read (width - 1, height - 1, 1, 1).at (0) == colourAt (width - 1, height - 1); }, 5000));

    auto screen = ScreenAccess::createForThisSystem();
    // Centre (3, h/2) spills four columns off the left edge. For (-7, -7) the block spans -14 to
    // 0, so only cell (14, 14) is on screen. For (width+6, height+6) only cell (0, 0) is, and
    // (-500, 100) is wholly off.
    const juce::Point<int> centres[] = { { 0, 0 }, { width - 1, 0 }, { 0, height - 1 }, { width - 1, height - 1 },
                                         { 3, height / 2 }, { -7, -7 }, { width + 6, height + 6 }, { -500, 100 } };

    for (const auto centre : centres)
    {
        SCOPED_TRACE (centre.toString());
        bool ok = false;
        const auto block = readBlock (*screen, centre, ok);
        // A read must report success even when part or all of the block is off screen.
        ASSERT_TRUE (ok);

        for (int y = 0; y < 15; ++y)
        {
            for (int x = 0; x < 15; ++x)
            {
                const juce::Point<int> onScreen (centre.x - 7 + x, centre.y - 7 + y);
                // Off-screen cells must come back opaque black, not the magenta prefill.
                const auto expected = screenArea.contains (onScreen) ? colourAt (onScreen.x, onScreen.y) : 0xff000000u;
                ASSERT_EQ (block.getPixelAt (x, y).getARGB(), expected) << x << ", " << y;
            }
        }

        // A single-pixel read off screen returns failedPixel rather than black.
        EXPECT_EQ (screen->readScreenPixel (centre.x, centre.y),
                   screenArea.contains (centre) ? colourAt (centre.x, centre.y) : ScreenAccess::failedPixel);
    }
}

TEST (ScreenAccess, ReadsThePointerAndEscapeOfTheWholeDisplay)
{
    RealPointer pointer;
    ASSERT_TRUE (pointer.isAvailable());
    // The layer reads through JUCE's connection to the display, which a window has always opened by the time
    // the pipette runs; alone in its process, this test opens it.
    juce::Desktop::getInstance().getDisplays();
    auto screen = ScreenAccess::createForThisSystem();

    pointer.moveTo (123, 456);
    auto state = screen->getPointerState();
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->position, juce::Point<int> (123, 456));
    EXPECT_FALSE (state->leftButtonDown);
    EXPECT_FALSE (screen->isEscapeDown());

    pointer.pressLeft();
    // Both states are sampled while held and released only afterwards, so the reads cannot race
    // the release.
    pointer.pressKey (RealPointer::escapeKey);
    state = screen->getPointerState();
    const auto escapeDown = screen->isEscapeDown();
    pointer.releaseKey (RealPointer::escapeKey);
    pointer.releaseLeft();

    ASSERT_TRUE (state.has_value());
    EXPECT_TRUE (state->leftButtonDown);
    EXPECT_TRUE (escapeDown);
    // Read again after release, so that neither state stays stuck down.
    EXPECT_FALSE (screen->getPointerState()->leftButtonDown);
    EXPECT_FALSE (screen->isEscapeDown());
}

// Held, the pointer's presses come to the layer alone, however short, and no one else can take it.
TEST (ScreenAccess, HoldingThePointerTakesEveryPressFromTheWindowsUntilLetGo)
{
    RealPointer pointer, otherProgram;
    ASSERT_TRUE (pointer.isAvailable());

    // Counts the presses that reach the window, to show that held presses never get there.
    struct CountingWindow : public QuadrantWindow
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    } window;

    auto screen = ScreenAccess::createForThisSystem();
    const auto p = QuadrantWindow::centreOf (2);
    pointer.moveTo (p.x, p.y);
    const auto tap = [&pointer]
    {
        pointer.pressLeft();
        // The press lasts only 2 ms, and the pumped messages give the window its chance to receive
        // it.
        juce::Thread::sleep (2);
        pointer.releaseLeft();
        pumpMessages (100);
    };

    ASSERT_TRUE (screen->holdPointer());
    // Holding again while already held still succeeds.
    EXPECT_TRUE (screen->holdPointer()); // already held
    EXPECT_FALSE (otherProgram.grabPointer());
    tap();
    tap();
    // Both taps are recorded at the pointer's position, and taking them empties the list.
    EXPECT_EQ (screen->takeLeftPresses(), (std::vector<juce::Point<int>> { p, p }));
    EXPECT_TRUE (screen->takeLeftPresses().empty());
    EXPECT_EQ (window.presses, 0);

    // Once released, the next tap reaches the window and the layer records nothing.
    screen->releasePointer();
    tap();
    EXPECT_TRUE (runMessageLoopUntil ([&window] { return window.presses == 1; }, 2000));
    EXPECT_TRUE (screen->takeLeftPresses().empty());

    // Refused while another program holds it.
    ASSERT_TRUE (otherProgram.grabPointer());
    // While another program holds the pointer, the hold is refused and no presses are collected.
    EXPECT_FALSE (screen->holdPointer());
    otherProgram.ungrabPointer();
    EXPECT_TRUE (screen->takeLeftPresses().empty());
}

} // namespace qm::tonquil::test
