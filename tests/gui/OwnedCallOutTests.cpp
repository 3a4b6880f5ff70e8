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
} // namespace

TEST (OwnedCallOut, StaysOpenUntilDismissedThenTellsItsOwner)
{
    installTolerantXErrorHandler();
    TonquilLookAndFeel lookAndFeel;
    bool deleted = false, closed = false;
    std::unique_ptr<OwnedCallOut> callOut;

    callOut = std::make_unique<OwnedCallOut> (std::make_unique<Probe> (deleted), juce::Rectangle<int> (200, 200, 20, 20), &lookAndFeel);
    callOut->onClosed = [&] { closed = true; callOut.reset(); };

    // Not in the foreground (no window has the focus), the box stays open.
    pumpMessages (500);
    ASSERT_NE (callOut, nullptr);
    EXPECT_TRUE (callOut->getBox().isShowing());

    callOut->getContent().findParentComponentOfClass<juce::CallOutBox>()->dismiss();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return closed; }, 2000));
    EXPECT_TRUE (deleted);
}

TEST (OwnedCallOut, AnOwnerThatGoesTakesTheOpenBoxAlong)
{
    installTolerantXErrorHandler();
    bool deleted = false, closed = false;

    {
        auto lookAndFeel = std::make_unique<TonquilLookAndFeel>();
        auto callOut = std::make_unique<OwnedCallOut> (std::make_unique<Probe> (deleted), juce::Rectangle<int> (200, 200, 20, 20), lookAndFeel.get());
        callOut->onClosed = [&] { closed = true; };
        pumpMessages (50);
        callOut.reset();
        lookAndFeel.reset(); // nothing of the box still uses it
    }

    EXPECT_TRUE (deleted);
    pumpMessages (100);
    EXPECT_FALSE (closed);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

} // namespace qm::tonquil::test
