#include "BandFilterBank.h"

namespace qm::tonquil
{

// Placeholder until the band split lands.
void BandFilterBank::prepare (double newSampleRate) { sampleRate = newSampleRate; }
void BandFilterBank::reset() {}

} // namespace qm::tonquil
