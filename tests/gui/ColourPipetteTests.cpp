/*
 * Tests the screen colour pipette, a timer that shows a magnifier window beside the real cursor
 * and reports one picked colour through a callback. The fixture moves a real pointer over a
 * `QuadrantWindow` whose quadrants have known colours. It then runs the message loop until the
 * magnifier has followed the cursor or a result has arrived, and `results` collects every value
 * the callback receives. The placement and display-choice helpers are checked as plain functions.
 * A `FakeScreen` feeds the magnifier known pixels, once readable and once failing, so its lens,
 * swatch and label can be checked pixel by pixel.
 */
#include "QuadrantWindow.h"
#include "RealPointer.h"
#include "preferences/ColourPipette.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{
namespace
{
    /** A screen of distinct block colours and one pixel colour, or one that cannot be read. */
    struct FakeScreen : public ScreenAccess
    {
        // Red is `x * 16` and green is `y * 16`, because `*` binds before `<<`; blue is fixed at
        // 0x40 and alpha is opaque. So every one of the 15 x 15 lens cells gets its own colour,
        // and for columns and rows below 16 the channels stay within a byte.
        static juce::uint32 blockColour (int x, int y) { return 0xff000000u | (juce::uint32) (x * 16 << 16) | (juce::uint32) (y * 16 << 8) | 0x40u; }

        // Fixed answers: the pointer is always reported, Escape is never down, holding succeeds
        // and no presses are queued. Only the test's direct `updateAt` call drives the magnifier.
        std::optional<PointerState> getPointerState() override { return PointerState {}; }
        bool isEscapeDown() override { return false; }
        bool holdPointer() override { return true; }
        void releasePointer() override {}
        std::vector<juce::Point<int>> takeLeftPresses() override { return {}; }
        // The position is ignored: every pixel reads as `pixel`, or as `ScreenAccess::failedPixel`
        // while `failing` is set.
        juce::uint32 readScreenPixel (int, int) override { return failing ? failedPixel : pixel; }

        // On failure it returns false and writes nothing. Otherwise each pixel is coloured by its
        // position inside `area` rather than on the screen, so the lens cell at (column, row) must
        // show `blockColour (column, row)` wherever the grab was taken.
        bool readScreenBlock (juce::Rectangle<int> area, juce::Image& destination) override
        {
            if (failing)
                return false;

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    destination.setPixelAt (x, y, juce::Colour (blockColour (x, y)));

            return true;
        }

        // The colour that single-pixel reads return. The magnifier test expects it as the current
        // colour and in the swatch.
        juce::uint32 pixel = 0xff0abc0e;
        bool failing = false;
    };

    class ColourPipetteTest : public ::testing::Test
    {
    protected:
        // A pointer that cannot be driven ends the test here, before any pipette is created.
        void SetUp() override
        {
            installTolerantXErrorHandler();
            ASSERT_TRUE (pointer.isAvailable());
        }

        // The pipette is destroyed first so that its timer stops. Then the left button and Escape
        // are released, so a test that failed in mid-press leaves nothing held for the next one.
        void TearDown() override
        {
            pipette.reset();
            pointer.releaseLeft();
            pointer.releaseKey (RealPointer::escapeKey);
        }

        void start()
        {
            // Each call starts from an empty result list and replaces any earlier pipette; the
            // callback only appends what it is given.
            results.clear();
            pipette = std::make_unique<WinColorPickTimer> ([this] (juce::uint32 value) { results.push_back (value); },
                                                           ScreenAccess::createForThisSystem());
            pipette->startTimer (WinColorPickTimer::intervalMs);
        }

        /** Moves the pointer there and waits until the magnifier has followed (or the pipette has ended). The
            pipette polls every 16 ms, but a loaded machine may run its timer much later. */
        void hover (juce::Point<int> position)
        {
            pointer.moveTo (position.x, position.y);
            // The expected spot comes from the same placement function and the primary display's
            // user area. Checking `pipette == nullptr` first keeps `overlayPosition` from being
            // called on a destroyed pipette, and (-1, -1) ends the wait once the pipette has
            // finished.
            const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
            const auto expected = WinMagnifierOverlay::placeBesideCursor (position, userArea);
            runMessageLoopUntil ([&] { return pipette == nullptr || overlayPosition() == expected
                                                                 || overlayPosition() == juce::Point<int> (-1, -1); }, 3000);
        }

