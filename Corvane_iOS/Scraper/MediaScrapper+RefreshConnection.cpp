/*
 * Connects the account behind a source that is to be refreshed and hands back its provider, or
 * none. connect() passes the request to a Connector, which chooses by account kind: a local folder
 * is answered directly, while SMB, WebDAV and the cloud drives start an asynchronous connection
 * and block the caller until an answer or the time-out. The shared list of refreshing targets is
 * the state they all work on. A failed or timed-out attempt takes the request's target out and
 * logs one error, while a successful connection leaves it in for the refresh that follows.
 */
#include "Corvane_iOS/Scraper/RefreshConnection.h"

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/SMBServerConfig+FileProvider.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/FileManager.h"

#include <atomic>
#include <mutex>

namespace RefreshConnection {

namespace {

using T = FileSourceProviderType;
constexpr const char* kPrefix = "refreshAllMediaItemFiles - ";

// The words the drives' log lines use, and the class each drive's provider must be.
struct DriveKind {
    T type;
    const char* word;
    // Used only in the time-out line. It differs from `word` for Drive115 alone: "drive115" here
    // against "drive 115" there.
    const char* timeoutWord;
    bool (*isOwnClass)(const std::shared_ptr<FileProvider>&);
};
// A null provider gives false as well, since casting an empty pointer yields an empty one;
// webDAV() relies on that instead of a null check of its own.
template <class Provider> bool isA(const std::shared_ptr<FileProvider>& provider) {
    return std::dynamic_pointer_cast<Provider>(provider) != nullptr;
}
// Local, SMB and WebDAV are absent because run() handles them before it looks here. A kind found
// in neither place gets an empty outcome.
constexpr DriveKind kDrives[] = {
    {T::Dropbox, "dropbox", "dropbox", isA<DropboxFileProvider>},
    {T::OneDrive, "onedrive", "onedrive", isA<OneDriveFileProvider>},
    {T::GoogleDrive, "google drive", "google drive", isA<GoogleDriveFileProvider>},
    {T::BaiduDrive, "baidu drive", "baidu drive", isA<BaiduDriveFileProvider>},
    {T::AliyunDrive, "aliyun drive", "aliyun drive", isA<AliyunDriveFileProvider>},
    {T::Premiumize, "premiumize", "premiumize", isA<PremiumizeFileProvider>},
    {T::Yun139, "Yun139", "Yun139", isA<Yun139FileProvider>},
    {T::Drive123, "drive123", "drive123", isA<Drive123FileProvider>},
    {T::Drive115, "drive 115", "drive115", isA<Drive115FileProvider>},
    {T::Drive189, "drive 189", "drive 189", isA<Drive189FileProvider>},
};

// The pointer leads into the constant table, so it stays valid; null means that the kind has no
// entry.
const DriveKind* driveKind(T type) {
    for (const auto& kind : kDrives)
        if (kind.type == type) return &kind;
    return nullptr;
}

// A failure may be reported without an error, and the log line then reads "none".
std::string describe(const std::optional<NSError>& error) {
    return error ? error->localizedDescription() : std::string("none");
}

using Targets = std::shared_ptr<ThreadSafeArray<std::string>>;

void logFailure(const std::string& text) { CXLogger::error(kPrefix + text); }

// One connection attempt. The answer and the time-out race and the first decides, so a late
// answer neither fills the slot nor takes out the target of a refresh accepted since.
class Attempt {
public:
    Attempt(Targets refreshing, std::string target) : refreshing_(std::move(refreshing)), target_(std::move(target)) {}

