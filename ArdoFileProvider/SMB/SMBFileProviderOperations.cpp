// The file operations of SMBFileProvider: folders, moves and copies under free names, removal,
// uploads, downloads, reads and writes.
#include "ArdoFileProvider/SMB/SMBFileProvider.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/StringCompare.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/SMB2/SMB2Client.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <set>

namespace {

// Own small forms of the shared error helpers: this provider links without the web
// providers' objects.
NSError cocoaError(long code, const std::string& path) {
    return NSError(NSCocoaErrorDomain, code, {{NSFilePathErrorKey, path}});
}

// The URL text goes under three keys at once, so a caller finds the failing file whichever of the
// usual URL error keys it reads.
NSError localFileError(long code, const URL& url) {
    NSError error = makeURLError(code);
    error.userInfo[NSURLErrorKey] = url.absoluteString();
    error.userInfo["NSErrorFailingURLKey"] = url.absoluteString();
    error.userInfo[NSURLErrorFailingURLStringErrorKey] = url.absoluteString();
    return error;
}

// Adds a slash only where one is needed: "/m" and "a" give "/m/a", "/" and "a" give "/a" and not
// "//a", and an empty folder gives the bare name "a", with no leading slash.
std::string joinedPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// An empty result means the path holds no slash at all, while "/" means the item lies directly in
// the root: "b.mkv" gives "", "/b.mkv" gives "/", "/m/b.mkv" gives "/m". freePath relies on that
// difference to hand a path back in the form it came in.
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A transfer's progress: indeterminate until the size is known, of the file kind, and
// "downloading" for every transfer, uploads and writes included, as callers expect.
std::shared_ptr<Progress> transferProgress(const FileOperationType& operation) {
    // The -1 stands until a caller sets a total: uploads and writes do so before they start,
    // downloads and reads with each report from the client.
    auto progress = Progress::make(-1);
    progress->setUserInfoObject(operation, ProgressUserInfoKeys::fileProviderOperationTypeKey);
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    progress->setKind(std::string(NSProgressKindFile));
    progress->setUserInfoObject(std::string(NSProgressFileOperationKindDownloading),
                                NSProgressFileOperationKindKey);
    return progress;
}

// The domain is compared as well as the code, because the same number means something else in
// another error domain.
bool isMissing(const NSError& error) {
    return error.domain == NSPOSIXErrorDomain && error.code == ENOENT;
}

} // namespace

std::shared_ptr<Progress> SMBFileProvider::create(const std::string& folder, const std::string& at,
                                                  OperationCompletion completionHandler) {
    // The queued block holds a shared pointer to the provider, so client_ is still there when the
    // block runs, even if the caller has let the provider go.
    auto self = sharedSMB();
    dispatch_queue()->async([self, folder, at, completionHandler] {
        self->client_->createDirectory(joinedPath(at, folder), completionHandler);
    });
    // Folder creation, moves, copies on the share and removals report no progress, so null here
    // does not mean failure; the outcome comes through the completion handler.
    return nullptr;
}

// Keeps three answers apart: the item is there, it is not, or nobody can tell. Only a POSIX
// ENOENT, or an answer with neither file nor error, counts as absent; a dropped connection is
// passed on as an error, so that moveOrCopy does not take it for a free name.
void SMBFileProvider::checkExistence(const std::string& path, std::function<void(Result<bool>)> completion) {
    attributesOfItem(path, [completion](std::shared_ptr<FileObject> file, std::optional<NSError> error) {
        if (file) return completion(true);
        if (error && !isMissing(*error)) return completion(*error);
        completion(false);
    });
}

