#include "Corvane_iOS/Database/CoreDataStack.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/CorvaneModel.h"

CoreDataStack::CoreDataStack(std::string name, std::optional<std::string> storePath)
    : modelName(std::move(name)), kAppGroupIdentifier(AppConstants::appGroupIdentifier()), storePath_(std::move(storePath)) {}

NSPersistentContainer& CoreDataStack::storeContainer() {
    if (storeContainer_) return *storeContainer_;
    storeContainer_ = std::make_unique<NSPersistentContainer>(modelName, CorvaneModel::make());
    if (storePath_) storeContainer_->persistentStoreDescriptions().front().path = *storePath_;
    storeContainer_->loadPersistentStores([](const NSPersistentStoreDescription&, const Status& error) {
        if (error) CXLogger::error("Unresolved error " + error->localizedDescription());
    });
    return *storeContainer_;
}

std::shared_ptr<NSManagedObjectContext> CoreDataStack::backgroundContext() {
    if (!backgroundContext_) backgroundContext_ = storeContainer().newBackgroundContext();
    return backgroundContext_;
}

bool CoreDataStack::saveContext() {
    auto context = backgroundContext();
    bool saved = true;
    context->performAndWait([&] {
        if (!context->hasChanges()) return;
        if (auto error = context->save()) {
            CXLogger::error("Unresolved error " + error->localizedDescription());
            saved = false;
        }
    });
    return saved;
}
