/*
 * Mouse, wheel and paint handlers of the dragger that sets the randomise intensity, and attach,
 * which ties it to one parameter of a tree.
 */
#include "IntensityDragger.h"

namespace qm::tonquil
{

IntensityDragger::IntensityDragger() = default;
IntensityDragger::~IntensityDragger() = default;
// Keeps the tree by pointer and the ID by copy; the editor attaches it to rnd_intensity in the
// processor's tree, which outlives the editor.
void IntensityDragger::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& id) { parameters = &tree; parameterId = id; }
void IntensityDragger::setValue (double) {}
void IntensityDragger::syncFromParameter() {}
void IntensityDragger::mouseEnter (const juce::MouseEvent&) {}
void IntensityDragger::mouseExit (const juce::MouseEvent&) {}
void IntensityDragger::mouseDown (const juce::MouseEvent&) {}
void IntensityDragger::mouseDrag (const juce::MouseEvent&) {}
void IntensityDragger::mouseDoubleClick (const juce::MouseEvent&) {}
void IntensityDragger::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
void IntensityDragger::paint (juce::Graphics&) {}

} // namespace qm::tonquil
