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
    // Every request asks; the file is read again only when it is another file or was rewritten.
    struct Read {
        std::string path, id;
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
    };
    // Kept past exit: a worker may still push while the process ends.
    static NoDestructor<Read> lastRead;
    Read& last = *lastRead;
    auto same = [](const Read& read, const std::string& path, const struct stat& info) {
        return !read.id.empty() && read.path == path && read.device == info.st_dev &&
               read.inode == info.st_ino && read.modified.tv_sec == info.st_mtim.tv_sec &&
               read.modified.tv_nsec == info.st_mtim.tv_nsec;
    };
    static std::mutex m;
    std::lock_guard lock(m);
    std::string folder = FileManager::defaultManager().libraryDirectory() + "/CloudKit";
    std::string path = folder + "/device-id";
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && same(last, path, info)) return last.id;
    (void)ContainerFile::openFolder(folder, true, 0700);
    std::string id;
    // A link in the file's place is read as no identifier, and set aside by the write.
    bool read = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (read)
        if (std::ifstream in(path); in) std::getline(in, id);
    if (id.empty()) {
        id = UUID().uuidString();
        FileManager::defaultManager().writeAtomically(path, Data(std::string_view(id + "\n")), 0600);
        read = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    // Kept only when the file is still the one read (or written) here.
    last = Read{};
    struct stat now {};
    if (read && ::lstat(path.c_str(), &now) == 0 && now.st_ino == info.st_ino && now.st_dev == info.st_dev &&
        now.st_mtim.tv_sec == info.st_mtim.tv_sec && now.st_mtim.tv_nsec == info.st_mtim.tv_nsec)
        last = Read{path, id, info.st_dev, info.st_ino, info.st_mtim};
    return id;
}

std::optional<CKStoreSetAside> CKContainer::storeSetAside() {
    return cloudkit::CloudStore::storeSetAside();
}