// Finds a name that no entry of the target's folder has, by adding (1), (2) and so on before the
// extension. With "b.mkv" and "b(1).mkv" present, "/m/b.mkv" becomes "/m/b(2).mkv". A name that is
// not taken comes back unchanged.
void SMBFileProvider::freePath(const std::string& path, std::function<void(Result<std::string>)> completion) {
    std::string parent = parentOf(path);
    std::string name = lastComponentOf(path);
    // The whole folder, hidden entries included, names compared without case: the share
    // resolves names that way, and a move replaces what it finds there.
    client_->contentsOfDirectory(
        parent.empty() ? "/" : parent, false,
        [parent, name, completion](std::vector<SMB2Attributes> entries, std::optional<NSError> error) {
            if (error) return completion(*error);
            std::set<std::string> taken;
            for (const auto& entry : entries) {
                // An entry without a text name is passed over, since it has nothing to compare.
                auto it = entry.find(SMB2Keys::name);
                if (it != entry.end() && std::holds_alternative<std::string>(it->second))
                    taken.insert(lowercased(std::get<std::string>(it->second)));
            }
            // Only the last dot counts, and not one in first place: "a.tar.gz" splits into "a.tar"
            // and "gz", while ".hidden" has no extension and would become ".hidden(1)".
            auto dot = name.find_last_of('.');
            bool hasExtension = dot != std::string::npos && dot > 0;
            std::string base = hasExtension ? name.substr(0, dot) : name;
            std::string extension = hasExtension ? name.substr(dot + 1) : "";
            std::string candidate = name;
            // Only the comparison is in lower case; the candidate keeps the caller's spelling.
            // With "b.mkv" and "B(1).MKV" taken, "B.mkv" becomes "B(2).mkv". The loop ends because
            // the set is finite and each turn tries another number.
            for (int n = 1; taken.count(lowercased(candidate)); ++n)
                candidate = base + "(" + std::to_string(n) + ")" + (extension.empty() ? "" : "." + extension);
            // A path given without a slash is listed in "/" but returned as a bare name, as the
            // caller wrote it.
            completion(parent.empty() ? candidate : joinedPath(parent, candidate));
        });
}

// The shared course of moves and copies. With overwrite the target is used as given; otherwise the
// target is looked up first, and the folder is listed for a free name only if something is already
// there. Each step starts from the completion of the one before, and every way out either starts
// the operation or reports an error.
void SMBFileProvider::moveOrCopy(bool move, const std::string& path, const std::string& to, bool overwrite,
                                 OperationCompletion completionHandler) {
    auto self = sharedSMB();
    // Everything is captured by value because this runs after moveOrCopy has returned. The target
    // is a parameter because it may be the requested path or the numbered one from freePath.
    auto run = [self, move, path, completionHandler](const std::string& target) {
        if (move)
            self->client_->moveItem(path, target, completionHandler);
        else
            self->client_->copyItem(path, target, true, nullptr, completionHandler);
    };
    dispatch_queue()->async([self, to, overwrite, run, completionHandler] {
        if (overwrite) return run(to);
        self->checkExistence(to, [self, to, run, completionHandler](Result<bool> exists) {
            // When existence cannot be determined, nothing is moved or copied. The caller gets a
            // Cocoa read error naming the target, not the client's own error.
            if (!exists) {
                if (completionHandler) completionHandler(cocoaError(NSFileReadUnknownError, to));
                return;
            }
            if (!*exists) return run(to);
            self->freePath(to, [to, run, completionHandler](Result<std::string> free) {
                // The target is known to exist at this point, so failing to find another name is
                // reported as "file exists".
                if (!free) {
                    if (completionHandler) completionHandler(cocoaError(NSFileWriteFileExistsError, to));
                    return;
                }
                run(*free);
            });
        });
    });
}

std::shared_ptr<Progress> SMBFileProvider::moveItem(const std::string& path, const std::string& to,
                                                    bool overwrite, OperationCompletion completionHandler) {
    moveOrCopy(true, path, to, overwrite, std::move(completionHandler));
    return nullptr;
}

std::shared_ptr<Progress> SMBFileProvider::copyItem(const std::string& path, const std::string& to,
                                                    bool overwrite, OperationCompletion completionHandler) {
    moveOrCopy(false, path, to, overwrite, std::move(completionHandler));
    return nullptr;
}

