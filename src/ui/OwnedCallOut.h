#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qm::tonquil
{

/** A call-out box with its content, owned by whoever opened it, so that both go when the owner goes (a host
    closes the plug-in window at any moment, and nothing in an open box may then reach the window or its
    preset library). The box behaves as JUCE's own: modal, dismissed by a click outside, by Escape or by its
    content (findParentComponentOfClass<juce::CallOutBox>()->dismiss()). It is not dismissed when the
    process is not in the foreground: on Linux a plug-in window seldom counts as such.

    After a dismissal, onClosed is posted to the message thread; the owner then deletes this object. */
class OwnedCallOut
{
public:
    /** Shows `content` in a box pointing at `screenArea`, on the desktop, drawn with `lookAndFeel`. */
    OwnedCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea,
                  juce::LookAndFeel* lookAndFeel);
    ~OwnedCallOut();

    juce::Component& getContent() noexcept { return *content; }
    juce::CallOutBox& getBox() noexcept { return *box; }

    std::function<void()> onClosed;

private:
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::CallOutBox> box;
    std::shared_ptr<bool> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OwnedCallOut)
};

} // namespace qm::tonquil
