/*
 * Mouse and paint handlers of the label that shows the current preset's name.
 */
#include "PillLabel.h"

namespace qm::tonquil
{

void PillLabel::mouseDown (const juce::MouseEvent&) {}
void PillLabel::paint (juce::Graphics&) {}

} // namespace qm::tonquil
