#include "SamplePool.h"

namespace qm::tonquil
{

// Placeholder until the sample pool lands.
SamplePool::SamplePool() { formatManager.registerBasicFormats(); }

} // namespace qm::tonquil
