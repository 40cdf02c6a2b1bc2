#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"

#include "ArdoFileProvider/Core/FileProviderReadWrite.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoMPV/ArdoDefaults.h"
#include "Corvane_iOS/Accounts/SharedUtils+PlaybackSupport.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Model/FileNameMatching.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <algorithm>
#include <filesystem>

namespace SharedUtils {

namespace {

std::string withoutExtension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string parentPath(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The copy's place in the folder: the name's last path component only, and never one that
// leaves the folder. The name comes from the server.
std::optional<std::string> copyPath(const std::string& folder, const std::string& name) {
    auto slash = name.find_last_of("/\\");
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    namespace fs = std::filesystem;
    fs::path base = fs::path(folder).lexically_normal();
    fs::path copy = (base / last).lexically_normal();
    if (copy.parent_path() != base) return std::nullopt;
    return copy.string();
}

// Creates the copy folder when missing and writes the copy whole under a temporary name, then
// renames it into place: a copy is either complete or absent.
bool storeCopy(const std::string& folder, const std::string& path, const Data& data) {
    auto& files = FileManager::defaultManager();
    if (!files.fileExists(folder) && files.createDirectory(folder, true)) return false;
    return !files.writeAtomically(path, data);
}

} // namespace

bool sameOrigin(const URL& a, const URL& b) {
    return CredentialedAddress::sameOrigin(a, b);
}

std::vector<std::shared_ptr<FileObject>>
sameNameSubtitleFiles(const std::vector<std::shared_ptr<FileObject>>& files,
                      const std::shared_ptr<FileObject>& videoFile) {
    std::vector<std::shared_ptr<FileObject>> matching;
    if (!videoFile) return matching;
    std::string video = withoutExtension(videoFile->name());
    for (const auto& file : files)
        if (file && fileNamesMatch(video, withoutExtension(file->name()))) matching.push_back(file);
    return matching;
}

std::vector<std::string> subtitleAccessPaths(const std::vector<std::shared_ptr<FileObject>>& files,
                                             const std::shared_ptr<FileProviderBasic>& fileProvider) {
    std::vector<std::string> paths;
    for (const auto& file : files)
        if (auto access = accessURL(file, fileProvider); access.url) paths.push_back(access.url->path());
    return paths;
}

int64_t subtitleAutoloadType() {
    return ArdoDefaults::getDefaultsInt(kSubtitleAutoloadTypeKey, 2);
}

bool copiesSubtitles(const std::optional<FileSourceProviderType>& kind) {
    return kind && (*kind == FileSourceProviderType::SMB || *kind == FileSourceProviderType::WebDAV ||
                    isCloudDrive(*kind));
}

std::vector<std::shared_ptr<FileObject>>
subtitlesToCopy(FileSourceProviderType kind, int64_t setting,
                const std::vector<std::shared_ptr<FileObject>>& all,
                const std::vector<std::shared_ptr<FileObject>>& sameName) {
    if (setting == 2 && !(kind == FileSourceProviderType::Drive115 && all.size() > 5)) return all;
    return sameName;
}

std::optional<std::string> subtitleCopyFolder(const std::optional<FileSourceProvider>& fileSourceProvider,
                                              const FileObject& videoFile) {
    auto folder = CXUtils::subtitlesFolder(fileSourceProvider ? &*fileSourceProvider : nullptr);
    if (!folder.ok()) return std::nullopt;
    std::string key = fileSourceProvider ? fileSourceProvider->id.uuidString() : std::string();
    key += removingPercentEncoding(parentPath(videoFile.realPath())).value_or("");
    return folder->path() + "/" + sha256String(key);
}

void downloadSubtitles(const std::vector<std::shared_ptr<FileObject>>& files,
                       const std::shared_ptr<FileObject>& videoFile,
                       const std::optional<FileSourceProvider>& fileSourceProvider,
                       const std::shared_ptr<FileProviderBasic>& fileProvider,
                       const std::optional<std::string>& googleToken,
                       const std::optional<std::string>& webDavToken,
                       std::function<void(std::vector<std::string>)> completion) {
    auto queue = getMediaItemSameFolderURLQueue();
    auto results = ThreadSafeArray<std::string>::make();
    auto group = DispatchGroup::make();
    std::optional<std::string> folder =
        videoFile ? subtitleCopyFolder(fileSourceProvider, *videoFile) : std::nullopt;
    bool byHTTP = !fileSourceProvider || isCloudDrive(fileSourceProvider->type);
    bool is115 = fileSourceProvider && fileSourceProvider->type == FileSourceProviderType::Drive115;
    auto dav = std::dynamic_pointer_cast<WebDAVFileProvider>(fileProvider);

    for (const auto& file : files) {
        if (!file || !folder) continue;
        group->enter();
        auto target = copyPath(*folder, file->name());
        if (!target) {
            CXLogger::error("Refused a subtitle name that leaves its copy folder");
            group->leave();
            continue;
        }
        if (FileManager::defaultManager().fileExists(*target)) {
            results->append(*target);
            group->leave();
            continue;
        }
        if (byHTTP) {
            auto access = accessURL(file, fileProvider);
            if (!access.url) {
                group->leave();
                continue;
            }
            URLRequest request(*access.url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
            if (googleToken) {
                request.setValue("Bearer " + *googleToken, "Authorization");
            } else if (webDavToken && dav && dav->baseURL() && sameOrigin(*access.url, *dav->baseURL())) {
                // The Basic credential goes to the WebDAV server itself, never to another host.
                request.setValue("Basic " + *webDavToken, "Authorization");
            }
            if (is115) request.setValue("Lumora/" + appVersion(), "User-Agent");
            URLSession::shared()
                ->dataTask(request,
                           [group, results, folder = *folder, target = *target](
                               std::optional<Data> data, std::optional<HTTPURLResponse> response,
                               std::optional<NSError> error) {
                               int status = response ? response->statusCode : 0;
                               if (!data || error) {
                                   CXLogger::error("Failed to get cloud drive subtitle data");
                               } else if (status < 200 || status > 299) {
                                   // An error page must never become the video's subtitle.
                                   CXLogger::error("Failed to get cloud drive subtitle data: HTTP status " +
                                                   std::to_string(status));
                               } else if (!storeCopy(folder, target, *data)) {
                                   CXLogger::error("Failed to download cloud drive subtitle to local");
                               } else {
                                   results->append(target);
                               }
                               group->leave();
                           })
                ->resume();
            continue;
        }
        auto reader = std::dynamic_pointer_cast<FileProviderReadWrite>(fileProvider);
        if (!reader) {
            group->leave();
            continue;
        }
        reader->contents(file->path(),
                         [group, results, folder = *folder, target = *target](Result<Data> contents) {
                             if (contents.ok()) {
                                 if (!storeCopy(folder, target, *contents))
                                     CXLogger::error("Failed to download smb subtitle to local");
                                 else
                                     results->append(target);
                             }
                             group->leave();
                         });
    }
    group->notify(queue, [results, completion] {
        auto paths = results->allElements();
        std::sort(paths.begin(), paths.end());
        completion(std::move(paths));
    });
}

} // namespace SharedUtils
