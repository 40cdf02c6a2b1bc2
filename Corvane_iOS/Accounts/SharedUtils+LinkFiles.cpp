#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"

#include "ArdoFileProvider/Core/FileObjectSorting.h"
#include "ArdoFileProvider/Core/FileProviderReadWrite.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <atomic>

namespace SharedUtils {

namespace {

bool isCloudDriveProvider(const std::shared_ptr<FileProviderBasic>& provider) {
    auto* p = provider.get();
    return dynamic_cast<BaiduDriveFileProvider*>(p) || dynamic_cast<DropboxFileProvider*>(p) ||
           dynamic_cast<GoogleDriveFileProvider*>(p) || dynamic_cast<OneDriveFileProvider*>(p) ||
           dynamic_cast<AliyunDriveFileProvider*>(p) || dynamic_cast<PremiumizeFileProvider*>(p) ||
           dynamic_cast<Yun139FileProvider*>(p) || dynamic_cast<Drive123FileProvider*>(p) ||
           dynamic_cast<Drive115FileProvider*>(p) || dynamic_cast<Drive189FileProvider*>(p);
}

std::optional<std::string> utf8Text(const Data& data) {
    std::string text = data.toString();
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

// Hands on the first result only: the caller is resumed exactly once.
std::function<void(std::optional<std::string>)>
once(std::function<void(std::optional<std::string>)> completion) {
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [called, completion = std::move(completion)](std::optional<std::string> text) {
        if (!called->exchange(true)) completion(std::move(text));
    };
}

void fetchCloudLinkFile(const std::shared_ptr<FileObject>& file,
                        const std::shared_ptr<FileProviderBasic>& provider, std::optional<std::string> bearer,
                        const std::function<void(std::optional<std::string>)>& resume) {
    auto access = accessURL(file, provider);
    if (!access.url) return resume(std::nullopt);
    URLRequest request(*access.url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    if (bearer) request.setValue("Bearer " + *bearer, "Authorization");
    if (dynamic_cast<Drive115FileProvider*>(provider.get()))
        request.setValue("Lumora/" + appVersion(), "User-Agent");
    URLSession::shared()
        ->dataTask(request,
                   [resume](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                            std::optional<NSError>) {
                       int status = response ? response->statusCode : 0;
                       if (!data || status < 200 || status > 299) {
                           // An error page is no address: treated like missing data.
                           CXLogger::error(data ? "Failed to get cloud drive strm data: HTTP status " +
                                                      std::to_string(status)
                                                : std::string("Failed to get cloud drive strm data"));
                           return resume(std::nullopt);
                       }
                       resume(utf8Text(*data));
                   })
        ->resume();
}

} // namespace

void getStrmContentOf(const std::string& path, const std::shared_ptr<FileProviderBasic>& fileProvider,
                      std::function<void(std::optional<std::string>)> completion) {
    auto resume = once(std::move(completion));
    if (!fileProvider) return resume(std::nullopt);
    if (isCloudDriveProvider(fileProvider)) {
        fileProvider->attributesOfItem(
            path, [fileProvider, resume](std::shared_ptr<FileObject> file, std::optional<NSError>) {
                std::optional<std::string> bearer;
                if (dynamic_cast<GoogleDriveFileProvider*>(fileProvider.get()))
                    if (auto login = fileProvider->credential()) bearer = login->password;
                if (!file) return resume(std::nullopt);
                // The link request blocks for the drive's answer: off the provider's queue.
                DispatchQueue::global()->async([file, fileProvider, bearer, resume] {
                    fetchCloudLinkFile(file, fileProvider, bearer, resume);
                });
            });
        return;
    }
    auto reader = std::dynamic_pointer_cast<FileProviderReadWrite>(fileProvider);
    if (!reader) return resume(std::nullopt);
    reader->contents(path, [resume](Result<Data> contents) {
        resume(contents.ok() ? utf8Text(*contents) : std::nullopt);
    });
}

void findDiscMainStream(
    const std::string& streamFolderPath, FileSourceProviderType kind,
    const std::shared_ptr<FileProviderBasic>& fileProvider, const std::shared_ptr<FileObject>& streamFile,
    std::function<void(std::optional<std::string>, std::shared_ptr<FileObject>)> completion) {
    using T = FileSourceProviderType;
    if (!fileProvider || !streamFile) return completion(std::nullopt, nullptr);
    auto handled = handledDiscFolders();
    auto key = discFolderKey(*fileProvider, streamFolderPath);
    if (handled->contains(key)) return completion(std::nullopt, nullptr);
    bool byId = kind == T::AliyunDrive || kind == T::GoogleDrive || kind == T::Premiumize ||
                kind == T::Yun139 || kind == T::Drive123 || kind == T::Drive115 || kind == T::Drive189;
    std::string folder = streamFolderPath;
    if (byId) {
        auto parent = streamFile->parent();
        if (!parent) return completion(std::nullopt, nullptr);
        folder = *parent;
    }
    fileProvider->contentsOfDirectory(folder, [streamFolderPath, key, byId, streamFile, handled,
                                               completion](std::vector<std::shared_ptr<FileObject>> files,
                                                           std::optional<NSError> error) {
        if (error) {
            // Not marked as handled: a later scan tries the folder again.
            CXLogger::error("Failed to get file contents for bdmv stream " + error->localizedDescription());
            return completion(std::nullopt, nullptr);
        }
        auto sorted = FileObjectSorting(FileObjectSorting::SortType::size, false).sort(files);
        std::shared_ptr<FileObject> largest = sorted.empty() ? nullptr : sorted.front();
        if (!byId) {
            auto name = blurayDiscName(streamFile->path());
            handled->append(key);
            return completion(name, largest);
        }
        if (!largest) return completion(std::nullopt, nullptr);
        auto name = blurayDiscName(streamFile->realPath());
        if (!name) return completion(std::nullopt, nullptr);
        handled->append(key);
        largest->setRealPath(streamFolderPath + "/" + largest->name());
        completion(name, largest);
    });
}

} // namespace SharedUtils