std::shared_ptr<Progress> SMBFileProvider::removeItem(const std::string& path,
                                                      OperationCompletion completionHandler) {
    auto self = sharedSMB();
    dispatch_queue()->async([self, path, completionHandler] {
        // The type has to be known first, because files and folders are removed by different
        // client calls. Anything that is neither, such as a symbolic link, is left alone and
        // answered with an unsupported-feature error.
        self->attributesOfItem(path, [self, path, completionHandler](std::shared_ptr<FileObject> file,
                                                                     std::optional<NSError> error) {
            if (!file) {
                // Only a missing item is "no such file"; a network failure says what it was.
                NSError reported =
                    error && !isMissing(*error) ? *error : cocoaError(NSFileNoSuchFileError, path);
                if (completionHandler) completionHandler(reported);
                return;
            }
            if (file->isRegularFile())
                self->client_->removeFile(path, completionHandler);
            else if (file->isDirectory())
                self->client_->removeDirectory(path, true, completionHandler);
            else if (completionHandler)
                completionHandler(cocoaError(NSFeatureUnsupportedError, path));
        });
    });
    return nullptr;
}

std::shared_ptr<Progress> SMBFileProvider::deleteItem(const std::string& path,
                                                      OperationCompletion completionHandler) {
    return removeItem(path, std::move(completionHandler));
}

std::shared_ptr<Progress> SMBFileProvider::copyItem(const URL& localFile, const std::string& to, bool,
                                                    OperationCompletion completionHandler) {
    // The lambda itself captures by reference, which holds because it is called only while
    // copyItem runs. The block it queues outlives the call and so copies the handler and the
    // error. Queuing also means the handler is not called from inside copyItem.
    auto fail = [&](NSError error) -> std::shared_ptr<Progress> {
        dispatch_queue()->async([completionHandler, error] {
            if (completionHandler) completionHandler(error);
        });
        return nullptr;
    };
    struct stat st {};
    // stat follows links, so a local link to a regular file can be uploaded. The test for a file
    // URL comes first, so the path of another kind of URL is never looked up on disk.
    if (!localFile.isFileURL() || ::stat(localFile.path().c_str(), &st) != 0)
        return fail(localFileError(NSURLErrorFileDoesNotExist, localFile));
    // Whatever exists but is not a regular file gets the "is a directory" code, a pipe or a device
    // included.
    if (!S_ISREG(st.st_mode)) return fail(localFileError(NSURLErrorFileIsDirectory, localFile));

    auto operation = FileOperationType::copy(localFile.absoluteString(), to);
    // The delegate is asked after the local checks and before a progress exists or anything is
    // sent. Without a delegate the upload goes ahead; a refusal reaches the handler as a
    // user-cancelled error.
    if (auto delegate = fileOperationDelegate();
        delegate && !delegate->fileProviderShouldDo(sharedSMB(), operation))
        return fail(NSError(NSCocoaErrorDomain, NSUserCancelledError));

    auto progress = transferProgress(operation);
    progress->setTotalUnitCount(static_cast<int64_t>(st.st_size));
    client_->uploadItem(
        localFile.path(), to,
        [progress](int64_t sent, int64_t) {
            // The count is set before the cancelled state is read, so an observer that cancels
            // during this update stops the transfer with this very report.
            progress->setCompletedUnitCount(sent);
            return !progress->isCancelled();
        },
        [progress, completionHandler](std::optional<NSError> error) {
            // A failed upload also cancels the progress, so someone who watches only the progress
            // learns that it ended. The handler is called straight from the client's completion,
            // without a hop to the provider's queue.
            if (error) progress->cancel();
            if (completionHandler) completionHandler(error);
        });
    return progress;
}

