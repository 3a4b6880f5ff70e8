#include "OwnedCallOut.h"

namespace qm::tonquil
{

OwnedCallOut::OwnedCallOut (std::unique_ptr<juce::Component> contentToShow, juce::Rectangle<int> screenArea,
                            juce::LookAndFeel* lookAndFeel)
    : content (std::move (contentToShow)), alive (std::make_shared<bool> (true))
{
    if (lookAndFeel != nullptr)
        content->setLookAndFeel (lookAndFeel);

    box = std::make_unique<juce::CallOutBox> (*content, screenArea, nullptr);

    if (lookAndFeel != nullptr)
        box->setLookAndFeel (lookAndFeel);

    box->setVisible (true);

    // The modal callback runs after the box has been dismissed; it may come after this object is gone.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([this, stillAlive = std::weak_ptr<bool> (alive)] (int)
    {
        // A copy: the owner usually deletes this object (and so onClosed) from inside the call.
        if (stillAlive.lock() != nullptr && onClosed != nullptr)
            if (auto closed = onClosed)
                closed();
    }), false);
}

OwnedCallOut::~OwnedCallOut()
{
    alive.reset();
    onClosed = nullptr;

    // The box goes first (it refers to its content), and neither keeps the owner's look-and-feel.
    if (box != nullptr)
        box->setLookAndFeel (nullptr);

    box.reset();
    content->setLookAndFeel (nullptr);
    content.reset();
}

} // namespace qm::tonquil
