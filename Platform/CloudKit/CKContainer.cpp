// The default container.

#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/Internal/CloudStore.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"

#include <fstream>
#include <mutex>
#include <sys/stat.h>

std::shared_ptr<CKContainer> CKContainer::defaultContainer() {
    // Never destroyed: background work may still reach it while the process exits.
    static NoDestructor<std::shared_ptr<CKContainer>> container(std::make_shared<CKContainer>());
    return *container;
}

std::shared_ptr<CKDatabase> CKContainer::privateCloudDatabase() const {
    // Never destroyed: background work may still reach it while the process exits.
    static NoDestructor<std::shared_ptr<CKDatabase>> database(std::make_shared<CKDatabase>());
    return *database;
}

std::pair<CKAccountStatus, std::optional<CKError>> CKContainer::accountStatusAndWait() const {
    auto override = cloudkit::accountOverride();
    if (override.error) return {CKAccountStatus::couldNotDetermine, override.error};
    if (override.status) return {*override.status, std::nullopt};
    // No request is made: an outage shows on requests (codes 3 and 4), not as a lost account.
    auto store = cloudkit::CloudStore::current();
    if (store->unusableLocation() || store->credentialsRefused()) return {CKAccountStatus::noAccount, std::nullopt};
    return {CKAccountStatus::available, std::nullopt};
}

void CKContainer::accountStatus(std::function<void(CKAccountStatus, std::optional<CKError>)> completion) const {
    auto answer = accountStatusAndWait();
    DispatchQueue::global(DispatchQoS::utility)->async([completion, answer] { completion(answer.first, answer.second); });
}

std::string CKContainer::storeLocationDescription() const {
    auto location = cloudkit::CloudStore::currentLocationDescription();
    if (location.rfind("file:", 0) == 0) location.erase(0, 5);
    return location;
}

std::string CKContainer::deviceIdentifier() const {
    static std::mutex m;
    std::lock_guard lock(m);
    std::string folder = FileManager::defaultManager().libraryDirectory() + "/CloudKit";
    (void)ContainerFile::openFolder(folder, true, 0700);
    std::string path = folder + "/device-id";
    std::string id;
    // A link in the file's place is read as no identifier, and set aside by the write.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        if (std::ifstream in(path); in) std::getline(in, id);
    if (id.empty()) {
        id = UUID().uuidString();
        FileManager::defaultManager().writeAtomically(path, Data(std::string_view(id + "\n")), 0600);
    }
    return id;
}

std::optional<CKStoreSetAside> CKContainer::storeSetAside() {
    return cloudkit::CloudStore::storeSetAside();
}
