#pragma once
// Tells the user, once per run, that the library database was found damaged at launch: where
// the old file was kept and that the library now starts empty. Main thread only.

#include "Corvane_iOS/Database/CoreDataStack.h"

#include <string>

namespace DamagedLibraryNotice {

// The alert's message for `store`.
std::string message(const CoreDataStack::DamagedStore& store);
// Shows the alert when `stack`'s store was found damaged; true when it did.
bool show(const CoreDataStack& stack);
// The same for the shared library's store, once per run.
void showIfNeeded();

} // namespace DamagedLibraryNotice
