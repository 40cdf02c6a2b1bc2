#pragma once
// The library database's one persistent container and its one background
// context. Made once, by LocalDBManager; nothing else opens the store.
//
// The store is "<Application Support>/<modelName>.sqlite". Its members are
// made on first use; the shared service reads backgroundContext() while it is
// being built, so the store is open before any other thread can reach it.

#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/NSPersistentContainer.h"

#include <memory>
#include <optional>
#include <string>

class CoreDataStack {
public:
    // `storePath` replaces the default file (tests and benchmarks).
    explicit CoreDataStack(std::string modelName, std::optional<std::string> storePath = std::nullopt);

    const std::string modelName;
    // Not used: the store is not placed in an app-group container.
    const std::string kAppGroupIdentifier;

    // Loads the store on first use; a load failure is logged once and the
    // container stays in use (every later query and save then fails).
    NSPersistentContainer& storeContainer();
    std::shared_ptr<NSManagedObjectContext> backgroundContext();

    // Saves the context when it has changes. A failed save is rolled back so
    // that later saves are not poisoned; the error is logged (without row
    // values) and false is returned. Runs on the context (waits when called
    // from elsewhere).
    bool saveContext();

private:
    std::optional<std::string> storePath_;
    std::unique_ptr<NSPersistentContainer> storeContainer_;
    std::shared_ptr<NSManagedObjectContext> backgroundContext_;
};
