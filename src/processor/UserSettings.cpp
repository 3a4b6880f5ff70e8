#include "UserSettings.h"

namespace qm::tonquil
{

// Placeholder until the settings file lands.
void loadSettings (UserSettings&) {}

} // namespace qm::tonquil
