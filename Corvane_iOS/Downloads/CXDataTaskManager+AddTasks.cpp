/*
 * Turns library items, browsed files and media-server versions into download tasks and hands them
 * to the manager's list. A request for a library item or browsed file first passes the Aliyun
 * reminder; server versions start at the next gate, the cellular check. Only after the gates is a
 * task built by the matching makeDownloadTask and added. Single requests run their completion
 * directly in the gate's callback, while batches do their look-ups on a global queue and post the
 * answer to the main queue. The manager is held weakly while a question may be open: if it is gone
 * by then, a single request ends without calling its completion, and a batch answers with an empty
 * list.
 */
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/MediaServer/MediaServerMediaSource.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/PercentEncoding.h"

#include <algorithm>
#include <limits>

namespace {

// Marks a size the library record or the server did not give. It is the largest int64_t, so adding
// anything positive to it overflows; compare with it before doing arithmetic on a task's size.
constexpr int64_t unknownFileSize = std::numeric_limits<int64_t>::max();
// While this flag reads false, which is also the default for an unset key, the reminder can
// appear; once it is true both gates below let the download through without asking.
constexpr const char* remindAliyunKey = "isRemindAliyunDriveDownload";

// Trailing slashes go first, so "/tv/Show/" gives "Show" and not an empty name. A name without a
// slash comes back whole, and "/" alone gives an empty string.
std::string lastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A missing type counts as local, so an item that does not say where it comes from is refused
// before any look-up.
bool isLocal(const std::optional<FileSourceProviderType>& type) {
    return !type || *type == FileSourceProviderType::Local;
}

// The Aliyun reminder, completion form: `next` runs when the download may go on.
void aliyunGate(bool isAliyun, const std::function<bool()>& rightActive, std::function<void()> next) {
    // The order of the tests matters: rightActive may dereference a provider id that exists only
    // for Aliyun items, so it must not run when isAliyun is false. It is also skipped once the
    // flag is set.
    if (!isAliyun || CXDefaults::boolForKey(remindAliyunKey, false) || rightActive()) return next();
    CXUtils::remindAliyunThirdPartyDownloadPermission(std::move(next));
}

// Same tests in the same order, but the caller is told yes or no, which lets a batch answer its
// own caller when the user declines. When no reminder is due, the answer comes at once on the
// calling thread.
void aliyunGateAsync(bool isAliyun, const std::function<bool()>& rightActive, std::function<void(bool)> answer) {
    if (!isAliyun || CXDefaults::boolForKey(remindAliyunKey, false) || rightActive()) return answer(true);
    CXUtils::remindAliyunThirdPartyDownloadPermissionAsync(std::move(answer));
}

// The list and the message are copied into the block, so the caller's variables may end before the
// main queue gets to it. An empty completion is dropped here, which is why the batch code passes
// it on unchecked.
template <class Added>
void answerOnMain(std::function<void(Added, std::optional<std::string>)> completion, Added added,
                  std::optional<std::string> message) {
    if (!completion) return;
    DispatchQueue::main()->async([completion, added = std::move(added), message] { completion(added, message); });
}

} // namespace

