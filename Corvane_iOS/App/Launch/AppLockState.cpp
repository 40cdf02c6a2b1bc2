/*
 * Asks the passcode store afresh on each call, keeping no copy here.
 */
#include "Corvane_iOS/App/Launch/AppLockState.h"

#include "Corvane_iOS/Settings/CXPasscodeStore.h"

bool isAppPasscodeSet() {
    return CXPasscodeStore::hasPasscode();
}
