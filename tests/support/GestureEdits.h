#pragma once

#include <string>

namespace qm::tonquil::test
{

/** Whether a parameter's edits, as a host hears them in order ('b' a gesture begins, 'p' a change, 'e' the
    gesture ends), lie inside gestures, every gesture that begins also ending. */
inline bool editsInsideGestures (const std::string& edits)
{
    int open = 0;

    for (auto edit : edits)
    {
        if (edit == 'b')
            ++open;
        else if (edit == 'e' && --open < 0)
            return false;
        else if (edit == 'p' && open == 0)
            return false;
    }

    return open == 0;
}

} // namespace qm::tonquil::test
