#pragma once
// Opens the SQLite store of a model and makes the context that works on it.
//
// The store file is "<name>.sqlite" in the application-support folder unless a
// description says otherwise. Loading creates the folder and the schema, runs
// the forward migrations from the stored version to the model's, and refuses
// a store written by a newer model (it is left untouched).

#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/NSManagedObjectModel.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct NSPersistentStoreDescription {
    std::string path;  // the store file
};

class NSPersistentContainer {
public:
    NSPersistentContainer(std::string name, std::shared_ptr<NSManagedObjectModel> model);

    const std::string& name() const { return name_; }
    const NSManagedObjectModel& managedObjectModel() const { return *model_; }
    // The folder that holds stores by default: the application-support folder.
    static std::string defaultDirectoryPath();

    std::vector<NSPersistentStoreDescription>& persistentStoreDescriptions() { return descriptions_; }

    // Loads the store synchronously; the handler runs before this returns,
    // with the error when loading failed.
    void loadPersistentStores(const std::function<void(const NSPersistentStoreDescription&, const Status&)>& handler);
    bool isLoaded() const { return loaded_; }

    // A new private-queue context on its own connection to the store. After a
    // failed load its every query and save fails with the load error.
    std::shared_ptr<NSManagedObjectContext> newBackgroundContext();

private:
    std::string name_;
    std::shared_ptr<NSManagedObjectModel> model_;
    std::vector<NSPersistentStoreDescription> descriptions_;
    bool loaded_ = false;
    NSError loadError_;
};
