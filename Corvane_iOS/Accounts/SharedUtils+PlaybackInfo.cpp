#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Accounts/SharedUtils+PlaybackSupport.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

namespace SharedUtils {

std::optional<std::string> webDAVTokenFor(const std::shared_ptr<FileProviderBasic>& fileProvider,
                                          const std::optional<URL>& url) {
    auto dav = std::dynamic_pointer_cast<WebDAVFileProvider>(fileProvider);
    if (!dav || !dav->needUseBasicAccessToken() || !url || !dav->baseURL()) return std::nullopt;
    if (!sameOrigin(*url, *dav->baseURL())) return std::nullopt;
    return dav->webDavBasicAccessToken();
}

void getPlaybackInfo(const std::shared_ptr<FileObject>& fileObject, std::any context,
                     const std::vector<std::shared_ptr<FileObject>>& subtitleFiles,
                     const std::shared_ptr<FileProviderBasic>& fileProvider,
                     const std::optional<FileSourceProvider>& fileSourceProvider,
                     std::function<void(PlaybackInfo)> completion) {
    PlaybackInfo info;
    info.context = std::move(context);
    if (!fileProvider) return completion(std::move(info));

    auto access = accessURL(fileObject, fileProvider);
    if (!access.url) {
        info.error = access.error;
        return completion(std::move(info));
    }
    info.url = access.url;

    // The drives' answers go into holders shared with their completions; this thread waits for
    // each in turn. The drive calls answer exactly once in every case.
    auto holder = std::make_shared<SourceHolders>();
    if (auto aliyun = std::dynamic_pointer_cast<AliyunDriveFileProvider>(fileProvider)) {
        aliyun->getVideoPreviewPlayInfo(
            fileObject->path(), [holder](std::vector<CloudDriveMediaSource> sources,
                                         std::vector<CloudDriveSubtitle> tracks, std::optional<NSError>) {
                holder->setSources({sources.rbegin(), sources.rend()});
                holder->setSubtitles(std::move(tracks));
                holder->done.signal();
            });
        holder->done.wait();
    } else if (auto baidu = std::dynamic_pointer_cast<BaiduDriveFileProvider>(fileProvider)) {
        baidu->getMediaSources(fileObject->path(), [holder](std::vector<CloudDriveMediaSource> sources) {
            holder->setSources(std::move(sources));
            holder->done.signal();
        });
        holder->done.wait();
    } else if (auto drive123 = std::dynamic_pointer_cast<Drive123FileProvider>(fileProvider)) {
        drive123->getMediaSources(fileObject->path(), [holder](std::vector<CloudDriveMediaSource> sources,
                                                                std::optional<NSError>) {
            holder->setSources(std::move(sources));
            holder->done.signal();
        });
        holder->done.wait();
    } else if (auto drive115 = std::dynamic_pointer_cast<Drive115FileProvider>(fileProvider)) {
        if (auto pickCode = fileObject->pickCode115()) {
            drive115->getUserInfo([holder, drive115, pickCode = *pickCode](std::optional<Drive115UserInfo> user,
                                                                           std::optional<NSError>) {
                if (isDrive115BaseLevel(user)) {
                    holder->setSources({drive115UpgradeSource(false)});
                    holder->done.signal();
                    return;
                }
                drive115->getVideoPlaySources(pickCode, [holder](std::vector<CloudDriveMediaSource> sources) {
                    holder->setSources(std::move(sources));
                    holder->done.signal();
                });
            });
            holder->done.wait();
        }
    }
    info.playSources = holder->sources();
    info.cloudSubtitles = holder->subtitles();

    if (fileSourceProvider && fileSourceProvider->type == FileSourceProviderType::GoogleDrive) {
        if (auto login = fileProvider->credential()) info.googleToken = login->password;
    }
    info.webDavToken = webDAVTokenFor(fileProvider, info.url);

    auto sameName = sameNameSubtitleFiles(subtitleFiles, fileObject);
    auto kind = fileSourceProvider ? std::optional(fileSourceProvider->type) : std::nullopt;
    if (!copiesSubtitles(kind)) {
        info.subtitlePaths = subtitleAccessPaths(subtitleFiles, fileProvider);
        info.error.reset();
        return completion(std::move(info));
    }
    auto toCopy = subtitlesToCopy(*kind, subtitleAutoloadType(), subtitleFiles, sameName);
    info.error = access.error;
    if (toCopy.empty()) return completion(std::move(info));

    auto shared = std::make_shared<PlaybackInfo>(std::move(info));
    getMediaItemSameFolderURLQueue()->async(
        [shared, toCopy, fileObject, fileSourceProvider, fileProvider, completion] {
            downloadSubtitles(toCopy, fileObject, fileSourceProvider, fileProvider, shared->googleToken,
                              shared->webDavToken, [shared, completion](std::vector<std::string> paths) {
                                  shared->subtitlePaths = std::move(paths);
                                  completion(std::move(*shared));
                              });
        });
}

} // namespace SharedUtils
