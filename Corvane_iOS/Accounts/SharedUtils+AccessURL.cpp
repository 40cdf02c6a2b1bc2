#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/DriveFileObjects.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <mutex>

namespace SharedUtils {

namespace {

// What a drive's answer writes. Shared with the request's completion, so an answer that comes
// after the wait has ended writes here and nowhere else.
struct LinkHolder {
    std::mutex mutex;
    std::optional<URL> url;
    std::optional<NSError> error;
    DispatchSemaphore done{0};
};

struct DriveTexts {
    const char* timeout;
    const char* failure;
};

template <class Provider> std::shared_ptr<Provider> as(const std::shared_ptr<FileProviderBasic>& provider) {
    return std::dynamic_pointer_cast<Provider>(provider);
}

template <class File> bool is(const std::shared_ptr<FileObject>& file) {
    return dynamic_cast<const File*>(file.get()) != nullptr;
}

std::optional<URL> parsedDownloadURL(const FileObject& file) {
    auto link = file.downloadURL();
    return link ? URL::string(*link) : std::nullopt;
}

// One link request, waited for at most 10 s. Aliyun keeps a link only without an error and
// never returns the error.
AccessURLResult requestLink(const std::shared_ptr<FileProviderSharing>& drive, const std::string& key,
                            DriveTexts texts, bool aliyun = false) {
    auto holder = std::make_shared<LinkHolder>();
    std::string failure = texts.failure;
    drive->shareLink(key, [holder, failure, aliyun](std::optional<URL> link, std::optional<NSError> error) {
        {
            std::lock_guard lock(holder->mutex);
            if (!aliyun || !error) holder->url = link;
            if (!aliyun) holder->error = error;
        }
        if (error) CXLogger::error(failure + error->localizedDescription());
        holder->done.signal();
    });
    if (!waitOnClock(holder->done, kDriveWaitSeconds)) CXLogger::error(texts.timeout);
    std::lock_guard lock(holder->mutex);
    return {holder->url, aliyun ? std::nullopt : holder->error};
}

AccessURLResult webDAVURL(const std::shared_ptr<WebDAVFileProvider>& provider, const std::string& path) {
    auto holder = std::make_shared<LinkHolder>();
    DispatchQueue::global()->async([provider, path, holder] {
        provider->playableURL(path, [holder](std::optional<URL> url) {
            {
                std::lock_guard lock(holder->mutex);
                holder->url = std::move(url);
            }
            holder->done.signal();
        });
    });
    if (!waitOnClock(holder->done, kDriveWaitSeconds))
        CXLogger::error("Get public link of webdav file timeout");
    std::lock_guard lock(holder->mutex);
    return {holder->url, std::nullopt};
}

} // namespace

AccessURLResult accessURL(const std::shared_ptr<FileObject>& fileObject,
                          const std::shared_ptr<FileProviderBasic>& fileProvider) {
    if (!fileObject || !fileProvider) return {};
    const std::string path = fileObject->path();

    // The URL carries the password: nothing of it is logged here.
    if (auto smb = as<SMBFileProvider>(fileProvider)) return {smb->streamURL(path), std::nullopt};
    if (auto local = as<LocalFileProvider>(fileProvider)) return {local->url(path), std::nullopt};
    if (auto dav = as<WebDAVFileProvider>(fileProvider)) return webDAVURL(dav, path);
    if (auto dropbox = as<DropboxFileProvider>(fileProvider))
        return requestLink(
            dropbox, path,
            {"Get public link of dropbox file timeout", "Failed to get public link of dropbox file "});
    if (as<OneDriveFileProvider>(fileProvider)) {
        std::optional<URL> url;
        if (is<OneDriveFileObject>(fileObject)) url = parsedDownloadURL(*fileObject);
        if (!url) CXLogger::error("Failed to get download url of one drive file");
        return {url, std::nullopt};
    }
    if (as<GoogleDriveFileProvider>(fileProvider)) {
        if (!is<GoogleDriveFileObject>(fileObject)) return {};
        return {parsedDownloadURL(*fileObject), std::nullopt};
    }
    if (auto baidu = as<BaiduDriveFileProvider>(fileProvider)) {
        auto id = fileObject->resourceIdentifier();
        if (!is<BaiduDriveFileObject>(fileObject) || !id) return {};
        return requestLink(baidu, *id,
                           {"Get public link of baidu drive file timeout",
                            "Failed to get public link of baidu drive file "});
    }
    if (auto aliyun = as<AliyunDriveFileProvider>(fileProvider)) {
        if (auto listed = parsedDownloadURL(*fileObject)) return {listed, std::nullopt};
        return requestLink(aliyun, path,
                           {"Get public link of aliyun drive file timeout",
                            "Failed to get public link of aliyun drive file "},
                           true);
    }
    if (as<PremiumizeFileProvider>(fileProvider)) {
        if (!is<PremiumizeFileObject>(fileObject)) return {};
        return {parsedDownloadURL(*fileObject), std::nullopt};
    }
    if (auto yun139 = as<Yun139FileProvider>(fileProvider)) {
        auto id = fileObject->resourceIdentifier();
        if (!is<Yun139FileObject>(fileObject) || !id) return {};
        return requestLink(yun139, *id,
                           {"Get public link of yun139 drive file timeout",
                            "Failed to get public link of yun139 drive file "});
    }
    if (auto drive123 = as<Drive123FileProvider>(fileProvider))
        return requestLink(
            drive123, path,
            {"Get public link of drive123 file timeout", "Failed to get public link of drive123 file "});
    if (auto drive115 = as<Drive115FileProvider>(fileProvider)) {
        auto pickCode = fileObject->pickCode115();
        if (!pickCode) return {};
        return requestLink(
            drive115, *pickCode,
            {"Get public link of drive115 file timeout", "Failed to get public link of drive115 file "});
    }
    if (auto drive189 = as<Drive189FileProvider>(fileProvider))
        return requestLink(
            drive189, path,
            {"Get public link of drive 189 file timeout", "Failed to get public link of drive 189 file "});
    return {};
}

std::optional<std::string> accessPath(const std::shared_ptr<FileObject>& fileObject,
                                      const std::shared_ptr<FileProviderBasic>& fileProvider) {
    if (!fileObject || !fileProvider) return std::nullopt;
    // A walk asks this for every file it finds: a local file's URL would be made only to be read back.
    if (auto local = as<LocalFileProvider>(fileProvider)) return defaultFilePath(fileObject->path(), local->rootPath());
    if (auto access = accessURL(fileObject, fileProvider); access.url) return access.url->path();
    return std::nullopt;
}

} // namespace SharedUtils
