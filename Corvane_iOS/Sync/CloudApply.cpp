/*
 * Helpers for writing fetched cloud records into the library: a log line, a notification sent from
 * the main queue, the copying of a home row's display fields, and a blocking lookup of a folder
 * name. The lookup reads the provider, then the file source, and turns the drive's asynchronous
 * reply into a bounded wait. Only a failed store read comes back as an error; the other dead ends
 * give an empty name, so a caller can tell "no name" from "could not read".
 */
#include "Corvane_iOS/Sync/CloudApply.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Core/FileProviderBasicRemote.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <mutex>

namespace CloudApply {

void logStart(const std::string& method, size_t count) {
    CXLogger::info("[LocalDBManager+Cloud] " + method + " " + std::to_string(count), false);
}

void postOnMain(const char* name) {
    DispatchQueue::main()->async([name] { NotificationCenter::defaultCenter()->post(name); });
}

void write(HomeResourceEntity& row, const HomeResourceDisplayType& from) {
    row.setDisplayType(rawValue(from.mediaDisplayType));
    row.setIsEnable(from.isEnable);
    row.setSequence(from.sequence.value_or(0));
    row.setCreateDate(from.createDate);
    row.setUpdateDate(from.updateDate);
}

Result<std::optional<std::string>> sourceFolderName(LocalDBManager& store, const UUID& fileSourceID,
                                                    const UUID& fileSourceProviderID) {
    using Name = std::optional<std::string>;
    auto provider = store.fetchFileSourceProvider(fileSourceProviderID);
    if (!provider) return provider.error();
    // Tested before the source is read, so a provider kind that needs no folder name costs one
    // store read and no drive request.
    if (!*provider || !needCustomizePath((*provider)->type)) return Name{};
    auto source = store.fetchFileSource(fileSourceID);
    if (!source) return source.error();
    if (!*source) return Name{};
    auto drive = makeFileProvider(**provider);
    if (!drive) return Name{};

    struct Answer {
        std::mutex mutex;
        Name name;
        DispatchSemaphore arrived{0};
    };
    // Shared with the callback, since the wait below may give up while the request is still
    // running; a late reply then writes into memory that is still alive.
    auto answer = std::make_shared<Answer>();
    drive->attributesOfItem((*source)->path,
                            [answer](std::shared_ptr<FileObject> item, std::optional<NSError>) {
                                {
                                    std::lock_guard lock(answer->mutex);
                                    if (item) answer->name = item->name();
                                }
                                // Signalled for an answer without an item too, so such an answer
                                // ends the wait at once instead of running into the time-out.
                                answer->arrived.signal();
                            });
    // A drive that never answers would hold the cloud apply for good: wait no longer than the
    // provider's own requests do, then go on as after an answer without an item.
    double timeout = URLRequest::defaultTimeoutInterval;
    // Only a remote drive with a session brings its own limit; for others the default request
    // time-out stands.
    if (auto remote = std::dynamic_pointer_cast<FileProviderBasicRemote>(drive))
        if (auto session = remote->session()) timeout = session->configuration().timeoutIntervalForRequest;
    if (!waitOnClock(answer->arrived, timeout)) {
        CXLogger::info("[LocalDBManager+Cloud] the drive did not name the file source's folder in time",
                       false);
        return Name{};
    }
    std::lock_guard lock(answer->mutex);
    return answer->name;
}

} // namespace CloudApply
