#pragma once

namespace qm::tonquil::test
{

/** JUCE installs a forgiving X error handler only in its standalone apps; a host brings its own. A bare
    test display lacks atoms that a window manager would have made (WM_PROTOCOLS, WM_STATE), and Xlib's
    default handler would end the process over JUCE's harmless use of them. Call before the first window. */
void installTolerantXErrorHandler();

} // namespace qm::tonquil::test