// Makes one path component from a name that may come from a server: separators and control bytes
// become "_", so "a/b.mkv" turns into "a_b.mkv". The result is never empty and is at most 240
// bytes long.
std::string safeDownloadFileName(const std::string& name) {
    std::string safe;
    safe.reserve(name.size());
    // The bytes must be read as unsigned: where char is signed, the bytes of a UTF-8 character
    // would be negative, pass the test for less than 0x20 and be replaced.
    for (unsigned char c : name)
        safe.push_back(c == '/' || c == '\\' || c < 0x20 || c == 0x7f ? '_' : static_cast<char>(c));
    // "." and ".." name directories, so neither can serve as a file's name.
    if (safe.empty() || safe == "." || safe == "..") return "download";
    // A file name may hold 255 bytes; a server's name (85 CJK characters) can hold more, and the
    // move after a whole transfer would fail. Cut the stem on a character's boundary, keep the
    // extension, and leave room for the "(n)" a clash adds.
    constexpr size_t longest = 240;
    if (safe.size() <= longest) return safe;
    std::string extension;
    // A dot counts as the start of an extension only if it is not the first byte and at most 16
    // bytes remain from it on. Otherwise a dot early in a long title would make most of the name
    // an "extension", and the subtraction below could wrap round.
    if (auto dot = safe.rfind('.'); dot != std::string::npos && dot > 0 && safe.size() - dot <= 16)
        extension = safe.substr(dot);
    // safe[cut] is the first byte dropped; while it is a UTF-8 continuation byte, the cut lies
    // inside a character and moves back. With 85 three-byte characters and ".mkv" (259 bytes), cut
    // starts at 236 and stops at 234, which keeps 78 characters and gives 238 bytes.
    size_t cut = longest - extension.size();
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    return safe.substr(0, cut) + extension;
}

// ---- Library items ---------------------------------------------------------------------------

std::shared_ptr<CXDownloadTask> CXDataTaskManager::makeDownloadTask(const MediaItem& mediaItem) {
    // Null means the item cannot be downloaded: an id is missing, or its provider or source record
    // was not found. The task is only built here; the caller adds it.
    if (!mediaItem.fileSourceProviderID || !mediaItem.fileSourceID) return nullptr;
    auto provider = LocalDBManager::shared().fetchFileSourceProvider(*mediaItem.fileSourceProviderID);
    auto source = LocalDBManager::shared().fetchFileSource(*mediaItem.fileSourceID);
    if (!provider || !*provider || !source || !*source) return nullptr;
    // The size is taken only when both localInfo and its fileSize are there.
    auto size = mediaItem.localInfo && mediaItem.localInfo->fileSize ? *mediaItem.localInfo->fileSize : unknownFileSize;
    // The file name comes from realPath, while the task keeps path as its location. The driver
    // follows the type in the stored provider record, not the one copied into the item.
    return CXDownloadTask::make(uniqueDownloadFileName(lastComponent(mediaItem.realPath)).second, mediaItem.path,
                                mediaItem.cloudDriveFileID, std::nullopt, driverTypeFor((*provider)->type),
                                mediaItem.id, mediaItem.fileSourceProviderID, mediaItem.fileSourceID, size,
                                mediaItem.progress);
}

// The completion gets true once the task is in the list, false with a message for a local item,
// and false without one when no task could be built.
void CXDataTaskManager::addDownloadTask(const MediaItem& mediaItem, AddCompletion completion) {
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    // The item is captured by value, since the questions may still be open after the caller has
    // returned.
    auto afterCellular = [weak, mediaItem, completion] {
        auto manager = weak.lock();
        if (!manager) return;
        if (isLocal(mediaItem.fileSourceProviderType)) {
            if (completion) completion(false, localized("DownloadManager.UI.alert.FileExist"));
            return;
        }
        auto task = manager->makeDownloadTask(mediaItem);
        if (!task) {
            if (completion) completion(false, std::nullopt);
            return;
        }
        manager->addTask(task);
        if (completion) completion(true, std::nullopt);
    };
    // An Aliyun item without a provider id skips the reminder, because there is no account to ask
    // about and the lambda below dereferences the id. It then fails in makeDownloadTask and is
    // answered with false.
    bool aliyun = mediaItem.fileSourceProviderType == FileSourceProviderType::AliyunDrive &&
                  mediaItem.fileSourceProviderID.has_value();
    auto providerId = mediaItem.fileSourceProviderID;
    aliyunGate(aliyun, [providerId] { return SharedUtils::isAliyunThirdPartyVIPActive(*providerId); },
               [afterCellular] { CXUtils::checkCellularAccessBeforeDownload(afterCellular); });
}