    // The slot is filled before the signal, so a waiter woken by it finds the provider there. An
    // answer that comes after the time-out drops its provider.
    void connected(std::shared_ptr<FileProvider> provider) {
        if (settle()) {
            std::lock_guard lock(mutex_);
            provider_ = std::move(provider);
        }
        done_.signal();
    }
    // Takes the target out and logs, unless the time-out came first.
    void failed(const std::string& text) {
        if (settle()) {
            refreshing_->remove(target_);
            logFailure(text);
        }
        done_.signal();
    }
    // The provider, or none; logs `timeoutText` when no answer came in time.
    std::shared_ptr<FileProvider> wait(const std::string& timeoutText) {
        // How the wait ended is not looked at; settle() tells. Winning it here means that neither
        // connected() nor failed() came first, so the attempt has timed out.
        waitOnClock(done_, kConnectTimeout);
        if (settle()) {
            refreshing_->remove(target_);
            logFailure(timeoutText);
            return nullptr;
        }
        // After failed() the slot is still empty: the caller gets null, with the target already
        // removed and the failure logged.
        std::lock_guard lock(mutex_);
        return provider_;
    }

private:
    // True for the first caller only: the exchange gives it the old false, and every later caller
    // gets true back. With a time-out followed by a late failed(), the second call neither logs
    // nor touches the list.
    bool settle() { return !settled_.exchange(true); }

    const Targets refreshing_;
    const std::string target_;
    std::atomic<bool> settled_{false};
    std::mutex mutex_;
    std::shared_ptr<FileProvider> provider_;
    // Starts at 0, so wait() blocks until an answer signals. A signal sent before the wait begins
    // is kept and ends it at once.
    DispatchSemaphore done_{0};
};

// Starts the answer check of a provider; the attempt hears how it went.
void checkReachable(const std::shared_ptr<FileProvider>& provider, const std::shared_ptr<Attempt>& attempt,
                    const std::string& failureText, const std::string& who) {
    // The callback owns copies of all it needs, because it may run after the waiting caller has
    // timed out and returned.
    provider->isReachable([provider, attempt, failureText, who](bool reachable, std::optional<NSError> error) {
        if (reachable)
            attempt->connected(provider);
        else
            attempt->failed(failureText + describe(error) + " " + who);
    });
}

// Lives only for one connect() call and refers to the caller's request. Callbacks may outlast
// both, so they capture the attempt and copied strings, never `this`.
class Connector {
public:
    Connector(const Request& request, Targets refreshing) : request_(request), refreshing_(std::move(refreshing)) {}

    Outcome run() {
        switch (request_.account.type) {
        case T::Local: return local();
        case T::SMB: return {smb(), std::nullopt};
        case T::WebDAV: return {webDAV(), std::nullopt};
        default:
            if (auto kind = driveKind(request_.account.type)) return {drive(*kind), std::nullopt};
            // otherDrives: no provider for this kind, and nothing to say about it.
            refreshing_->remove(request_.target);
            return {};
        }
    }

private:
    // For failures found before an attempt is waited on. Once one is pending, its own settling
    // decides who removes the target, so that it happens once.
    void fail(const std::string& text) {
        refreshing_->remove(request_.target);
        logFailure(text);
    }
    std::string who() const { return safeDescription(request_.account); }
    std::shared_ptr<Attempt> attempt() const { return std::make_shared<Attempt>(refreshing_, request_.target); }

    Outcome local() {
        Outcome outcome;
        // Set before the provider is made, so even a failed outcome carries it. Without a folder
        // path the search starts at "/".
        outcome.searchPath = request_.folderPath.value_or("/");
        auto made = LocalFileProvider::make(URL::fileURLWithPath(request_.fileSource.path, true));
        if (!made) {
            fail("Failed to get local file provider " + who());
            return outcome;
        }
        outcome.provider = *made;
        // A source whose folder is gone and of which the library holds nothing ends at once;
        // its walk still runs.
        if (!request_.hasExistingItems && !FileManager::defaultManager().fileExists(request_.fileSource.path))
            refreshing_->remove(request_.target);
        return outcome;
    }