        /** Holds the button until the pipette has reported (or for `holdMs` when it never does). */
        void click (int holdMs = 1000)
        {
            // Success is judged by the result count growing past its value before the press. A
            // short pump after the release lets the pipette see the button go up.
            const auto before = results.size();
            pointer.pressLeft();
            runMessageLoopUntil ([&] { return results.size() > before; }, holdMs);
            pointer.releaseLeft();
            pumpMessages (40);
        }

        /** (-1, -1) once the pipette has ended. */
        juce::Point<int> overlayPosition() const
        {
            // The overlay is gone once the pipette has ended.
            auto* overlay = pipette->getOverlay();
            return overlay != nullptr ? overlay->getScreenPosition() : juce::Point<int> (-1, -1);
        }

        RealPointer pointer;
        std::vector<juce::uint32> results;
        std::unique_ptr<WinColorPickTimer> pipette;
    };
} // namespace

using ColourPipette = ColourPipetteTest;

// A press made before `start` must not count as a pick. While it is held, the magnifier stays
// unplaced at (0, 0) and nothing is reported. After the release it moves to the cursor plus (18,
// 18) and shows quadrant 1's colour, still without reporting.
TEST_F (ColourPipette, AButtonHeldAtTheStartWaitsForItsRelease)
{
    QuadrantWindow window;
    const auto p = QuadrantWindow::centreOf (1);
    pointer.moveTo (p.x, p.y);
    pointer.pressLeft();
    start();
    pumpMessages (200);

    EXPECT_TRUE (results.empty());
    EXPECT_EQ (overlayPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 1);

    pointer.releaseLeft();
    runMessageLoopUntil ([&] { return overlayPosition() == p + juce::Point<int> (18, 18); }, 3000);
    EXPECT_TRUE (results.empty());
    EXPECT_EQ (overlayPosition(), p + juce::Point<int> (18, 18));
    ASSERT_NE (pipette->getOverlay(), nullptr);
    EXPECT_EQ (pipette->getOverlay()->getCurrentColour().getARGB(), QuadrantWindow::colours[1]);
}

TEST_F (ColourPipette, AClickPicksTheColourUnderTheCursorOnce)
{
    QuadrantWindow window;

    // Each quadrant gets a fresh pipette. One click yields exactly that quadrant's colour, after
    // which the magnifier is removed from the desktop.
    for (size_t i = 0; i < QuadrantWindow::colours.size(); ++i)
    {
        SCOPED_TRACE (i);
        start();
        hover (QuadrantWindow::centreOf (i));
        click();

        EXPECT_EQ (results, std::vector<juce::uint32> { QuadrantWindow::colours[i] });
        EXPECT_EQ (pipette->getOverlay(), nullptr);
        EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 0);

        // Ended: a later click elsewhere reports nothing more.
        hover (QuadrantWindow::centreOf ((i + 1) % 4));
        // The hold is short here, since no report is expected. `hover` already returned at once
        // because the overlay reads as ended.
        click (150);
        EXPECT_EQ (results.size(), 1u);
        pipette.reset();
    }
}

// A press on the magnifier itself neither picks nor moves it; after the release it jumps to sit
// beside the cursor, which is now over its old centre.
TEST_F (ColourPipette, AClickOnTheMagnifierIsIgnoredAndEscapeCancelsEvenWithAClick)
{
    QuadrantWindow window;
    start();
    hover (QuadrantWindow::centreOf (0));

    // Pressed before the magnifier can move away: the press lands on it.
    ASSERT_NE (pipette->getOverlay(), nullptr);
    const auto onMagnifier = pipette->getOverlay()->getScreenBounds().getCentre();
    const auto magnifierPosition = overlayPosition();
    pointer.moveTo (onMagnifier.x, onMagnifier.y);
    pointer.pressLeft();
    pumpMessages (80);
    EXPECT_EQ (overlayPosition(), magnifierPosition); // not updated while pressed on it either
    pointer.releaseLeft();
    runMessageLoopUntil ([&] { return overlayPosition() == onMagnifier + juce::Point<int> (18, 18); }, 3000);

    EXPECT_TRUE (results.empty());
    ASSERT_NE (pipette->getOverlay(), nullptr);
    EXPECT_EQ (overlayPosition(), onMagnifier + juce::Point<int> (18, 18));

    // Escape together with a click elsewhere.
    hover (QuadrantWindow::centreOf (3));
    // Escape is pressed before the left button. The single reported value is 0 rather than the
    // quadrant's colour, and the pipette ends.
    pointer.pressKey (RealPointer::escapeKey);
    pointer.pressLeft();
    runMessageLoopUntil ([&] { return ! results.empty(); }, 3000);
    pointer.releaseLeft();
    pointer.releaseKey (RealPointer::escapeKey);
    pumpMessages (60);

    EXPECT_EQ (results, std::vector<juce::uint32> { 0 });
    EXPECT_EQ (pipette->getOverlay(), nullptr);
    EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 0);
}