std::shared_ptr<Progress> SMBFileProvider::copyItem(const std::string& path, const URL& toLocalURL,
                                                    OperationCompletion completionHandler) {
    auto progress = transferProgress(FileOperationType::copy(path, toLocalURL.absoluteString()));
    client_->downloadItem(
        path, toLocalURL.path(),
        [progress](int64_t received, int64_t total) {
            // The total comes with each report, because the size of the remote file is not known
            // when the download starts.
            progress->setTotalUnitCount(total);
            progress->setCompletedUnitCount(received);
            return !progress->isCancelled();
        },
        [progress, completionHandler](std::optional<NSError> error) {
            if (completionHandler) completionHandler(error);
            if (error) progress->cancel();
        });
    return progress;
}

// Reads a file or a part of it into memory. A length of -1 means up to the end of the file.
// Requests that need no transfer, or cannot be expressed as a range, are answered through the
// queue and return null instead of a progress.
std::shared_ptr<Progress> SMBFileProvider::contents(const std::string& path, int64_t offset, int64_t length,
                                                    DataCompletion completionHandler) {
    auto answer = [&](Result<Data> result) -> std::shared_ptr<Progress> {
        dispatch_queue()->async([completionHandler, result] {
            if (completionHandler) completionHandler(result);
        });
        return nullptr;
    };
    // This comes before the range check, so a negative offset gives empty data and no error,
    // whatever the length is.
    if (length == 0 || offset < 0) return answer(Data());
    // Comparing with the maximum minus length avoids computing a sum that could overflow: for an
    // offset of the maximum minus 5 and a length of 10, the offset exceeds the maximum minus 10
    // and is refused. The length > 0 test must come first, since subtracting -1 from the maximum
    // would itself overflow.
    if (length < -1 || (length > 0 && offset > std::numeric_limits<int64_t>::max() - length))
        return answer(
            NSError(NSPOSIXErrorDomain, EINVAL, {{NSLocalizedDescriptionKey, "Invalid byte range."}}));

    // The client takes a start and an end, not a length: offset 10 with length 20 becomes {10,
    // 30}, and offset 10 with length -1 becomes {10, maximum}. Offset 0 with length -1 leaves the
    // range unset, which reads the whole file.
    std::optional<std::pair<int64_t, int64_t>> range;
    if (length > 0)
        range = std::pair<int64_t, int64_t>{offset, offset + length};
    else if (offset > 0)
        range = std::pair<int64_t, int64_t>{offset, std::numeric_limits<int64_t>::max()};

    auto progress = transferProgress(FileOperationType::fetch(path));
    auto self = sharedSMB();
    client_->contents(
        path, range,
        [progress](int64_t done, int64_t total) {
            progress->setTotalUnitCount(total);
            progress->setCompletedUnitCount(done);
            return !progress->isCancelled();
        },
        [self, completionHandler](Data data, std::optional<NSError> error) {
            // The handler runs on the provider's queue, not on the client's thread. The block is
            // mutable so that the data, possibly large, can be moved out again to the handler and
            // not copied.
            self->dispatch_queue()->async([completionHandler, data = std::move(data), error]() mutable {
                if (!completionHandler) return;
                if (error)
                    completionHandler(*error);
                else
                    completionHandler(std::move(data));
            });
        });
    return progress;
}

std::shared_ptr<Progress> SMBFileProvider::writeContents(const std::string& path,
                                                         std::optional<Data> contents, bool, bool,
                                                         OperationCompletion completionHandler) {
    auto progress = transferProgress(FileOperationType::modify(path));
    // Absent contents leave the total unknown, yet still write an empty file through value_or
    // below. Present but empty data gives a total of 0.
    progress->setTotalUnitCount(contents ? static_cast<int64_t>(contents->size()) : -1);
    auto self = sharedSMB();
    client_->write(
        contents.value_or(Data()), path,
        [progress](int64_t written, int64_t) {
            progress->setCompletedUnitCount(written);
            return !progress->isCancelled();
        },
        [self, progress, completionHandler](std::optional<NSError> error) {
            if (error) progress->cancel();
            self->dispatch_queue()->async([completionHandler, error] {
                if (completionHandler) completionHandler(error);
            });
        });
    return progress;
}