// Asks the reminder and the cellular question once for the whole batch. An empty list without a
// message means that a gate stopped it or that no item gave a task.
void CXDataTaskManager::addDownloadTasks(const std::vector<MediaItem>& mediaItems, MediaItemsAdded completion) {
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    DispatchQueue::global()->async([weak, mediaItems, completion] {
        auto firstAliyun = std::find_if(mediaItems.begin(), mediaItems.end(), [](const MediaItem& item) {
            return item.fileSourceProviderType == FileSourceProviderType::AliyunDrive;
        });
        bool aliyun = firstAliyun != mediaItems.end();
        // The first Aliyun item decides for the whole batch; without its account nothing is added.
        if (aliyun && !firstAliyun->fileSourceProviderID) return answerOnMain<std::vector<MediaItem>>(completion, {}, {});
        // Copied out of the list because firstAliyun points into this block's own capture, which
        // may be gone while the reminder is still open.
        std::optional<UUID> providerId = aliyun ? firstAliyun->fileSourceProviderID : std::nullopt;
        aliyunGateAsync(aliyun, [providerId] { return SharedUtils::isAliyunThirdPartyVIPActive(*providerId); },
                        [weak, mediaItems, completion](bool proceed) {
                            auto manager = weak.lock();
                            if (!proceed || !manager) return answerOnMain<std::vector<MediaItem>>(completion, {}, {});
                            manager->enqueueDownloadTasks(mediaItems, completion);
                        });
    });
}

void CXDataTaskManager::enqueueDownloadTasks(const std::vector<MediaItem>& mediaItems, MediaItemsAdded completion) {
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    CXUtils::checkCellularAccessBeforeDownloadAsync([weak, mediaItems, completion](bool proceed) {
        auto manager = weak.lock();
        // The test for an empty batch must stay ahead of the front() call below. From here on the
        // manager is held strongly, so it lives until the batch has been added.
        if (!proceed || !manager || mediaItems.empty())
            return answerOnMain<std::vector<MediaItem>>(completion, {}, {});
        // The dialog answered on the main queue; the store's look-ups go back off it.
        DispatchQueue::global()->async([manager, mediaItems, completion] {
            // The first item stands for the whole batch.
            if (isLocal(mediaItems.front().fileSourceProviderType))
                return answerOnMain<std::vector<MediaItem>>(completion, {},
                                                            localized("DownloadManager.UI.alert.FileExist"));
            std::vector<MediaItem> added;
            // Items that give no task are left out of the answer: of three items where the second
            // has no fileSourceID, the first and third are added and returned.
            for (const auto& item : mediaItems)
                if (auto task = manager->makeDownloadTask(item)) {
                    manager->addTask(task);
                    added.push_back(item);
                }
            answerOnMain(completion, std::move(added), std::nullopt);
        });
    });
}

// ---- Browser files ---------------------------------------------------------------------------

std::shared_ptr<CXDownloadTask> CXDataTaskManager::makeDownloadTask(const FileObject& fileObject,
                                                                    const UUID& fileSourceId,
                                                                    const FileSourceProvider& fileSourceProvider) {
    // If the library already knows this path in this source, the task takes over that item's
    // progress; otherwise the progress stays unset.
    auto libraryItem = LocalDBManager::shared().fetchMediaItemAtPath(fileSourceId, fileObject.path());
    std::optional<double> progress;
    if (libraryItem && *libraryItem) progress = (*libraryItem)->progress;
    auto task = CXDownloadTask::make(uniqueDownloadFileName(lastComponent(fileObject.realPath())).second,
                                     fileObject.path(), fileObject.resourceIdentifier(), std::nullopt,
                                     driverTypeFor(fileSourceProvider.type), std::nullopt, fileSourceProvider.id,
                                     fileSourceId, fileObject.size(), progress);
    // The pick code is not among the arguments of make, so it is set afterwards, before the caller
    // adds the task to the list.
    auto pickCode = fileObject.pickCode115();
    task->updateTaskInfo([&](CXDownloadTaskInfo& info) { info.pickCode115 = pickCode; });
    return task;
}

