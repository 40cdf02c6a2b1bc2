/*
 * Answers from the passcode store alone and keeps no copy.
 */
#include "Corvane_iOS/Settings/AppLockState.h"

#include "Corvane_iOS/Settings/CXPasscodeStore.h"

bool isAppPasscodeSet() {
    return CXPasscodeStore::hasPasscode();
}
