#pragma once
// Which cloud store a sync test or benchmark runs against: a store file in a folder of its own
// (CloudFolder.h), or a fresh database on the PostgreSQL peer chosen by the device setting.

#include "Corvane_iOS/Sync/SyncTypes.h"
#include "Corvane_iOS/Sync/tests/CloudFolder.h"
#include "Corvane_iOS/Sync/tests/ServerDatabase.h"
#include "Corvane_iOS/Sync/tests/ZoneFetch.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/Dispatch/Task.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class Backend { file, server };

inline const char* backendTag(Backend backend) { return backend == Backend::file ? "file" : "server"; }
// The parameter's part of a test's name, for INSTANTIATE_TEST_SUITE_P.
inline const auto backendName = [](const auto& info) -> std::string {
    return info.param == Backend::file ? "File" : "Server";
};

// The cloud layer opens the server's database at `url`.
inline void useCloudServer(const std::string& url) { UserDefaults::standard()->set(url, "cloudStoreURL"); }

// One test's fresh cloud store; the device setting is cleared when it goes.
class CloudBackend {
public:
    explicit CloudBackend(Backend backend) {
        if (backend == Backend::server) {
            server_ = std::make_unique<ServerDatabase>();
            useCloudServer(server_->url());
            if (const char* current = std::getenv("LUMORA_CLOUD")) cloud_ = current;
        } else {
            folder_ = cloud_ = freshCloudFolder();
            useCloudFolder(folder_);
        }
    }
    ~CloudBackend() {
        UserDefaults::standard()->removeObject("cloudStoreURL");
        server_.reset();
    }
    CloudBackend(const CloudBackend&) = delete;
    CloudBackend& operator=(const CloudBackend&) = delete;

    // Empty on the file back end.
    std::string serverURL() const { return server_ ? server_->url() : std::string(); }
    // LUMORA_CLOUD as a second device of this account is given it.
    const std::string& cloud() const { return cloud_; }
    // The store file's folder; empty on the server back end.
    const std::string& folder() const { return folder_; }
    void removeFolder() {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

private:
    std::unique_ptr<ServerDatabase> server_;
    std::string folder_, cloud_;
};

// The command line that runs the device test host (beside this program) as another device of
// the same account: its own home, the same cloud store.
inline std::vector<std::string> secondDeviceCommand(const std::string& home, const std::string& cloud,
                                                    const std::string& serverURL) {
    auto host = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "sync_device_host").string();
    std::vector<std::string> argv = {"env", "LUMORA_HOME=" + home, "LUMORA_CLOUD=" + cloud, host};
    if (!serverURL.empty()) argv.insert(argv.end(), {"--server", serverURL});
    return argv;
}
