// Play sources, file operations, reachability and the account calls; the calls this drive has no
// request for.

#include "ArdoFileProvider/Drives/AliyunDriveAnswer.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProviderDetail.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "ArdoFileProvider/Drives/FileProviderAliyunDriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/UTF8.h"

#include <nlohmann/json.hpp>

using nlohmann::json;
using namespace AliyunDriveDetail;

namespace {

// The link and play calls address a file by the first "@"-part when the path has no drive.
struct FileOnDrive {
    std::string fileId;
    // Empty only when the path names no drive and the account's drive list is empty too. The link
    // and play calls then end without sending a request.
    std::optional<std::string> driveId;
};
// Only a path of exactly two parts brings its own drive. With drives 5 and 8 known, "a1@77" gives
// file a1 on drive 77, "a1" gives a1 on drive 5, and "a1@b@c" also gives a1 on drive 5, since
// three parts do not count as a file with its drive. With no drives known, "a1" keeps its id and
// has no drive. The drive named in a path is not checked against the list.
FileOnDrive fileOnDrive(const std::string& path, const std::vector<AliyunDriveDisk>& drives) {
    auto parts = idParts(path);
    if (parts.size() == 2) return {parts[0], parts[1]};
    if (drives.empty()) return {parts.front(), std::nullopt};
    return {parts.front(), drives.front().id};
}

} // namespace

// Runs in two steps, drive list first and link request second, because a bare file id needs the
// first drive's id. Both callbacks hold the provider weakly, so a pending call does not keep it
// alive. Each locks it anew and reports NSURLErrorCancelled when it is gone. The file and expiry
// arguments are empty on every path through here; only the link or the error carries a result.
void AliyunDriveFileProvider::getDownloadUrl(const std::string& path, LinkCompletion completionHandler) {
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    getDriveInfo([weak, path, completionHandler](std::vector<AliyunDriveDisk> drives, std::optional<NSError> error) {
        auto provider = weak.lock();
        if (!provider) return completionHandler(std::nullopt, nullptr, std::nullopt, urlError(NSURLErrorCancelled, std::nullopt));
        if (error) return completionHandler(std::nullopt, nullptr, std::nullopt, error);
        auto file = fileOnDrive(path, drives);
        // Without a drive there is nothing to ask for, so the caller gets neither a link nor an
        // error and must allow for that pair.
        if (!file.driveId) return completionHandler(std::nullopt, nullptr, std::nullopt, std::nullopt);
        // The lifetime is in seconds: 115200 / 3600 = 32 hours.
        auto request = provider->apiRequest(
            Base::file, "getDownloadUrl",
            json{{"drive_id", *file.driveId}, {"file_id", file.fileId}, {"expire_sec", 115200}});
        // Kept apart from the request so that the answer's handler can name the URL in its errors,
        // even once the provider is gone.
        auto url = request->url;
        // The link takes no permit: a running scan must not hold up the player.
        provider->send(*request, std::nullopt,
                       [weak, path, url, completionHandler](std::optional<Data> data,
                                                            std::optional<HTTPURLResponse> response,
                                                            std::optional<NSError> error) {
                           auto provider = weak.lock();
                           if (!provider)
                               return completionHandler(std::nullopt, nullptr, std::nullopt,
                                                        urlError(NSURLErrorCancelled, url));
                           // Success needs all of it: no transport error, a status below 300, a
                           // link in the body and text that parses as a URL. If one is missing,
                           // control falls through to failure(), which sorts out the error. A 403
                           // becomes the provider's record, while a 200 without a usable link
                           // becomes NSURLErrorBadServerResponse.
                           if (!error && response && response->statusCode < 300)
                               if (auto text = AliyunDriveAnswer::downloadURL(data))
                                   if (auto link = URL::string(*text))
                                       return completionHandler(link, nullptr, std::nullopt, std::nullopt);
                           completionHandler(std::nullopt, nullptr, std::nullopt,
                                             provider->failure(response, error, data, path, url));
                       });
    });
}

void AliyunDriveFileProvider::shareLink(
    const std::string& path, std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) {
    // Passes on the link and the error and drops the two arguments between them. The handler is
    // tested first, so an empty one is allowed here.
    getDownloadUrl(path, [completionHandler](std::optional<URL> link, std::shared_ptr<FileObject>, std::optional<Date>,
                                             std::optional<NSError> error) {
        if (completionHandler) completionHandler(std::move(link), std::move(error));
    });
}