void CXDataTaskManager::addDownloadTask(const std::shared_ptr<FileObject>& fileObject,
                                        const std::shared_ptr<FileProvider>& provider, const FileSource& fileSource,
                                        const FileSourceProvider& fileSourceProvider, AddCompletion completion) {
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    auto afterCellular = [weak, fileObject, fileSource, fileSourceProvider, completion] {
        auto manager = weak.lock();
        if (!manager) return;
        if (fileSourceProvider.type == FileSourceProviderType::Local) {
            if (completion) completion(false, std::string());
            return;
        }
        manager->addTask(manager->makeDownloadTask(*fileObject, fileSource.id, fileSourceProvider));
        if (completion) completion(true, std::nullopt);
    };
    // The account is asked about through the open provider, not by a stored id, so the type alone
    // decides whether the reminder applies.
    aliyunGate(fileSourceProvider.type == FileSourceProviderType::AliyunDrive,
               [provider] { return SharedUtils::isAliyunThirdPartyVIPActive(provider); },
               [afterCellular] { CXUtils::checkCellularAccessBeforeDownload(afterCellular); });
}

void CXDataTaskManager::addDownloadTasks(const std::vector<std::shared_ptr<FileObject>>& fileObjects,
                                         const std::shared_ptr<FileProvider>& provider, const FileSource& fileSource,
                                         const FileSourceProvider& fileSourceProvider, FilesAdded completion) {
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    DispatchQueue::global()->async([weak, fileObjects, provider, fileSource, fileSourceProvider, completion] {
        aliyunGateAsync(fileSourceProvider.type == FileSourceProviderType::AliyunDrive,
                        [provider] { return SharedUtils::isAliyunThirdPartyVIPActive(provider); },
                        [weak, fileObjects, fileSource, fileSourceProvider, completion](bool proceed) {
                            auto manager = weak.lock();
                            if (!proceed || !manager)
                                return answerOnMain<std::vector<std::shared_ptr<FileObject>>>(completion, {}, {});
                            manager->enqueueDownloadTasks(fileObjects, fileSource, fileSourceProvider, completion);
                        });
    });
}

void CXDataTaskManager::enqueueDownloadTasks(const std::vector<std::shared_ptr<FileObject>>& fileObjects,
                                             const FileSource& fileSource,
                                             const FileSourceProvider& fileSourceProvider, FilesAdded completion) {
    using Files = std::vector<std::shared_ptr<FileObject>>;
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    CXUtils::checkCellularAccessBeforeDownloadAsync([weak, fileObjects, fileSource, fileSourceProvider,
                                                     completion](bool proceed) {
        auto manager = weak.lock();
        if (!proceed || !manager || fileObjects.empty()) return answerOnMain<Files>(completion, {}, {});
        DispatchQueue::global()->async([manager, fileObjects, fileSource, fileSourceProvider, completion] {
            // All files of the call share one provider, so a single test covers the batch.
            if (fileSourceProvider.type == FileSourceProviderType::Local)
                return answerOnMain<Files>(completion, {}, std::string());
            Files added;
            for (const auto& file : fileObjects) {
                // makeDownloadTask takes a reference, so null entries are passed over; they do not
                // appear in the answer either.
                if (!file) continue;
                manager->addTask(manager->makeDownloadTask(*file, fileSource.id, fileSourceProvider));
                added.push_back(file);
            }
            answerOnMain(completion, std::move(added), std::nullopt);
        });
    });
}

// ---- Media-server versions -------------------------------------------------------------------

