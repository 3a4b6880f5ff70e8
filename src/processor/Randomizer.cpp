#include "Randomizer.h"

#include "TonquilProcessor.h"

namespace qm::tonquil
{

Randomizer::Randomizer (TonquilProcessor& owner) : processor (owner) {}

} // namespace qm::tonquil
