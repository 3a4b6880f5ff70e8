// Kept apart from JUCE's headers, whose names clash with Xlib's macros.
#include <X11/Xlib.h>

namespace qm::tonquil::test
{

namespace
{
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

void installTolerantXErrorHandler()
{
    static const bool installed = [] { XSetErrorHandler (ignoreXError); return true; }();
    (void) installed;
}

} // namespace qm::tonquil::test