TEST_F (ColourPipette, ADeletedPipetteCallsNothingAndLeavesNoWindow)
{
    // The running pipette adds exactly one peer, its magnifier window. After `reset` the count
    // returns to its start, and a later Escape reaches no callback.
    const auto peersBefore = juce::ComponentPeer::getNumPeers();
    start();
    pumpMessages (50);
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), peersBefore + 1);

    pipette.reset();
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), peersBefore);
    EXPECT_EQ (countOnDesktop<WinMagnifierOverlay>(), 0);

    pointer.pressKey (RealPointer::escapeKey);
    pumpMessages (60);
    pointer.releaseKey (RealPointer::escapeKey);
    EXPECT_TRUE (results.empty());
}

TEST_F (ColourPipette, FollowsTheCursorAndFlipsNearTheScreensEdges)
{
    int width = 0, height = 0;
    RawScreen::getSize (width, height);
    start();

    // Near the right edge the magnifier flips to the cursor's left, at x - 159 (width - 1 - 159 =
    // width - 160). Near the bottom it flips above, at y - 192.
    const struct { juce::Point<int> cursor, expected; } cases[] = {
        { { 100, 100 },                { 118, 118 } },
        { { width - 1, 100 },          { width - 160, 118 } },
        { { 100, height - 1 },         { 118, height - 193 } },
        { { width - 1, height - 1 },   { width - 160, height - 193 } },
    };

    for (const auto& c : cases)
    {
        hover (c.cursor);
        EXPECT_EQ (overlayPosition(), c.expected) << c.cursor.toString();
    }
}

