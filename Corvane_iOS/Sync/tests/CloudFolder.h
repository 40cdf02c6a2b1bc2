#pragma once
// The file back end of the cloud store for tests and benchmarks: LUMORA_CLOUD names the folder
// of the store file. Also the device's memory of the zones (created, subscribed, change
// tokens), which a test forgets when it starts a device on a new store.

#include "Corvane_iOS/Sync/SyncTypes.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// This device forgets every zone it created or subscribed to and where it stopped reading.
inline void forgetZoneDefaults() {
    auto d = UserDefaults::standard();
    for (auto zone : allRecordZones())
        for (auto suffix : {".created", ".subscriptionCreated", ".zoneToken"})
            d->removeObject(recordZoneName(zone) + std::string(suffix));
}

// The cloud layer opens the store file in `folder` (made when missing).
inline void useCloudFolder(const std::string& folder) {
    std::filesystem::create_directories(folder);
    setenv("LUMORA_CLOUD", folder.c_str(), 1);
    UserDefaults::standard()->removeObject("cloudStoreURL");
}

inline std::string freshCloudFolder() {
    return FileManager::defaultManager().temporaryDirectory() + "/cloud-" + UUID().uuidString();
}

// A store file of its own for one test, so that what the test pushes is read by no later test
// of the program; the earlier LUMORA_CLOUD comes back, and the folder goes, when it ends.
class ScopedCloudFolder {
public:
    ScopedCloudFolder() : path_(freshCloudFolder()) {
        if (const char* current = std::getenv("LUMORA_CLOUD")) previous_ = current;
        useCloudFolder(path_);
    }
    ~ScopedCloudFolder() {
        if (previous_)
            setenv("LUMORA_CLOUD", previous_->c_str(), 1);
        else
            unsetenv("LUMORA_CLOUD");
        std::filesystem::remove_all(path_);
    }
    ScopedCloudFolder(const ScopedCloudFolder&) = delete;
    ScopedCloudFolder& operator=(const ScopedCloudFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<std::string> previous_;
};
