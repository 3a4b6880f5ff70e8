/*
 * A parameter knob built around a slider, with a ValueDragZone that drives that slider and takes
 * its reset value from a callback.
 */
#include "Knob.h"

namespace qm::tonquil
{

// Holds the slider by reference, so the zone must not outlive it.
Knob::ValueDragZone::ValueDragZone (juce::Slider& sliderToDrive, std::function<double()> defaultValueGetter)
    : slider (sliderToDrive), getDefault (std::move (defaultValueGetter))
{
}

Knob::ValueDragZone::~ValueDragZone() = default;
void Knob::ValueDragZone::mouseDown (const juce::MouseEvent&) {}
void Knob::ValueDragZone::mouseDrag (const juce::MouseEvent&) {}
void Knob::ValueDragZone::mouseDoubleClick (const juce::MouseEvent&) {}

Knob::Knob (juce::AudioProcessorValueTreeState&, const juce::String& id, const juce::String&, SlotColours,
            const juce::String&, juce::Colour)
    : parameterId (id), valueDragZone (slider, [this] { return defaultValue; })
{
}

Knob::~Knob() = default;
void Knob::resized() {}
juce::String Knob::formatValue (double) { return {}; }

} // namespace qm::tonquil
