/*
 * Tests for the randomise bar's widgets: the lockable button, the segment group that lays out and
 * paints the bar, and the intensity dragger. Each test takes a processor from ProcessorFixture,
 * whose parameter tree backs the widgets, and usually puts the widgets on a paper window on the
 * desktop. It drives them with PeerInput and then reads back three things: parameter values, the
 * gesture begins and ends that ParameterEvents counts, and pixels from component snapshots. The
 * threaded tests set parameters from another thread and then run the message loop until the
 * widgets catch up.
 */
#include "ProcessorFixture.h"
#include "processor/TonquilProcessor.h"
#include "ui/IntensityDragger.h"
#include "ui/LockableRndButton.h"
#include "ui/RndSegmentGroup.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <thread>

namespace qm::tonquil::test
{
namespace
{
    // The colours the tests look for in snapshots: the paper behind the widgets, the padlock drawn
    // on a locked button, and the end caps of the segment group.
    const juce::Colour paper { 0xfffbf6ec };
    const juce::Colour padlockRed { 0xffa8404c };
    const juce::Colour capPink { 0xfff49a9a };

    /** A window on paper, to put widgets on the desktop. */
    struct PaperWindow : public LookAndFeelWindow
    {
        using LookAndFeelWindow::LookAndFeelWindow;

        // Paper everywhere outside a widget, so a stray padlock-red or dark pixel can only come
        // from the widget itself.
        void paint (juce::Graphics& g) override { g.fillAll (paper); }
    };

    /** Counts what a parameter tells its listeners. */
    struct ParameterEvents : public juce::AudioProcessorParameter::Listener
    {
        // Registers itself on construction and unregisters in the destructor, so it must be
        // destroyed before the parameter; the tests keep it as a local that dies before the
        // fixture's processor.
        explicit ParameterEvents (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~ParameterEvents() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override { ++changes; }
        // A begin adds to begins and an end to ends, so the tests can check that every gesture
        // that starts also finishes.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

        juce::AudioProcessorParameter& parameter;
        int changes = 0, begins = 0, ends = 0;
    };

    // Paints the component into an image from its own bounds, so pixels can be checked without
    // reading the screen.
    juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds());
    }

    /** The bounds of the pixels that are (nearly) fully covered in `colour`. */
    juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Colour colour, int tolerance = 24)
    {
        // The box grows by uniting 1-by-1 rectangles, one per matching pixel. An empty result
        // means no pixel matched, which the tests read as "not drawn". The scan covers every pixel
        // of the image.
        juce::Rectangle<int> box;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (coloursClose (image.getPixelAt (x, y), colour, tolerance))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

        return box;
    }

    // Counts every matching pixel in the row, not one contiguous run: the shackle's two legs add
    // up while the hole between them does not.
    int countInRow (const juce::Image& image, int y, juce::Colour colour, int tolerance)
    {
        int count = 0;

        for (int x = 0; x < image.getWidth(); ++x)
            count += coloursClose (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;

        return count;
    }

    // Starts at 255, so an empty area returns 255. Dark text gives a low green value, and the
    // locked veil raises it: the test expects below 0x50 unlocked and above 0x80 locked.
    int darkestGreen (const juce::Image& image, juce::Rectangle<int> area)
    {
        int darkest = 255;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                darkest = juce::jmin (darkest, (int) image.getPixelAt (x, y).getGreen());

        return darkest;
    }
} // namespace

/** A processor for its parameter tree, with the settings file in a temporary folder. */
class RandomiseControlsTest : public ProcessorFixture
{
protected:
    // Reads the intensity as the host stores it: the normalised value is mapped back to plain
    // units and rounded, so a dragger showing 6.6 reads 7 here.
    int intensity() { return juce::roundToInt (parameter ("rnd_intensity").convertFrom0to1 (parameter ("rnd_intensity").getValue())); }

    // Shared by every widget in a test and declared after the processor, so it is destroyed before
    // the processor but after the locals that use it.
    TonquilLookAndFeel lookAndFeel;
};

//==============================================================================
using LockableRndButtonTest = RandomiseControlsTest;

