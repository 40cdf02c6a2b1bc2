/*
 * Reports the refused initialiser on stderr, then aborts without returning.
 */
#include "Corvane_iOS/SharedUI/Controls/ControlColors.h"

#include <cstdio>
#include <cstdlib>

void unsupportedInitializer() {
    std::fputs("Unsupported initializer init(), use init(frame:) instead\n", stderr);
    std::abort();
}
