#include "Corvane_iOS/App/Launch/AppLockState.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"

bool isAppPasscodeSet() {
    // Presence only: the passcode store decides how it is kept.
    return CXDefaults::string("userPasscode").has_value();
}