// A right click changes the lock parameter as exactly one begin, change and end. It never reaches
// onClick, and the padlock appears and disappears in the snapshot.
TEST_F (LockableRndButtonTest, RightClickTogglesTheLockAsOneGestureAndShowsThePadlock)
{
    ParameterEvents events (parameter ("rnd_lock_samples"));
    PaperWindow window (lookAndFeel, 240, 34);
    LockableRndButton button ("SAMPLES");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.attachLockParameter (processor->parameters, "rnd_lock_samples");
    window.addAndMakeVisible (button);
    button.setBounds (0, 0, 120, 34);
    showOnDesktop (window);
    PeerInput input (window);

    const auto unlocked = snapshot (button);
    EXPECT_TRUE (boundsOfColour (unlocked, padlockRed).isEmpty());

    // The second argument makes the click come from the right button; a plain click would be a
    // left one.
    input.click (input.centreOf (button), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (parameter ("rnd_lock_samples").getValue(), 1.0f);
    EXPECT_TRUE (button.isLocked());
    EXPECT_EQ (events.begins, 1);
    EXPECT_EQ (events.changes, 1);
    EXPECT_EQ (events.ends, 1);
    EXPECT_EQ (clicks, 0);

    // The padlock shows, and the veil lightens the text beside it.
    const auto locked = snapshot (button);
    EXPECT_FALSE (boundsOfColour (locked, padlockRed).isEmpty());
    const juce::Rectangle<int> leftOfPadlock { 0, 0, 50, 34 };
    // The leftmost 50 px hold the label text. Its darkest green tells whether the veil covers it.
    EXPECT_LT (darkestGreen (unlocked, leftOfPadlock), 0x50);
    EXPECT_GT (darkestGreen (locked, leftOfPadlock), 0x80);
    // Saved as a picture for a person to look at; nothing checks the file.
    writePng (locked, screenshotFolder().getChildFile ("rnd_button_locked.png"));

    input.click (input.centreOf (button), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (parameter ("rnd_lock_samples").getValue(), 0.0f);
    EXPECT_EQ (events.begins, 2);
    EXPECT_EQ (events.ends, 2);
    EXPECT_EQ (clicks, 0);
    EXPECT_TRUE (boundsOfColour (snapshot (button), padlockRed).isEmpty());
}

// Each row gives the state before, the button, the drag distance, and what must follow. The two
// unlocked left rows show that this input normally presses and clicks. Locked left gestures must
// do neither. Right gestures always toggle the lock, even when dragged 3 px, and never press the
// button.
TEST_F (LockableRndButtonTest, SwallowedGesturesNeitherPressNorClick)
{
    PaperWindow window (lookAndFeel, 240, 34);
    LockableRndButton button ("KNOBS");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.attachLockParameter (processor->parameters, "rnd_lock_knobs");
    window.addAndMakeVisible (button);
    button.setBounds (0, 0, 120, 34);
    showOnDesktop (window);
    PeerInput input (window);
    ParameterEvents events (parameter ("rnd_lock_knobs"));

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const struct
    {
        const char* name;
        bool lockedBefore;
        juce::ModifierKeys buttonDown;
        float move;
        bool downWhileDragging;
        int clicks;
        bool lockedAfter;
    } cases[] {
        // The unlocked left gestures show that the same input presses and clicks an ordinary button.
        { "left click, unlocked", false, left, 0.0f, false, 1, false },
        { "left press and drag, unlocked", false, left, 3.0f, true, 1, false },
        { "left click, locked", true, left, 0.0f, false, 0, true },
        { "left press and drag, locked", true, left, 3.0f, false, 0, true },
        { "right press and drag, unlocked", false, right, 3.0f, false, 0, true },
        { "right press and drag, locked", true, right, 3.0f, false, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setFromHost ("rnd_lock_knobs", c.lockedBefore ? 1.0f : 0.0f);
        clicks = 0;
        // Reset per case. setFromHost changes the value without a gesture, so the gesture counts
        // stay at zero until the input acts.
        events.begins = events.ends = 0;

        const auto start = input.centreOf (button);
        input.press (start, c.buttonDown);

        if (c.move != 0.0f)
        {
            // Two moves, first 1 px and then the full distance, so the mouse is seen to travel
            // rather than jump.
            input.drag (start + juce::Point<float> (1.0f, 0.0f));
            input.drag (start + juce::Point<float> (c.move, 0.0f));
            EXPECT_EQ (button.isDown(), c.downWhileDragging);
        }

        input.release (start + juce::Point<float> (c.move, 0.0f));
        EXPECT_EQ (clicks, c.clicks);
        EXPECT_EQ (button.isLocked(), c.lockedAfter);
        EXPECT_FALSE (button.isDown());

        // Only a right gesture changes the lock and so makes one gesture; left gestures, locked or
        // not, make none.
        const int gestures = c.buttonDown.isRightButtonDown() ? 1 : 0;
        EXPECT_EQ (events.begins, gestures);
        EXPECT_EQ (events.ends, gestures);
    }
}

TEST_F (LockableRndButtonTest, RightClickWithoutLockParameter)
{
    PaperWindow window (lookAndFeel, 240, 34);
    LockableRndButton roundRobin ("RR"), unknownLock ("ODD");
    int roundRobinClicks = 0, unknownLockClicks = 0;
    roundRobin.onClick = [&] { ++roundRobinClicks; };
    unknownLock.onClick = [&] { ++unknownLockClicks; };
    // An ID with no parameter behind it, unlike the round-robin button, which gets no lock at all.
    unknownLock.attachLockParameter (processor->parameters, "rnd_lock_nothing");
    window.addAndMakeVisible (roundRobin);
    window.addAndMakeVisible (unknownLock);
    roundRobin.setBounds (0, 0, 120, 34);
    unknownLock.setBounds (120, 0, 120, 34);
    showOnDesktop (window);
    PeerInput input (window);

    // No lock at all: the right button is just another button.
    input.click (input.centreOf (roundRobin), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (roundRobinClicks, 1);

    // A lock ID that names no parameter: the right click is still the lock's, and nothing locks.
    EXPECT_EQ (unknownLock.lockValue, nullptr);
    input.click (input.centreOf (unknownLock), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (unknownLockClicks, 0);
    EXPECT_FALSE (unknownLock.isLocked());
    input.click (input.centreOf (unknownLock));
    EXPECT_EQ (unknownLockClicks, 1);
}

// Not on the desktop: the snapshot paints the button directly, so only the look-and-feel is
// needed.
TEST_F (LockableRndButtonTest, PadlockSizeFollowsTheButtonHeight)
{
    LockableRndButton button ("TUNING");
    button.setLookAndFeel (&lookAndFeel);
    button.attachLockParameter (processor->parameters, "rnd_lock_tuning");
    // A lock set from outside (host, preset) shows at the next paint.
    setFromHost ("rnd_lock_tuning", 1.0f);

    // Padlock side per button height: 13 px at 34 and 10 px at 20.
    const struct { int height; float side; } cases[] { { 34, 13.0f }, { 20, 10.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        button.setBounds (0, 0, 120, c.height);
        const auto image = snapshot (button);
        const auto box = boundsOfColour (image, padlockRed);

        // The square of the padlock starts 3 px below the top; the body fills its lower 60 % at 84 % of
        // its width, and the shackle reaches up close to its top.
        EXPECT_EQ (box.getBottom(), 3 + (int) c.side);
        EXPECT_GE (box.getY(), 3);
        EXPECT_LE (box.getY(), 4);
        // The padlock is centred on 60, the middle of the 120 px button.
        EXPECT_NEAR (box.getCentreX(), 60, 1);

        // Two rows above the padlock's bottom lies inside the body. At side 13 that is row 14, and
        // the body should span about 0.84 × 13 ≈ 11 px.
        const int bodyWidth = countInRow (image, 3 + (int) c.side - 2, padlockRed, 24);
        EXPECT_NEAR (bodyWidth, 0.84f * c.side, 1.0f);

        // Above the body, the shackle's two legs with the hole between them.
        const int shackleWidth = countInRow (image, 3 + juce::roundToInt (0.25f * c.side), padlockRed, 80);
        EXPECT_GE (shackleWidth, 2);
        EXPECT_LT (shackleWidth, bodyWidth / 2);
    }

    // Detached before the button is destroyed, so no widget still refers to the look-and-feel when
    // it goes.
    button.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (RndSegmentGroup, LaysOutTheEndsAndSharesTheMiddle)
{
    // Each case gives the width, the number of middle items and the expected widths. At 776 px the
    // 64 px ends leave 648, or six middles of 108. At 778 px, 650 / 7 = 92 remainder 6, so the
    // last middle takes 98. At 100 px the first takes 64, the last the remaining 36, and the
    // middles none. At 40 px the first is cut to 40 and nothing else fits.
    const struct
    {
        int width;
        int middle;
        int lastEnd;          // width of the last item
        std::vector<int> middleWidths;
    } cases[] {
        { 776, 6, 64, { 108, 108, 108, 108, 108, 108 } },
        { 778, 7, 64, { 92, 92, 92, 92, 92, 92, 98 } }, // 650 px: the last takes the remainder
        { 100, 2, 36, { 0, 0 } },
        { 40, 1, 0, { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        RndSegmentGroup group;
        group.setSize (c.width, 34);
        juce::Component first, last;
        std::vector<std::unique_ptr<juce::Component>> middle;
        juce::Array<juce::Component*> middlePointers;

        // emplace_back returns the new pointer, whose raw address goes to the group; the vector
        // keeps the components alive.
        for (int i = 0; i < c.middle; ++i)
            middlePointers.add (middle.emplace_back (std::make_unique<juce::Component>()).get());

        // Laid out at once, in child order first, middle, last.
        group.setItems (first, middlePointers, last);
        ASSERT_EQ (group.getNumChildComponents(), c.middle + 2);
        EXPECT_EQ (group.getChildComponent (0), &first);
        EXPECT_EQ (group.getChildComponent (c.middle + 1), &last);
        // setItems adds the items and makes them visible, so the group needs no separate calls.
        EXPECT_TRUE (middle.back()->isVisible());

        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, juce::jmin (c.width, 64), 34));
        EXPECT_EQ (last.getBounds(), juce::Rectangle<int> (c.width - c.lastEnd, 0, c.lastEnd, 34));

        // Walks the middles from the first item's right edge; ending exactly at the last item's x
        // shows there is no gap or overlap.
        int x = first.getRight();
        for (int i = 0; i < c.middle; ++i)
        {
            EXPECT_EQ (middle[(size_t) i]->getBounds(), juce::Rectangle<int> (x, 0, c.middleWidths[(size_t) i], 34)) << i;
            x += c.middleWidths[(size_t) i];
        }
        EXPECT_EQ (x, last.getX());
    }
}

TEST (RndSegmentGroup, PaintsCapsAndEvenSeparators)
{
    TonquilLookAndFeel lf;
    // A known accent, so the bar's middle can be matched exactly.
    lf.accentColour = juce::Colour (0xffebebeb);
    RndSegmentGroup group;
    group.setLookAndFeel (&lf);
    juce::Component first, last;
    std::vector<std::unique_ptr<juce::Component>> middle;
    juce::Array<juce::Component*> middlePointers;
    for (int i = 0; i < 6; ++i)
        middlePointers.add (middle.emplace_back (std::make_unique<juce::Component>()).get());
    group.setItems (first, middlePointers, last);
    group.setSize (776, 34);

    const auto image = snapshot (group);
    writePng (image, screenshotFolder().getChildFile ("rnd_segment_group.png"));
    const auto accent = lf.accentColour;
    // Row 17 is the vertical middle of the 34 px bar.
    const int mid = 17;

    // Pink caps at both ends, the accent between them, nothing outside the pill's rounded corners.
    EXPECT_EQ (image.getPixelAt (30, mid), capPink);
    EXPECT_EQ (image.getPixelAt (745, mid), capPink);
    EXPECT_EQ (image.getPixelAt (63, mid), capPink);
    EXPECT_EQ (image.getPixelAt (713, mid), capPink);
    EXPECT_EQ (image.getPixelAt (100, mid), accent);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (774, 32).getAlpha(), 0);
    EXPECT_FALSE (coloursClose (image.getPixelAt (400, 0), accent, 4)); // the outline

    // Seven separators, 108 px apart; between the caps no other column differs from the accent.
    for (int x : { 64, 712 })
        EXPECT_FALSE (coloursClose (image.getPixelAt (x, mid), capPink, 4)) << x;
    EXPECT_EQ (image.getPixelAt (65, mid), accent);

    std::vector<int> separators;
    // Columns 66 to 709 lie between the cap edges. At 776 px the separators fall 108 apart: 64,
    // then 172 through 604, then 712, seven in all.
    for (int x = 66; x < 710; ++x)
        if (! coloursClose (image.getPixelAt (x, mid), accent, 4))
            separators.push_back (x);
    EXPECT_EQ (separators, (std::vector<int> { 172, 280, 388, 496, 604 }));

    // Each runs from y 4.5 to 29.5: clear of the outline at both ends.
    EXPECT_EQ (image.getPixelAt (172, 3), accent);
    EXPECT_FALSE (coloursClose (image.getPixelAt (172, 5), accent, 4));
    EXPECT_FALSE (coloursClose (image.getPixelAt (172, 28), accent, 4));
    EXPECT_EQ (image.getPixelAt (172, 30), accent);

    // Without the plug-in's look-and-feel the bar is white.
    group.setLookAndFeel (nullptr);
    EXPECT_EQ (snapshot (group).getPixelAt (100, mid), juce::Colours::white);
}

//==============================================================================
class IntensityDraggerTest : public RandomiseControlsTest
{
protected:
    IntensityDraggerTest()
    {
        // The dragger sits at y 100 in a 280 px window, leaving room to drag up and down. The
        // input is created last, after the window is shown; the optional lets it wait until then.
        dragger.attach (processor->parameters, "rnd_intensity");
        window.addAndMakeVisible (dragger);
        dragger.setBounds (0, 100, 220, 80);
        showOnDesktop (window);
        input.emplace (window);
    }

    PaperWindow window { lookAndFeel, 220, 280 };
    IntensityDragger dragger;
    std::optional<PeerInput> input;
};

// Two pixels per percent: 20 px up from 5 gives 15. With shift, 0.08 per pixel: 5 + 1.6 = 6.6,
// stored as 7. Values clamp to 1..100, so -20 px (5 - 10) and -300 px with shift (5 - 24) both
// give 1, and 400 px (5 + 200) gives 100.
TEST_F (IntensityDraggerTest, DragsTwoPixelsPerPercentOrFineWithShift)
{
    EXPECT_EQ (dragger.value, 5.0);
    ParameterEvents events (parameter ("rnd_intensity"));

    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const struct
    {
        float up;
        int buttonAndKeys;
        double value;
        int stored;
    } cases[] {
        { 20.0f, left, 15.0, 15 },
        { 20.0f, left | shift, 5.0 + (double) (20.0f * 0.08f), 7 }, // 6.6 on screen as 7
        { -20.0f, left, 1.0, 1 },
        { -300.0f, left | shift, 1.0, 1 },
        { 400.0f, left, 100.0, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.up) + (c.buttonAndKeys & shift ? " shift" : ""));
        setFromHost ("rnd_intensity", 5.0f);
        ASSERT_EQ (dragger.value, 5.0);
        events.begins = events.ends = 0;

        const auto start = input->centreOf (dragger);
        input->press (start, juce::ModifierKeys (c.buttonAndKeys));
        // Halfway and then to the end, with the release at the final point, so the whole move
        // belongs to one press.
        input->drag (start - juce::Point<float> (0.0f, c.up / 2.0f));
        input->drag (start - juce::Point<float> (0.0f, c.up));
        input->release (start - juce::Point<float> (0.0f, c.up));
        // Lets queued updates finish before the dragger and parameter are read.
        pumpMessages (20);

        // The parameter holds the rounded value without taking the fraction away from the screen.
        EXPECT_NEAR (dragger.value, c.value, 1.0e-9);
        EXPECT_EQ (intensity(), c.stored);
        // One gesture from the press to the release, as a host in touch mode records it.
        EXPECT_EQ (events.begins, 1);
        EXPECT_EQ (events.ends, 1);
    }
}

TEST_F (IntensityDraggerTest, WheelStepsAndDoubleClickRestoresTheDefault)
{
    const auto centre = input->centreOf (dragger);

    // Shift: a tenth of the step; the parameter gets the rounded value.
    input->wheel (centre, 0.5f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (dragger.value, 5.5);
    EXPECT_EQ (intensity(), 6);
    input->wheel (centre, -0.5f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (dragger.value, 5.0);
    EXPECT_EQ (intensity(), 5);

    input->wheel (centre, 0.5f);
    EXPECT_EQ (dragger.value, 10.0);
    EXPECT_EQ (intensity(), 10);

    // Large deltas are clamped at both ends: 100 up and 1 down.
    input->wheel (centre, 20.0f);
    EXPECT_EQ (dragger.value, 100.0);
    input->wheel (centre, -20.0f);
    EXPECT_EQ (dragger.value, 1.0);
    EXPECT_EQ (intensity(), 1);

    // The double click's reset is a gesture of its own, after the two presses' (empty) ones.
    ParameterEvents events (parameter ("rnd_intensity"));
    input->move (centre);
    input->click (centre);
    input->click (centre);
    EXPECT_EQ (dragger.value, 5.0);
    EXPECT_EQ (intensity(), 5);
    EXPECT_EQ (events.begins, 3);
    EXPECT_EQ (events.ends, 3);

    // A wheel step: one gesture around its change.
    input->wheel (centre, 0.5f);
    EXPECT_EQ (events.begins, 4);
    EXPECT_EQ (events.ends, 4);
}

// A value set off the message thread changes nothing on screen until the message loop runs. The
// shown text is measured by its ink width against the outline of the expected string.
TEST_F (IntensityDraggerTest, HostChangeShowsOnceTheMessageLoopHasRun)
{
    auto inkWidth = [] (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds().getWidth();
    };

    // The text is drawn at 92 % of the dragger's 80 px height.
    const auto font = getTitleFont (80.0f * 0.92f);
    const auto textColour = contrastColour (lookAndFeel.accentColour);

    auto shownInk = [&]
    {
        return boundsOfColour (snapshot (dragger), textColour, 40);
    };

    // join makes sure the host's write has finished before the unchanged value is checked.
    std::thread ([this] { setFromHost ("rnd_intensity", 42.0f); }).join();
    EXPECT_EQ (dragger.value, 5.0);
    EXPECT_NEAR ((float) shownInk().getWidth(), inkWidth (font, "5%"), 3.0f);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return dragger.value == 42.0; }, 2000));
    const auto ink42 = shownInk();
    EXPECT_NEAR ((float) ink42.getWidth(), inkWidth (font, "42%"), 3.0f);
    // Centred in the 220 × 80 dragger: x 110 and y 40.
    EXPECT_NEAR (ink42.getCentreX(), 110, 4);
    EXPECT_NEAR (ink42.getCentreY(), 40, 6);
    writePng (snapshot (dragger), screenshotFolder().getChildFile ("rnd_intensity_42.png"));
}

TEST_F (RandomiseControlsTest, IntensityDraggerWithoutParameterStillCounts)
{
    IntensityDragger dragger;
    dragger.attach (processor->parameters, "no_such_parameter");
    // An unknown ID leaves the dragger without a parameter. It starts at 50, still clamps to
    // 1..100, and leaves the stored intensity at its 5.
    EXPECT_EQ (dragger.parameter, nullptr);
    EXPECT_EQ (dragger.value, 50.0);

    dragger.setValue (250.0);
    EXPECT_EQ (dragger.value, 100.0);
    dragger.setValue (-3.0);
    EXPECT_EQ (dragger.value, 1.0);
    EXPECT_EQ (intensity(), 5);
}

//==============================================================================
using IntensityDraggerThreads = RandomiseControlsTest;

// A host thread writes 1..100 in a loop while forty draggers are created, attached, set and
// destroyed on the message thread. Afterwards a final host value must still reach the steady
// dragger and any newly attached one.
TEST_F (IntensityDraggerThreads, HostAutomationWhileDraggersComeAndGo)
{
    PaperWindow window (lookAndFeel, 240, 100);
    IntensityDragger steady;
    steady.attach (processor->parameters, "rnd_intensity");
    window.addAndMakeVisible (steady);
    steady.setBounds (0, 0, 120, 100);
    showOnDesktop (window);

    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            setFromHost ("rnd_intensity", (float) (1 + i % 100));
            // A host sends automation at block rate, not in a spin; a spin starves the message thread under
            // ThreadSanitizer.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        // Destroyed at the end of each round, while the host thread may still be writing.
        auto dragger = std::make_unique<IntensityDragger>();
        dragger->attach (processor->parameters, "rnd_intensity");
        window.addAndMakeVisible (*dragger);
        dragger->setBounds (120, 0, 120, 100);
        dragger->setValue (50.0 + round); // the user drags while the host automates
        pumpMessages (3);
    }

    // The host thread stops and is joined before the final write, so no later automation can
    // overwrite 73.
    stop = true;
    host.join();
    std::thread ([this] { setFromHost ("rnd_intensity", 73.0f); }).join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return steady.value == 73.0; }, 2000));
    IntensityDragger late;
    late.attach (processor->parameters, "rnd_intensity");
    // A dragger attached after the change takes the parameter's current value straight away.
    EXPECT_EQ (late.value, 73.0);
}

} // namespace qm::tonquil::test