    std::shared_ptr<FileProvider> smb() {
        const auto& record = request_.account;
        const auto& share = request_.fileSource.share;
        // The server belongs to the account but the share to the file source, so both records are
        // needed.
        if (!record.server || !share) {
            fail("Failed to get smb file source config info: " + who());
            return nullptr;
        }
        SMBServerConfig config;
        config.name = record.name;
        config.server = *record.server;
        config.share = share;
        // As the full scan does: a server that needs the domain would refuse the refresh
        // without it.
        config.domain = record.domain;
        // The record keeps the user name and password encrypted. An absent one leaves its config
        // field unset.
        if (record.username) config.user = aesDecrypted(*record.username);
        if (record.password) config.password = aesDecrypted(*record.password);
        auto provider = smbFileProvider(config);
        if (!provider) {
            fail("Failed to get smb file provider " + who());
            return nullptr;
        }
        auto pending = attempt();
        std::string shareName = *share, account = who();
        provider->connectShare(shareName, [provider, pending, shareName, account](bool success,
                                                                                  std::optional<NSError> error) {
            if (success)
                pending->connected(provider);
            else
                pending->failed("Failed to connect smb share: " + shareName + ", " + describe(error) + " " + account);
        });
        return pending->wait("Connect to smb share time out " + who());
    }

    std::shared_ptr<FileProvider> webDAV() {
        const auto& record = request_.account;
        if (!record.server || !record.httpScheme || !record.httpPort) {
            fail("Failed to get web dav file source config info: " + who());
            return nullptr;
        }
        WebDAVServerConfig config;
        config.name = record.name;
        config.server = *record.server;
        config.httpScheme = *record.httpScheme;
        config.httpPort = *record.httpPort;
        config.path = record.path;
        if (record.username) config.user = aesDecrypted(*record.username);
        if (record.password) config.password = aesDecrypted(*record.password);
        auto provider = fileProvider(CloudFileConfig(config));
        // Also catches a null provider.
        if (!isA<WebDAVFileProvider>(provider)) {
            fail("Failed to get webdav file provider " + who());
            return nullptr;
        }
        auto pending = attempt();
        checkReachable(provider, pending, "Failed to connect webdav:  ", who());
        return pending->wait("Connect to webdav time out " + who());
    }

    std::shared_ptr<FileProvider> drive(const DriveKind& kind) {
        // Created before the token refresh, so a single time-out covers both the renewal and the
        // reachability check after it.
        auto pending = attempt();
        std::string word = kind.word, account = who(), name = request_.account.name;
        auto isOwnClass = kind.isOwnClass;
        SharedUtils::refreshCloudDriverToken(request_.account, [pending, word, account, name, isOwnClass](
                                                                   std::optional<FileSourceProvider> renewed) {
            // A refresh that returned no record and a record that gives no drive config end alike,
            // in the failure below.
            auto config = renewed ? driveConfig(*renewed) : std::nullopt;
            if (!config) return pending->failed("Failed to get " + word + " file source config info: " + account);
            // The name is the account's as the refresh read it; the rest is the renewed record's.
            std::visit(
                [&](auto& c) {
                    // Decided at compile time for each config type, so one without a `name` member
                    // still compiles and is left as it is.
                    if constexpr (requires { c.name = name; }) c.name = name;
                },
                *config);
            auto provider = fileProvider(*config);
            if (!provider || !isOwnClass(provider))
                return pending->failed("Failed to get " + word + " file provider " + account);
            checkReachable(provider, pending, "Failed to connect " + word + ": ", account);
        });
        return pending->wait(std::string("refresh token / connect to ") + kind.timeoutWord + " time out " + who());
    }

    const Request& request_;
    const Targets refreshing_;
};

} // namespace

// Goes into the log lines, so it holds just the kind and id, not the account's name, server or
// credentials.
std::string safeDescription(const FileSourceProvider& account) {
    return "kind " + rawValue(account.type) + ", id " + account.id.uuidString();
}

// Blocks the calling thread for kinds that connect remotely. An answer that had to be delivered on
// that same thread could not arrive before the time-out.
Outcome connect(const Request& request, const std::shared_ptr<ThreadSafeArray<std::string>>& refreshing) {
    return Connector(request, refreshing).run();
}

} // namespace RefreshConnection