// Takes the same two steps as getDownloadUrl, with the same weak holds, but its request waits for
// a permit.
void AliyunDriveFileProvider::getVideoPreviewPlayInfo(const std::string& path, PlayInfoCompletion completionHandler) {
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    getDriveInfo([weak, path, completionHandler](std::vector<AliyunDriveDisk> drives, std::optional<NSError> error) {
        auto provider = weak.lock();
        if (!provider) return completionHandler({}, {}, urlError(NSURLErrorCancelled, std::nullopt));
        if (error) return completionHandler({}, {}, error);
        auto file = fileOnDrive(path, drives);
        // Two empty lists without an error are also what a video without transcodings gives, so a
        // caller cannot tell the two cases apart.
        if (!file.driveId) return completionHandler({}, {}, std::nullopt);
        // Play URLs are asked for with a lifetime of 14400 / 3600 = 4 hours, so a player that
        // holds one longer has to ask again.
        auto request = provider->apiRequest(Base::file, "getVideoPreviewPlayInfo",
                                            json{{"drive_id", *file.driveId},
                                                 {"file_id", file.fileId},
                                                 {"category", "live_transcoding"},
                                                 {"url_expire_sec", 14400}});
        auto url = request->url;
        provider->send(*request, AliYunQPSType::others,
                       [weak, path, url, completionHandler](std::optional<Data> data,
                                                            std::optional<HTTPURLResponse> response,
                                                            std::optional<NSError> error) {
                           auto provider = weak.lock();
                           if (!provider) return completionHandler({}, {}, urlError(NSURLErrorCancelled, url));
                           // Readable play info counts as success even when both its lists are
                           // empty. Only a body that playInfo() cannot read, a bad status or a
                           // transport error goes on to failure().
                           if (!error && response && response->statusCode < 300)
                               if (auto info = AliyunDriveAnswer::playInfo(data))
                                   return completionHandler(std::move(info->sources), std::move(info->subtitles),
                                                            std::nullopt);
                           completionHandler({}, {}, provider->failure(response, error, data, path, url));
                       });
    });
}

// Builds the request from what is known now and asks the drive for nothing, so runOperation calls
// it only after the drive list has arrived or when the path names its drive. The overwrite flag
// and the attributes are unnamed because they have no effect on the request.
URLRequest AliyunDriveFileProvider::request(const FileOperationType& operation, bool, const ResourceValues&) {
    using Kind = FileOperationType::Kind;
    const std::string& source = operation.source();
    auto parts = idParts(source);
    // These defaults stand for a path that does not split in two: the whole source is the file id.
    // "a1@77" becomes file a1 on drive 77; "a1" stays a1 and takes the first known drive, or an
    // empty drive id while the list is empty.
    std::string fileId = source, driveId;
    if (parts.size() == 2) {
        fileId = parts[0];
        driveId = parts[1];
    } else if (auto drives = userDriveList(); !drives.empty()) {
        driveId = drives.front().id;
    }
    // All three kinds send this pair; only the move adds to it.
    json body{{"drive_id", driveId}, {"file_id", fileId}};
    std::string call;
    switch (operation.kind) {
    case Kind::move:
        call = "update";
        // The destination is sent as a plain name, not as a folder to move into. Moving "a1@77" to
        // "b.mkv" renames a1 to b.mkv where it is.
        if (operation.destination()) body["name"] = *operation.destination();
        // Sent whatever the caller's overwrite flag says, so a rename does not ask the drive to
        // replace another item.
        body["check_name_mode"] = "refuse";
        break;
    case Kind::remove:
        call = "recyclebin/trash";
        break;
    case Kind::delete_:
        call = "delete";
        break;
    default:
        return URLRequest(); // no request on this drive
    }
    return apiRequest(Base::file, call, body).value_or(URLRequest());
}

