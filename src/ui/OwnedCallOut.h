#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qm::tonquil
{

/** A call-out box with its content, owned by whoever opened it, so that both go when the owner goes (a host
    closes the plug-in window at any moment, and nothing in an open box may then reach the window or its
    preset library).

    The box lies inside a window, as a child of `parent`, pointing at `pointAt`: a desktop-level box needs a
    compositing window manager, without which it shows on a black rectangle. Within the window it behaves as
    JUCE's own: modal, dismissed by a click elsewhere in the program, by Escape or by its content
    (findParentComponentOfClass<juce::CallOutBox>()->dismiss()). Nothing else dismisses it: neither the
    process leaving the foreground (on Linux a plug-in window seldom counts as foreground) nor the host's
    window losing the focus. Keys that the content leaves go no further than the box, so the window beneath
    does not act on them. When the parent is resized, the box is placed again to fit it.

    After a dismissal, onClosed is posted to the message thread; the owner then deletes this object. */
class OwnedCallOut : private juce::ComponentListener
{
public:
    /** Shows `content` in a box inside `parent`, pointing at `pointAt` (a component shown in `parent`), drawn
        with `lookAndFeel`. The parent must outlive this object or be the owner that deletes it. */
    OwnedCallOut (std::unique_ptr<juce::Component> content, juce::Component& pointAt, juce::Component& parent,
                  juce::LookAndFeel* lookAndFeel);
    ~OwnedCallOut() override;

    juce::Component& getContent() noexcept { return *content; }
    juce::CallOutBox& getBox() noexcept { return *box; }

    std::function<void()> onClosed;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** The bounds of `pointAt` in the parent's coordinates (the canvas may be scaled). */
    juce::Rectangle<int> targetArea() const;

    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::CallOutBox> box;
    juce::Component::SafePointer<juce::Component> parent, pointAt;
    std::shared_ptr<bool> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OwnedCallOut)
};

} // namespace qm::tonquil
