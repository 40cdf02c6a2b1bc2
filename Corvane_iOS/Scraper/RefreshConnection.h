#pragma once
// The source refresh's connection step: the provider object of a source's account, checked to
// answer before the refresh walks it. Each kind has its own way; the cloud drives renew their
// tokens first. The wait for the answer is bounded by kConnectTimeout seconds on the shared
// clock and covers a drive's whole chain (renewal, provider, check).
//
// Runs on the refresh queue and blocks it while it waits. A failure leaves no provider, takes
// the refresh's target out of the list it was given and logs one error line that names the
// kind and the account's id only: the account record holds the enciphered user name,
// password and tokens, so it is never printed.

#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"

#include <memory>
#include <optional>
#include <string>

class FileProvider;

namespace RefreshConnection {

inline constexpr double kConnectTimeout = 30.0;

struct Request {
    FileSourceProvider account;
    FileSource fileSource;
    std::string target;                    // the refresh's scan target
    std::optional<std::string> folderPath; // none: the whole source
    bool hasExistingItems = false;         // the library holds items in the refresh's scope
};

struct Outcome {
    std::shared_ptr<FileProvider> provider; // none on failure, and for otherDrives
    // A Local source's walk starts here (the folder path, or "/"); other kinds leave it.
    std::optional<std::string> searchPath;
};

// The provider to walk, or none. `refreshing` loses `request.target` on every failure, on
// otherDrives, and for a Local source whose folder is gone while the library holds nothing of
// it (that walk still starts). An answer that comes after the time-out changes nothing.
Outcome connect(const Request& request, const std::shared_ptr<ThreadSafeArray<std::string>>& refreshing);

// "kind <type>, id <account id>": what a log line may say of an account.
std::string safeDescription(const FileSourceProvider& account);

} // namespace RefreshConnection
