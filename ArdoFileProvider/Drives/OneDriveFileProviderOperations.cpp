// The requests of the file operations, the share link, and uploads through upload sessions.

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/FileHandle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>

namespace {

using json = nlohmann::json;

// Trailing slashes are cut first, so "/a/b/" and "/a/b" both give "b". A lone "/" is kept by the
// size check and gives an empty name; text without a slash comes back whole.
std::string lastComponent(std::string path) {
    while (path.size() > 1 && path.ends_with("/"))
        path.pop_back();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The counterpart of lastComponent(), with the same cutting of trailing slashes: "/a/b/" gives
// "/a". An item directly under the root, and a bare name without a slash, both give "/", so the
// result is never empty.
std::string parentOf(std::string path) {
    while (path.size() > 1 && path.ends_with("/"))
        path.pop_back();
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Reads a whole decimal number or nothing. from_chars stops at the first character it cannot use,
// so the end is compared too: "12ab" is refused and not read as 12. Empty text and a value too
// large for int64_t also give no number, which lets chunkAnswered() choose its own fallback.
std::optional<int64_t> decimal(std::string_view text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

} // namespace

NSError OneDriveFileProvider::unsupportedError(const FileOperationType& operation) const {
    return NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                   {{NSLocalizedDescriptionKey,
                     "Unimplemented operation " + operation.description() + " in " + sourceName},
                    {NSFilePathErrorKey, operation.source()}});
}

// Picks the method and address from the kind of operation and, for a copy, from where its two ends
// lie. Only the request is built here: the bytes of an upload are put in by the caller, as
// startUploadSession() does for an empty file. The attributes are not used.
URLRequest OneDriveFileProvider::request(const FileOperationType& operation, bool overwrite,
                                         const ResourceValues&) {
    const std::string& source = operation.source();
    const std::string dest = operation.destination().value_or("");
    auto conflict = [overwrite](const URL& url) {
        if (overwrite) return url;
        return URL::string(url.absoluteString() + "?@name.conflictBehavior=fail").value_or(url);
    };
    // Turns a destination into the body that both copy and move send: the new parent folder plus
    // the new name. "docs/a.txt" becomes "/docs/a.txt" and then parent "/drive/root:/docs" with
    // name "a.txt"; "/a.txt" gives the bare "/drive/root:", since the root adds no path of its
    // own.
    auto placement = [this](std::string target) {
        if (!target.starts_with("id:")) {
            if (!target.starts_with("/")) target = "/" + target;
            if (target.size() > 1 && target.ends_with("/")) target.pop_back();
        }
        json parent = json::object();
        // An address that starts from an item id names its parent by that id. In "id:ABC/b.txt"
        // the slash is at index 6, so three characters from index 3 give "ABC", and the name is
        // "b.txt".
        if (target.starts_with("id:"))
            parent["id"] = target.substr(3, target.find('/') == std::string::npos ? std::string::npos
                                                                                  : target.find('/') - 3);
        else
            parent["path"] = "/drive/root:" + (parentOf(target) == "/" ? std::string() : parentOf(target));
        // On the route of one particular drive the parent must say which drive it is in; other
        // routes leave the drive out.
        if (route_.kind == OneDriveRoute::Kind::drive && route_.uuid)
            parent["driveId"] = route_.uuid->uuidString();
        return json{{"parentReference", parent}, {"name", lastComponent(target)}};
    };
    auto withJSON = [](URLRequest request, const json& body, bool charset) {
        setContentType(request, ContentMIMEType::json,
                       charset ? std::optional(StringEncoding::utf8) : std::nullopt);
        request.httpBody = Data(body.dump());
        return request;
    };
    auto contentRead = [this](const std::string& path) {
        auto request = apiRequest(url(path, "content"));
        // setValue replaces the header and addValue appends to it, so both encodings are offered.
        // In the opposite order the second call would drop the first value.
        request.setValue("deflate", "Accept-Encoding");
        request.addValue("identity", "Accept-Encoding");
        return request;
    };
    switch (operation.kind) {
    case FileOperationType::Kind::create:
        // A trailing slash is what marks a folder here. Without one the switch is left and the
        // request with the empty method is returned.
        if (!source.ends_with("/")) break;
        // The folder is posted to the children of its parent: "/a/b/" posts the name "b" to "/a".
        // The conflict rule is fixed at "fail" whatever `overwrite` says, so an existing folder of
        // that name is not replaced.
        return withJSON(apiRequest(url(parentOf(source), "children"), "POST"),
                        json{{"name", lastComponent(source)},
                             {"folder", json::object()},
                             {"@microsoft.graph.conflictBehavior", "fail"}},
                        false);
    case FileOperationType::Kind::copy:
        // The order of these tests decides the direction: a local source makes an upload to the
        // destination, a local destination makes a download of the source, and with neither the
        // server is asked to copy between two of its own items.
        if (source.starts_with("file://")) return apiRequest(conflict(url(dest, "content")), "PUT");
        if (dest.starts_with("file://")) return contentRead(source);
        return withJSON(apiRequest(url(source, "copy"), "POST"), placement(dest), true);
    case FileOperationType::Kind::move:
        // Moving and renaming are one request: the item is patched with a new parent and a new
        // name together.
        return withJSON(apiRequest(url(source), "PATCH"), placement(dest), true);
    case FileOperationType::Kind::modify:
        return apiRequest(conflict(url(source, "content")), "PUT");
    case FileOperationType::Kind::remove:
        return apiRequest(url(source), "DELETE");
    case FileOperationType::Kind::fetch:
        return contentRead(source);
    default:
        break;
    }
    // No request: an empty method, which the operations refuse before sending anything.
    URLRequest none(url(source));
    none.httpMethod.clear();
    return none;
}

std::shared_ptr<Progress> OneDriveFileProvider::create(const std::string& folder, const std::string& at,
                                                       OperationCompletion completionHandler) {
    return HTTPFileProvider::create(folder, at, std::move(completionHandler));
}

// Sends nothing. The completion gets the unsupported-operation error through dispatch_queue, and
// as no work is started there is no progress to return.
std::shared_ptr<Progress> OneDriveFileProvider::deleteItem(const std::string& path,
                                                           OperationCompletion completionHandler) {
    dispatch_queue()->async([error = unsupportedError(FileOperationType::delete_(path)), completionHandler] {
        if (completionHandler) completionHandler(error);
    });
    return nullptr;
}

void OneDriveFileProvider::shareLink(const std::string& path, LinkCompletion completionHandler) {
    auto request = apiRequest(url(path, "createLink"), "POST");
    setContentType(request, ContentMIMEType::json);
    request.httpBody = Data(json{{"type", "view"}}.dump());
    // Held weakly so that a pending request does not keep the provider alive. If it is gone when
    // the answer arrives, the refusal check is passed over and the link is still read from the
    // answer.
    std::weak_ptr<OneDriveFileProvider> weak = std::static_pointer_cast<OneDriveFileProvider>(self());
    session()
        ->dataTask(request,
                   [weak, path, completionHandler](std::optional<Data> data,
                                                   std::optional<HTTPURLResponse> response,
                                                   std::optional<NSError> error) {
                       if (!completionHandler) return;
                       auto provider = weak.lock();
                       // A refusal is looked at first, so that the caller gets the provider's
                       // error record for it and not the general "bad response" below.
                       if (auto refused = provider ? provider->refusal(response, path, data) : std::nullopt)
                           return completionHandler(std::nullopt, refused);
                       std::optional<URL> link;
                       auto answer = AliyunJSON::parse(data);
                       // The expected shape is {"link": {"webUrl": "..."}}. Each level is tested
                       // before it is entered, because the answer may be missing or no object at
                       // all.
                       if (answer.is_object())
                           if (auto inner = answer.find("link"); inner != answer.end())
                               if (auto text = AliyunJSON::text(*inner, "webUrl")) link = URL::string(*text);
                       // A transport error already present is kept; this one only fills in for an
                       // answer that arrived without a usable link, so the caller never gets
                       // neither link nor error.
                       if (!link && !error)
                           error = urlError(NSURLErrorBadServerResponse,
                                            response ? std::optional(response->url) : std::nullopt);
                       completionHandler(link, error);
                   })
        ->resume();
}

std::shared_ptr<Progress> OneDriveFileProvider::writeContents(const std::string& path,
                                                              std::optional<Data> contents, bool,
                                                              bool overwrite,
                                                              OperationCompletion completionHandler) {
    auto operation = FileOperationType::modify(path);
    // The delegate is asked before anything is sent; if it refuses, no upload is started and there
    // is no progress.
    if (auto refuser = fileOperationDelegate())
        if (!refuser->fileProviderShouldDo(self(), operation)) return nullptr;
    // The reader outlives this call and is copied along with its std::function, so the contents
    // sit behind a shared pointer and those copies share one buffer. Missing contents count as
    // empty and take the size 0 path of startUploadSession().
    auto data = std::make_shared<Data>(contents.value_or(Data()));
    int64_t size = static_cast<int64_t>(data->size());
    DataProvider reader = [data](int64_t start, int64_t end) -> Result<std::shared_ptr<InputStream>> {
        // `from` is held within the data first and `to` is then held at or above `from`, so the
        // unsigned subtraction cannot wrap. With 10 bytes, the range 8 to 20 gives from 8, to 10
        // and a length of 2.
        auto from = static_cast<std::size_t>(std::clamp<int64_t>(start, 0, data->size()));
        auto to =
            static_cast<std::size_t>(std::clamp<int64_t>(end, static_cast<int64_t>(from), data->size()));
        return InputStream::make(data, from, to - from);
    };
    return startUploadSession(path, operation, size, overwrite, std::move(reader),
                              std::move(completionHandler));
}

std::shared_ptr<Progress> OneDriveFileProvider::copyItem(const URL& localFile, const std::string& to,
                                                         bool overwrite,
                                                         OperationCompletion completionHandler) {
    // Folders and other things that are not regular files are turned away before the delegate is
    // asked or a size is read.
    if (!FileHandle::isRegularFile(localFile)) {
        dispatch_queue()->async([error = urlError(NSURLErrorFileIsDirectory, localFile), completionHandler] {
            if (completionHandler) completionHandler(error);
        });
        return nullptr;
    }
    auto operation = FileOperationType::copy(localFile.absoluteString(), to);
    if (auto refuser = fileOperationDelegate())
        if (!refuser->fileProviderShouldDo(self(), operation)) return nullptr;
    // An unreadable size becomes -1, which startUploadSession() reports as a missing file. It must
    // not become 0, which there means a valid empty file.
    int64_t size = FileHandle::fileSize(localFile).value_or(-1);
    // The file is opened anew for each chunk, so no handle is held between chunks, and a file that
    // disappears during the upload shows up as an error of the next read. The handle is moved into
    // the stream that reads it.
    DataProvider reader = [localFile](int64_t start, int64_t end) -> Result<std::shared_ptr<InputStream>> {
        auto handle = FileHandle::forReadingFrom(localFile);
        if (!handle) return handle.error();
        // A seek that lands anywhere but at the requested start is an error; going on would send
        // the wrong bytes under this chunk's range.
        if ((*handle)->seek(static_cast<uint64_t>(start)) != static_cast<uint64_t>(start))
            return NSError(NSCocoaErrorDomain, NSFileReadTooLargeError,
                           {{NSFilePathErrorKey, localFile.path()}});
        return FileHandle::readingStream(std::move(*handle), static_cast<uint64_t>(end - start));
    };
    return startUploadSession(to, operation, size, overwrite, std::move(reader),
                              std::move(completionHandler));
}

// One upload: its progress, the server's upload URL and the one report of its end.
struct OneDriveFileProvider::Upload {
    // Weak, so a running upload does not keep its provider alive. The upload itself lives through
    // the request completions and queued blocks that hold it.
    std::weak_ptr<OneDriveFileProvider> provider;
    std::string path;
    FileOperationType operation;
    int64_t size = 0;
    DataProvider dataProvider;
    OperationCompletion completionHandler;
    std::shared_ptr<Progress> progress;

    std::mutex mutex; // guards the two below
    std::optional<URL> uploadURL;
    // The chunk in flight, for the cancellation handler. It is empty until the first chunk is made
    // and may have expired between chunks, so it is locked before use.
    std::weak_ptr<URLSessionTask> task;
    std::atomic<bool> finished{false};

    // Several paths can end an upload, at times at the same moment on different threads. The
    // atomic exchange lets the first one through and drops the later ones. The completion runs
    // before the delegate is told, and the delegate is told only while the provider still exists.
    void finish(std::optional<NSError> error) {
        if (finished.exchange(true)) return;
        if (completionHandler) completionHandler(error);
        if (auto owner = provider.lock()) owner->notifyDelegate(operation, error);
    }
    // Drops the server's session (without the token: the upload URL carries its own rights).
    void deleteSession() {
        std::optional<URL> address;
        {
            std::lock_guard lock(mutex);
            address = uploadURL;
        }
        auto owner = provider.lock();
        if (!address || !owner) return;
        URLRequest request(*address, URLRequestCachePolicy::useProtocolCachePolicy, 60);
        request.httpMethod = "DELETE";
        owner->session()->dataTask(request, [](auto, auto, auto) {})->resume();
    }
};

// Runs an upload as a chain: this call asks for the session, its answer starts sendChunk(), and
// each answer goes to chunkAnswered(), which sends the next chunk or finishes. A size of 0 takes a
// plain PUT instead, and a negative size means the source could not be measured and ends in an
// error.
std::shared_ptr<Progress> OneDriveFileProvider::startUploadSession(const std::string& path,
                                                                   const FileOperationType& operation,
                                                                   int64_t size, bool overwrite,
                                                                   DataProvider dataProvider,
                                                                   OperationCompletion completionHandler) {
    auto upload = std::make_shared<Upload>();
    upload->provider = std::static_pointer_cast<OneDriveFileProvider>(self());
    upload->path = path;
    upload->operation = operation;
    upload->size = size;
    upload->dataProvider = std::move(dataProvider);
    upload->completionHandler = std::move(completionHandler);
    // An unknown size of -1 is shown as a total of 0, not as a negative total.
    upload->progress = makeOperationProgress(operation, std::max<int64_t>(size, 0));
    upload->progress->setUserInfoObject(std::string(NSProgressFileOperationKindDownloading),
                                        NSProgressFileOperationKindKey);
    auto progress = upload->progress;

    if (size == 0) {
        // An empty file needs no session: one PUT of its (empty) content.
        auto simple = request(
            operation.kind == FileOperationType::Kind::copy ? operation : FileOperationType::modify(path),
            overwrite, {});
        simple.httpBody = Data();
        // The completion is called directly and not through finish(), which would notify the
        // delegate a second time. Setting `finished` shuts out any later report.
        performOperation(operation, simple, progress, [upload](std::optional<NSError> error) {
            // performOperation tells the delegate itself.
            upload->finished = true;
            if (upload->completionHandler) upload->completionHandler(error);
        });
        return progress;
    }
    if (size < 0) {
        auto error = NSError(NSCocoaErrorDomain, NSFileReadNoSuchFileError,
                             {{NSFilePathErrorKey, operation.source()}});
        dispatch_queue()->async([upload, error] { upload->finish(error); });
        return progress;
    }

    // The upload owns the progress and the progress owns this handler. A strong pointer here would
    // close that circle and neither would be freed.
    std::weak_ptr<Upload> weakUpload = upload;
    progress->setCancellationHandler([weakUpload] {
        auto running = weakUpload.lock();
        if (!running) return;
        std::shared_ptr<URLSessionTask> task;
        {
            std::lock_guard lock(running->mutex);
            task = running->task.lock();
        }
        // Called with the lock released, so that nothing the cancelling sets off can wait on a
        // mutex this thread still holds.
        if (task) task->cancel();
        running->deleteSession();
        running->finish(urlError(NSURLErrorCancelled, std::nullopt));
    });

    auto session = apiRequest(url(path, "createUploadSession"), "POST");
    setContentType(session, ContentMIMEType::json);
    // What happens to an existing file is settled here once for the whole upload; the chunks carry
    // no conflict rule.
    session.httpBody =
        Data(json{{"item", {{"@microsoft.graph.conflictBehavior", overwrite ? "replace" : "fail"}}}}.dump());
    this->session()
        ->dataTask(session,
                   [upload](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                            std::optional<NSError> error) {
                       auto provider = upload->provider.lock();
                       if (!provider) return upload->finish(urlError(NSURLErrorCancelled, std::nullopt));
                       if (error) return upload->finish(error);
                       if (auto refused = provider->refusal(response, upload->path, data))
                           return upload->finish(refused);
                       auto answer = AliyunJSON::parse(data);
                       auto text = AliyunJSON::text(answer, "uploadUrl");
                       auto address = text ? URL::string(*text) : std::nullopt;
                       // Text that parses as a URL but lacks a scheme or host, such as a relative
                       // path, could not be sent to and is treated as a bad answer.
                       if (!address || !address->scheme() || !address->host())
                           return upload->finish(
                               urlError(NSURLErrorBadServerResponse,
                                        response ? std::optional(response->url) : std::nullopt));
                       {
                           // The URL must be stored before the first chunk, as sendChunk() reads
                           // it from there and does not take it as an argument. The lock is needed
                           // because a cancel may read it from another thread.
                           std::lock_guard lock(upload->mutex);
                           upload->uploadURL = address;
                       }
                       provider->sendChunk(upload, 0, std::min(upload->size, chunkSizeLimit), 0);
                   })
        ->resume();
    return progress;
}

// Sends the bytes from `start` up to but not including `end`; no `end` means up to the end of the
// content. `start` is where the server wants to go on, while `sent` is the running count before
// this chunk, used for the progress and as the next start if the server's own cannot be read.
void OneDriveFileProvider::sendChunk(const std::shared_ptr<Upload>& upload, int64_t start,
                                     std::optional<int64_t> end, int64_t sent) {
    if (upload->progress->isCancelled()) return;
    std::optional<URL> address;
    {
        std::lock_guard lock(upload->mutex);
        address = upload->uploadURL;
    }
    // A range the content does not have cannot be sent: the upload cannot complete.
    if (start < 0 || start >= upload->size) {
        upload->deleteSession();
        return upload->finish(urlError(NSURLErrorBadServerResponse, address));
    }
    // The nearest of three limits wins. With 25000000 bytes and a start of 10485760, the chunk
    // limit gives 20971520; from there the size gives 25000000, a last chunk of 4028480 bytes.
    int64_t stop = std::min({end.value_or(upload->size), start + chunkSizeLimit, upload->size});
    // An end the server put at or before the start leaves nothing to send: "500-100" gives a stop
    // of 101. Without this test an empty or negative length would go to the reader.
    if (stop <= start) {
        upload->deleteSession();
        return upload->finish(urlError(NSURLErrorBadServerResponse, address));
    }
    auto bytes = upload->dataProvider(start, stop);
    if (!bytes) {
        dispatch_queue()->async([upload, error = bytes.error()] { upload->finish(error); });
        return;
    }
    URLRequest request(*address, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "PUT";
    setContentRange(request, start, stop, upload->size);
    // Raw bytes: without a type the transport would label them a form.
    request.setValue("application/octet-stream", "Content-Type");
    // The length has to be taken before the stream is moved into the request on the next line. If
    // the stream does not know its length, the length of the range stands in.
    int64_t length = (*bytes)->length().value_or(stop - start);
    request.httpBodyStream = std::move(*bytes);
    std::weak_ptr<OneDriveFileProvider> weak = std::static_pointer_cast<OneDriveFileProvider>(self());
    auto task =
        session()->dataTask(request, [weak, upload, sent, length](std::optional<Data> data,
                                                                  std::optional<HTTPURLResponse> response,
                                                                  std::optional<NSError> error) {
            auto provider = weak.lock();
            if (!provider) return upload->finish(urlError(NSURLErrorCancelled, std::nullopt));
            provider->chunkAnswered(upload, sent + length, std::move(data), std::move(response),
                                    std::move(error));
        });
    json description{{"type", upload->operation.description()},
                     {"source", upload->operation.source()},
                     {"uploadedBytes", sent},
                     {"totalBytes", length}};
    if (upload->operation.destination()) description["dest"] = *upload->operation.destination();
    task->setTaskDescription(description.dump());
    {
        // Storing the task before the cancel test below closes a gap: a cancel that came earlier
        // is seen by that test, and one that comes later finds the task here and cancels it.
        std::lock_guard lock(upload->mutex);
        upload->task = task;
    }
    upload->progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    // A cancel that came while this chunk was read is not missed.
    if (upload->progress->isCancelled()) return;
    task->resume();
}

// Decides how the upload goes on. The tests run from failure to success: cancelled, transport
// error, refusal, unreadable answer, further ranges wanted, finished item. `sent` already includes
// the chunk this answer is for.
void OneDriveFileProvider::chunkAnswered(const std::shared_ptr<Upload>& upload, int64_t sent,
                                         std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                         std::optional<NSError> error) {
    if (upload->progress->isCancelled()) return;
    if (error) {
        // Reported before the cancel, because only the first report counts. The other way round,
        // the caller would be told of a cancellation and not of the real error.
        upload->finish(error);
        // The cancellation drops the server's session; its own report comes after this one.
        upload->progress->cancel();
        return;
    }
    auto answer = AliyunJSON::parse(data);
    int status = response ? response->statusCode : 0;
    // An "error" member counts as a refusal whatever the status is, and a status of 400 or more
    // does so whatever the body holds. A status with no code of its own is reported as badRequest.
    if ((answer.is_object() && answer.contains("error")) || status >= 400) {
        auto code = fileProviderHTTPErrorCode(status).value_or(FileProviderHTTPErrorCode::badRequest);
        return upload->finish(serverError(code, upload->path, data));
    }
    if (!answer.is_object())
        return upload->finish(
            urlError(NSURLErrorBadServerResponse, response ? std::optional(response->url) : std::nullopt));
    upload->progress->setCompletedUnitCount(std::min(sent, upload->size));
    // Only the first of the wanted ranges is used; the answer to the next chunk names what is then
    // still wanted. An empty list falls through to the test for a finished item.
    if (auto ranges = answer.find("nextExpectedRanges");
        ranges != answer.end() && ranges->is_array() && !ranges->empty() && ranges->front().is_string()) {
        std::string first = ranges->front().get<std::string>();
        auto dash = first.find('-');
        int64_t start = decimal(std::string_view(first).substr(0, dash)).value_or(sent);
        // The server's last byte is inclusive while sendChunk() takes an exclusive end, hence the
        // plus one: "10485760-24999999" gives start 10485760 and end 25000000. An open range such
        // as "10485760-" has no number after the dash and leaves the end unset.
        std::optional<int64_t> end;
        if (dash != std::string::npos)
            if (auto last = decimal(std::string_view(first).substr(dash + 1))) end = *last + 1;
        return sendChunk(upload, start, end, sent);
    }
    // An answer that carries an item id and wants no further range means the file is stored. The
    // progress is set to the full size, whatever the running count came to.
    if (AliyunJSON::text(answer, "id")) {
        upload->progress->setCompletedUnitCount(upload->size);
        return upload->finish(std::nullopt);
    }
    // None of the known answers: the upload cannot go on.
    upload->deleteSession();
    upload->finish(
        urlError(NSURLErrorBadServerResponse, response ? std::optional(response->url) : std::nullopt));
}
