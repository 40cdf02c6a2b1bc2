#pragma once
// Tells the user, once per run, that the library database was found damaged at launch: where
// the old file was kept and that the library now starts empty. Likewise for the sync store
// file of this machine's devices, also when that is found damaged later in the run. Each
// notice also goes to the log. Main thread only.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Platform/CloudKit/CKContainer.h"

#include <string>

namespace DamagedLibraryNotice {

// The alert's message for `store`.
std::string message(const CoreDataStack::DamagedStore& store);
std::string message(const CKStoreSetAside& store);
// Shows the alert when `stack`'s store was found damaged; true when it did.
bool show(const CoreDataStack& stack);
// Shows the alert for a sync store that was set aside.
void show(const CKStoreSetAside& store);
// The same for the shared library's store and the sync store, once per run; from the first
// call on, a sync store set aside later is told when it happens.
void showIfNeeded();

} // namespace DamagedLibraryNotice
