#include "OwnedCallOut.h"

namespace qm::tonquil
{
namespace
{
    /** A box inside a window: the keys that its content leaves stop here. Escape is JUCE's (it dismisses);
        Tab still moves the focus between the content's fields. */
    class BoxInWindow : public juce::CallOutBox
    {
    public:
        using juce::CallOutBox::CallOutBox;

        bool keyPressed (const juce::KeyPress& key) override
        {
            if (juce::CallOutBox::keyPressed (key))
                return true;

            return ! key.isKeyCode (juce::KeyPress::tabKey);
        }
    };
} // namespace

OwnedCallOut::OwnedCallOut (std::unique_ptr<juce::Component> contentToShow, juce::Component& target,
                            juce::Component& parentComponent, juce::LookAndFeel* lookAndFeel)
    : content (std::move (contentToShow)), parent (&parentComponent), pointAt (&target), alive (std::make_shared<bool> (true))
{
    if (lookAndFeel != nullptr)
        content->setLookAndFeel (lookAndFeel);

    // Given a parent, JUCE's box adds itself to it, placed within the parent's bounds.
    box = std::make_unique<BoxInWindow> (*content, targetArea(), parent.getComponent());

    if (lookAndFeel != nullptr)
        box->setLookAndFeel (lookAndFeel);

    box->setVisible (true);
    parentComponent.addComponentListener (this);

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

    if (auto* p = parent.getComponent())
        p->removeComponentListener (this);

    // The box goes first (it refers to its content), and neither keeps the owner's look-and-feel.
    if (box != nullptr)
        box->setLookAndFeel (nullptr);

    box.reset();
    content->setLookAndFeel (nullptr);
    content.reset();
}

juce::Rectangle<int> OwnedCallOut::targetArea() const
{
    auto* p = parent.getComponent();
    auto* t = pointAt.getComponent();

    if (p == nullptr || t == nullptr)
        return {};

    return p->getLocalArea (t, t->getLocalBounds());
}

void OwnedCallOut::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (wasResized && box != nullptr && &component == parent.getComponent())
        box->updatePosition (targetArea(), component.getLocalBounds());
}

} // namespace qm::tonquil