TEST (ColourPipettePlacement, SitsBesideTheCursorWithinTheUserArea)
{
    // Away from the edges the corner sits at the cursor plus (18, 18). The two "just fits" pairs
    // are consistent with a 141 x 174 magnifier: 1761 + 18 + 141 = 1920 fits, but 1762 flips to
    // 1762 - 159 = 1603. Likewise 848 + 18 + 174 = 1040 fits, while 849 flips to 849 - 192 = 657.
    // In the 150 x 150 area, 10 - 159 is clamped to 0.
    const struct { juce::Point<int> cursor; juce::Rectangle<int> userArea; juce::Point<int> expected; } cases[] = {
        { { 1900, 1000 }, { 0, 0, 1920, 1040 },      { 1741, 808 } },  // near the bottom-right corner
        { { 500, 400 },   { 0, 0, 1920, 1040 },      { 518, 418 } },
        { { 1761, 400 },  { 0, 0, 1920, 1040 },      { 1779, 418 } },  // just fits at the right
        { { 1762, 400 },  { 0, 0, 1920, 1040 },      { 1603, 418 } },
        { { 500, 848 },   { 0, 0, 1920, 1040 },      { 518, 866 } },   // just fits at the bottom
        { { 500, 849 },   { 0, 0, 1920, 1040 },      { 518, 657 } },
        { { 1930, 20 },   { 1920, 0, 1280, 1024 },   { 1948, 38 } },   // a second display
        { { 3190, 1010 }, { 1920, 0, 1280, 1024 },   { 3031, 818 } },
        { { 10, 10 },     { 0, 0, 150, 150 },        { 0, 0 } },       // flipped, then kept inside
        { { 300, 40 },    { 0, 30, 1920, 1010 },     { 318, 58 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WinMagnifierOverlay::placeBesideCursor (c.cursor, c.userArea), c.expected)
            << c.cursor.toString() << " in " << c.userArea.toString();
}

TEST (ColourPipettePlacement, TheDisplayIsTheFirstThatHoldsTheCursorElseTheNearest)
{
    using Area = juce::Rectangle<int>;
    const juce::Array<Area> sideBySide { Area (0, 0, 1920, 1080), Area (1920, 0, 1280, 1024) };
    const juce::Array<Area> mirrored { Area (0, 0, 1920, 1080), Area (0, 0, 1920, 1080) };
    const juce::Array<Area> apart { Area (0, 0, 100, 100), Area (200, 0, 100, 100) };
    // The second centre is nearer by a fraction of a pixel: whole pixels make it a tie.
    const juce::Array<Area> nearlyApart { Area (0, 1, 100, 100), Area (200, 0, 100, 100) };

    // The pattern is: the first area holding the cursor, else the one with the nearest centre,
    // with ties going to the earlier one. (1920, 500) lies in the second area because a
    // rectangle's right edge is exclusive. (150, 50) is 100 from both centres of `apart` and picks
    // 0, while (151, 50) picks 1.
    const struct { const juce::Array<Area>* displays; juce::Point<int> cursor; int expected; } cases[] = {
        { &sideBySide,  { 100, 100 },  0 },
        { &sideBySide,  { 2000, 100 }, 1 },
        { &sideBySide,  { 1920, 500 }, 1 },
        { &sideBySide,  { -50, 500 },  0 },
        { &sideBySide,  { 2500, 1050 }, 1 },
        { &mirrored,    { 500, 500 },  0 },
        { &apart,       { 150, 50 },   0 },
        { &nearlyApart, { 150, 50 },   0 },
        { &apart,       { 151, 50 },   1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WinMagnifierOverlay::findDisplayIndex (c.cursor, *c.displays), c.expected) << c.cursor.toString();

    // With no displays there is no index.
    EXPECT_EQ (WinMagnifierOverlay::findDisplayIndex ({ 0, 0 }, {}), -1);
}

TEST (ColourPipetteMagnifier, ShowsTheGrabEnlargedAndThePixelsColour)
{
    FakeScreen screen;
    WinMagnifierOverlay overlay (screen);
    const auto textArea = juce::Rectangle<int> (47, 150, 72, 20);
    const auto pillColour = juce::Colour (0xf2101018);

    // The same overlay runs the readable case first and the failing case second. So a failed grab
    // must replace the earlier cells with black rather than keep them.
    for (const bool failing : { false, true })
    {
        SCOPED_TRACE (failing);
        screen.failing = failing;
        overlay.updateAt (1000, 500);
        const auto snapshot = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);

        if (! failing)
            writePng (snapshot.rescaled (snapshot.getWidth() * 3, snapshot.getHeight() * 3, juce::Graphics::lowResamplingQuality),
                      screenshotFolder().getChildFile ("colour_pipette_magnifier.png"));

        // Each screen pixel is a 9 x 9 cell of the lens, in place; the framed centre cell included.
        for (int row = 0; row < 15; ++row)
        {
            for (int column = 0; column < 15; ++column)
            {
                // Cells are 9 px apart, the first centred at (7, 7), so the centre cell (7, 7)
                // lands at (70, 70). Only cells whose centres lie within 60 px of the lens centre
                // are checked.
                const juce::Point<float> cellCentre (7.0f + 9.0f * (float) column, 7.0f + 9.0f * (float) row);

                if (cellCentre.getDistanceFrom ({ 70.5f, 70.5f }) < 60.0f)
                {
                    ASSERT_EQ (snapshot.getPixelAt ((int) cellCentre.x, (int) cellCentre.y).getARGB(),
                               failing ? 0xff000000u : FakeScreen::blockColour (column, row)) << column << ", " << row;
                }
            }
        }

        // The current colour follows `readScreenPixel`, not the block. The swatch at (32, 160)
        // shows it, and the label area must hold ink that differs from the pill's ground.
        const auto expected = juce::Colour (failing ? ScreenAccess::failedPixel : screen.pixel);
        EXPECT_EQ (overlay.getCurrentColour(), expected);
        EXPECT_TRUE (coloursClose (snapshot.getPixelAt (32, 160), expected));
        EXPECT_GT (countPixelsDifferentFrom (snapshot, textArea, pillColour), 20); // the label's text is drawn
    }
}

TEST (ColourPipetteMagnifier, TheLabelIsTheColoursSixHexDigits)
{
    // Alpha is dropped, as the 0x80 case shows, and the hex digits are upper case.
    const struct { juce::uint32 argb; const char* text; } cases[] = {
        { 0xff0abc0e, "#0ABC0E" },
        { 0xff000000, "#000000" },
        { 0xffffffff, "#FFFFFF" },
        { 0x80a1b2c3, "#A1B2C3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WinMagnifierOverlay::formatColourText (juce::Colour (c.argb)), juce::String (c.text));
}

} // namespace qm::tonquil::test
