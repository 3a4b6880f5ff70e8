#include "TonquilProcessor.h"

namespace qm::tonquil
{

// Placeholder until the loading chain lands.
void TonquilProcessor::parameterChanged (const juce::String&, float) {}

} // namespace qm::tonquil
