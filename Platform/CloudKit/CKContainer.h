#pragma once
// The default container: the account's status and its private database. The database is chosen
// at every call ($LUMORA_CLOUD, the device setting "cloudStoreURL", else the file in the cloud
// folder), so a changed setting takes effect at the next request.

#include "Platform/CloudKit/CKError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CKDatabase;

enum class CKAccountStatus { couldNotDetermine = 0, available = 1, restricted = 2, noAccount = 3, temporarilyUnavailable = 4 };

inline constexpr const char* CKAccountChangedNotification = "CKAccountChangedNotification";
// Posted (from a layer queue) when the store file was found damaged, not SQLite or not a file
// and was set aside for a new, empty store; userInfo "keptAt" and "reason" hold texts.
inline constexpr const char* CKStoreSetAsideNotification = "CKStoreSetAsideNotification";

// A store file set aside: where it is kept, unchanged, and why.
struct CKStoreSetAside {
    std::string keptAt;
    std::string reason;
};

class CKContainer {
public:
    static std::shared_ptr<CKContainer> defaultContainer();

    std::shared_ptr<CKDatabase> privateCloudDatabase() const;

    // Tells the account, not the network: the file store is available; a server is available
    // unless it refused the login or its URL cannot be used. Answers on a layer queue.
    void accountStatus(std::function<void(CKAccountStatus, std::optional<CKError>)> completion) const;
    // The same, waiting for the answer (for callers already off the main queue).
    std::pair<CKAccountStatus, std::optional<CKError>> accountStatusAndWait() const;

    // Where the store is, for the user: the store file's path or the server's address without
    // its credentials.
    std::string storeLocationDescription() const;

    // This device's id in the account: made once per container, kept in Library/CloudKit.
    std::string deviceIdentifier() const;

    // The last store file this process set aside, for a notice at launch that the notification
    // came too early for.
    static std::optional<CKStoreSetAside> storeSetAside();
};
