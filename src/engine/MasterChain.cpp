#include "MasterChain.h"

namespace qm::tonquil
{

// Placeholder until the master chain lands.
void TransientShaper::prepare (double newSampleRate) { sampleRate = newSampleRate; }
void MasterLimiter::prepare (double, int) {}
void MasterLimiter::reset() {}

} // namespace qm::tonquil
