#pragma once
// A record the user asked to keep, saved with the reason it could not be: the user is told "The
// provider could not be saved: No space left on device." rather than the first half alone. Run
// on the store's context; a failed save rolls back as CoreDataStack::saveContext does, and is
// logged the same way.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/CoreData/NSManagedObjectContext.h"

#include <memory>
#include <optional>
#include <string>

inline std::optional<NSError> saveStoreContext(NSManagedObjectContext& context) {
    if (!context.hasChanges()) return std::nullopt;
    auto error = context.save();
    if (error) CXLogger::error("Unresolved error " + error->localizedDescription());
    return error;
}

// `sentence` without its full stop ("The provider could not be saved").
inline NSError storeSaveFailure(const std::string& sentence, const NSError& cause) {
    NSError error("LocalDBManager", 1,
                  {{"NSLocalizedDescription", sentence + ": " + cause.localizedDescription() + "."}});
    error.underlyingError = std::make_shared<NSError>(cause);
    return error;
}
