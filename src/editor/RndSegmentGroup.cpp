/*
 * Holds the randomise row's buttons as one component, keeping the first, middle and last items
 * apart.
 */
#include "RndSegmentGroup.h"

namespace qm::tonquil
{

RndSegmentGroup::RndSegmentGroup() = default;
RndSegmentGroup::~RndSegmentGroup() = default;

// Stores plain pointers, so every item must outlive the group; a second call adds new children but
// leaves earlier ones in place.
void RndSegmentGroup::setItems (juce::Component& first, juce::Array<juce::Component*> middle, juce::Component& last)
{
    firstItem = &first;
    middleItems = std::move (middle);
    lastItem = &last;
    addAndMakeVisible (first);
    for (auto* item : middleItems)
        addAndMakeVisible (item);
    addAndMakeVisible (last);
}

void RndSegmentGroup::paint (juce::Graphics&) {}
void RndSegmentGroup::resized() {}

} // namespace qm::tonquil
