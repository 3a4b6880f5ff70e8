#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qm::tonquil
{

/** Lays the randomise row's buttons side by side and paints them as one segmented pill with pink end
    caps. It does not own the buttons. */
class RndSegmentGroup : public juce::Component
{
public:
    RndSegmentGroup();
    ~RndSegmentGroup() override;

    void setItems (juce::Component& first, juce::Array<juce::Component*> middle, juce::Component& last);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Component* firstItem = nullptr;
    juce::Array<juce::Component*> middleItems;
    juce::Component* lastItem = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RndSegmentGroup)
};

} // namespace qm::tonquil