// The order is: delegate's consent, token check, drive list if needed, request, permit, operation.
// The steps after the token check are chained by callbacks, so the method returns its progress
// without blocking on the network or the limiter.
std::shared_ptr<Progress> AliyunDriveFileProvider::runOperation(const FileOperationType& operation,
                                                                OperationCompletion completionHandler) {
    auto provider = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    // A null progress means that the delegate declined. This comes before anything is sent or a
    // permit is taken.
    if (auto refuser = fileOperationDelegate())
        if (!refuser->fileProviderShouldDo(provider, operation)) return nullptr;
    auto progress = makeOperationProgress(operation, 1);
    // Reports through the dispatch queue rather than from inside the caller's own call. The block
    // holds the provider strongly, so it lives until the delegate has been told, which happens
    // after the completion.
    auto fail = [provider, operation, completionHandler](NSError error) {
        provider->dispatch_queue()->async([provider, operation, completionHandler, error] {
            if (completionHandler) completionHandler(error);
            provider->notifyDelegate(operation, error);
        });
    };
    // Checked up front, so an operation without a token costs neither a drive list request nor a
    // permit.
    if (auto missing = missingToken(fileApiURL_)) {
        fail(*missing);
        return progress;
    }
    // From here on the waits may be long, so the callbacks take this weak pointer and do not
    // prolong the provider's life.
    std::weak_ptr<AliyunDriveFileProvider> weak = provider;
    // The second half of the operation, run at once or from the drive list's answer. An empty
    // argument means go ahead; an error ends the operation before a request is built.
    auto build = [weak, operation, progress, completionHandler](std::optional<NSError> driveListError) {
        auto provider = weak.lock();
        if (!provider) {
            if (completionHandler) completionHandler(urlError(NSURLErrorCancelled, std::nullopt));
            return;
        }
        if (driveListError) {
            if (completionHandler) completionHandler(driveListError);
            provider->notifyDelegate(operation, driveListError);
            return;
        }
        // Must stay behind the drive list step: request() reads the kept list, and a bare id would
        // otherwise go out with an empty drive id.
        URLRequest request = provider->request(operation, false, {});
        // The finished request is captured by value, so the drive chosen above stays the same
        // however long the permit takes.
        afterPermit(provider->permitTaker(AliYunQPSType::others), provider->permitQueue_,
                    [weak, operation, request, progress, completionHandler] {
                        // Locked again because the provider may have been released during the wait
                        // for the permit.
                        auto provider = weak.lock();
                        if (!provider) {
                            if (completionHandler) completionHandler(urlError(NSURLErrorCancelled, request.url));
                            return;
                        }
                        provider->performOperation(operation, request, progress, completionHandler);
                    });
    };
    // A path without its drive needs the drive list first; it is asked for here, never waited on.
    if (idParts(operation.source()).size() == 2) {
        // The path names its drive, so the list is not needed and its request is saved.
        build(std::nullopt);
    } else {
        getDriveInfo([build](std::vector<AliyunDriveDisk>, std::optional<NSError> error) { build(error); });
    }
    return progress;
}

std::shared_ptr<Progress> AliyunDriveFileProvider::moveItem(const std::string& path, const std::string& to, bool,
                                                            OperationCompletion completionHandler) {
    return runOperation(FileOperationType::move(path, to), std::move(completionHandler));
}

std::shared_ptr<Progress> AliyunDriveFileProvider::removeItem(const std::string& path,
                                                              OperationCompletion completionHandler) {
    return runOperation(FileOperationType::remove(path), std::move(completionHandler));
}

std::shared_ptr<Progress> AliyunDriveFileProvider::deleteItem(const std::string& path,
                                                              OperationCompletion completionHandler) {
    return runOperation(FileOperationType::delete_(path), std::move(completionHandler));
}

// Uses the space request as its probe. The callback does not capture the provider, so the answer
// can be judged after the provider is released.
void AliyunDriveFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    auto request = apiRequest(Base::user, "getSpaceInfo", std::nullopt);
    send(*request, AliYunQPSType::others,
         [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                             std::optional<NSError> error) {
             DriveRequests::judgeReachability(
                 data, response, error,
                 [](FileProviderHTTPErrorCode code, std::optional<std::string> text) {
                     // The path stays empty because the probe concerns the account and not an
                     // item.
                     return FileProviderAliyunDriveError{code, "", std::move(text)}.nsError();
                 },
                 completionHandler);
         });
}

void AliyunDriveFileProvider::getUserInfo(UserInfoCompletion completionHandler) {
    auto request = apiRequest(Base::oAuth, "users/info", std::nullopt, "GET");
    send(*request, AliYunQPSType::others,
         [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError>) {
             auto answer = AliyunJSON::parse(data);
             if (!answer.is_object()) return completionHandler(std::nullopt, std::nullopt);
             completionHandler(ThirdPartyCloudUserInfo{AliyunJSON::text(answer, "id"), std::nullopt}, std::nullopt);
         });
}

void AliyunDriveFileProvider::getSpaceInfo(SpaceCompletion completionHandler) {
    auto request = apiRequest(Base::user, "getSpaceInfo", std::nullopt);
    send(*request, AliYunQPSType::others,
         [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError> error) {
             // The body alone decides: if it reads as a space record, the numbers are handed over
             // without a look at the status.
             if (auto space = AliyunDriveAnswer::space(data))
                 return completionHandler(space->total, space->used, std::nullopt);
             // The error here is the transport's own. When an answer did arrive but was not
             // readable, all three arguments can be empty.
             completionHandler(std::nullopt, std::nullopt, error);
         });
}

void AliyunDriveFileProvider::getVipInfo(VipInfoCompletion completionHandler) {
    auto request = apiRequest(Base::businessUser, "getVipInfo", std::nullopt);
    send(*request, AliYunQPSType::others,
         [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError> error) {
             // Judged by the body like getSpaceInfo: a readable record wins, otherwise only the
             // transport error is passed on.
             if (auto info = AliyunVipInfo::fromJSON(AliyunJSON::parse(data))) return completionHandler(info, std::nullopt);
             completionHandler(std::nullopt, error);
         });
}