std::shared_ptr<CXDownloadTask> CXDataTaskManager::makeDownloadTask(const MediaServerMediaSource& serverMediaSource) {
    // Both are needed: the path gives the file its name, the URL says where to fetch it.
    if (!serverMediaSource.path || !serverMediaSource.downloadURL) return nullptr;
    // Decoding comes before the last component is taken, so an encoded slash separates too:
    // "Show%2FPilot.mkv" is saved under "Pilot.mkv". A path that cannot be decoded gives no task.
    auto decoded = removingPercentEncoding(*serverMediaSource.path);
    if (!decoded) return nullptr;
    // A server version has no provider or source record here, so the task gets two fresh ids; do
    // not expect a look-up by them to find anything.
    auto task = CXDownloadTask::make(uniqueDownloadFileName(lastComponent(*decoded)).second, *decoded, std::nullopt,
                                     serverMediaSource.downloadURL->absoluteString(),
                                     CXBackgroundTaskDriverType::MediaServer, std::nullopt, UUID(), UUID(),
                                     std::nullopt, std::nullopt, std::nullopt);
    auto size = serverMediaSource.size.value_or(unknownFileSize);
    task->updateTaskInfo([size](CXDownloadTaskInfo& info) { info.fileSize = size; });
    return task;
}

void CXDataTaskManager::addDownloadTask(const MediaServerMediaSource& serverMediaSource,
                                        std::function<void(bool)> completion) {
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    // Only the cellular question is asked here. The completion reports whether a task could be
    // built.
    CXUtils::checkCellularAccessBeforeDownload([weak, serverMediaSource, completion] {
        auto manager = weak.lock();
        if (!manager) return;
        auto task = manager->makeDownloadTask(serverMediaSource);
        if (task) manager->addTask(task);
        if (completion) completion(task != nullptr);
    });
}

// Builds the tasks in parallel but adds them in one step, so the list keeps the order of the input
// whichever builder ends first.
void CXDataTaskManager::append(const std::vector<MediaServerMediaSource>& serverMediaSources,
                               std::function<void(std::vector<MediaServerMediaSource>)> completion) {
    auto answer = [completion](std::vector<MediaServerMediaSource> added) {
        if (completion) DispatchQueue::main()->async([completion, added = std::move(added)] { completion(added); });
    };
    std::weak_ptr<CXDataTaskManager> weak = weak_from_this();
    CXUtils::checkCellularAccessBeforeDownloadAsync([weak, serverMediaSources, answer](bool proceed) {
        auto manager = weak.lock();
        if (!proceed || !manager) return answer({});
        // One slot per version, written only by its own builder; the list changes after all
        // of them, in input order.
        auto tasks = std::make_shared<std::vector<std::shared_ptr<CXDownloadTask>>>(serverMediaSources.size());
        // The vector has its full size before the first builder starts and is not resized, so
        // writes to different slots do not disturb each other. The shared pointer keeps it alive
        // until the last block is done.
        auto group = DispatchGroup::make();
        for (size_t position = 0; position < serverMediaSources.size(); ++position)
            DispatchQueue::global()->async(group, [manager, tasks, position, source = serverMediaSources[position]] {
                // The hook runs on the builder's own thread, before its slot is filled, and
                // several builders may call it at once.
                auto task = manager->makeDownloadTask(source);
                if (manager->options_.serverVersionBuilt) manager->options_.serverVersionBuilt(position);
                (*tasks)[position] = std::move(task);
            });
        // Runs after every builder in the group has finished, so the slots can be read without a
        // lock.
        group->notify(DispatchQueue::global(), [manager, tasks, serverMediaSources, answer] {
            std::vector<MediaServerMediaSource> added;
            std::vector<std::shared_ptr<CXDownloadTask>> built;
            // Both lists grow together, so the answer names exactly the versions handed to
            // addTasks. If the second of three has no downloadURL, its slot is null and positions
            // 0 and 2 are added and returned.
            for (size_t position = 0; position < tasks->size(); ++position)
                if (auto& task = (*tasks)[position]) {
                    built.push_back(task);
                    added.push_back(serverMediaSources[position]);
                }
            manager->addTasks(built);
            answer(std::move(added));
        });
    });
}
