#include "GuiTestSupport.h"
#include "ui/OwnedCallOut.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{
namespace
{
    struct Probe : public juce::Component
    {
        explicit Probe (bool& deletedFlag) : deleted (deletedFlag) { setSize (100, 60); }
        ~Probe() override { deleted = true; }
        bool& deleted;
    };

    /** A window that counts the keys that reach it. */
    struct KeyCountingWindow : public BoxHostWindow
    {
        using BoxHostWindow::BoxHostWindow;
        bool keyPressed (const juce::KeyPress&) override { ++keys; return true; }
        int keys = 0;
    };
} // namespace

TEST (OwnedCallOut, StaysOpenUntilDismissedThenTellsItsOwner)
{
    TonquilLookAndFeel lookAndFeel;
    BoxHostWindow window;
    showOnDesktop (window);
    bool deleted = false, closed = false;
    std::unique_ptr<OwnedCallOut> callOut;

    callOut = std::make_unique<OwnedCallOut> (std::make_unique<Probe> (deleted), window.anchor, window, &lookAndFeel);
    callOut->onClosed = [&] { closed = true; callOut.reset(); };

    // Not in the foreground (no window has the focus), the box stays open.
    pumpMessages (500);
    ASSERT_NE (callOut, nullptr);
    EXPECT_TRUE (callOut->getBox().isShowing());

    callOut->getContent().findParentComponentOfClass<juce::CallOutBox>()->dismiss();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return closed; }, 2000));
    EXPECT_TRUE (deleted);
}

// A box on the desktop needs a compositor; inside the window it is drawn with the window. It stays within the
// window when the window shrinks, and the keys its content leaves do not reach the window beneath.
TEST (OwnedCallOut, LiesInsideItsWindowAndKeepsItsKeys)
{
    TonquilLookAndFeel lookAndFeel;
    KeyCountingWindow window { { 840, 600, 30, 30 }, 1092, 808 };
    showOnDesktop (window);
    bool deleted = false;
    const auto desktopWindows = juce::Desktop::getInstance().getNumComponents();

    OwnedCallOut callOut (std::make_unique<Probe> (deleted), window.anchor, window, &lookAndFeel);
    pumpMessages (50);

    auto& box = callOut.getBox();
    EXPECT_EQ (box.getParentComponent(), &window);
    EXPECT_FALSE (box.isOnDesktop());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
    EXPECT_TRUE (window.getLocalBounds().contains (box.getBounds()));

    window.setSize (880, 651);
    pumpMessages (30);
    EXPECT_TRUE (window.getLocalBounds().contains (box.getBounds())) << box.getBounds().toString();

    PeerInput input (window);
    EXPECT_TRUE (input.key (juce::KeyPress ('a', 0, 'a')));
    EXPECT_TRUE (input.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (window.keys, 0);
}

TEST (OwnedCallOut, AnOwnerThatGoesTakesTheOpenBoxAlong)
{
    BoxHostWindow window;
    showOnDesktop (window);
    bool deleted = false, closed = false;

    {
        auto lookAndFeel = std::make_unique<TonquilLookAndFeel>();
        auto callOut = std::make_unique<OwnedCallOut> (std::make_unique<Probe> (deleted), window.anchor, window, lookAndFeel.get());
        callOut->onClosed = [&] { closed = true; };
        pumpMessages (50);
        callOut.reset();
        lookAndFeel.reset(); // nothing of the box still uses it
    }

    EXPECT_TRUE (deleted);
    EXPECT_EQ (window.getNumChildComponents(), 1); // the anchor alone
    pumpMessages (100);
    EXPECT_FALSE (closed);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

} // namespace qm::tonquil::test
