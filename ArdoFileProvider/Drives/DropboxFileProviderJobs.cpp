// The video walk, batch moves with their job, and the server-side saves.

#include "ArdoFileProvider/Drives/DropboxFileProvider.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Drives/DropboxFileProviderDetail.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>

using DropboxDetail::refusal;
using nlohmann::json;

namespace {

// A job that ended without doing its work: the record names the tag the drive gave ("failed",
// another one), else the drive's own text.
NSError jobFailure(const std::optional<HTTPURLResponse>& response, const std::string& path,
                   const std::optional<Data>& data) {
    // The failure sits in the body, not the status, so a missing response or a status the table
    // does not name falls back to ok. A 200 answer with the tag "failed" thus still gives a
    // record, described as "failed".
    auto code = response ? fileProviderHTTPErrorCode(response->statusCode) : std::nullopt;
    auto record = FileProviderDropboxError::make(code.value_or(FileProviderHTTPErrorCode::ok), path, data);
    if (auto tag = AliyunJSON::text(AliyunJSON::parse(data), ".tag")) record.serverDescription = *tag;
    return record.nsError();
}

} // namespace

// One walk: the search with the folder it walks and the progress that can cancel it.
struct DropboxFileProvider::VideoSearch : DriveVideoSearch<DropboxFileProvider> {
    // Normalized, so the root is "" here.
    std::string path;
    std::shared_ptr<Progress> progress;
    // Two ways to stop meet here: the token, which belongs to the provider's search bookkeeping,
    // and the progress, which the caller holds. Both are read before a listing or a confirmation
    // is sent.
    bool stopped() const { return token->isStopped() || progress->isCancelled(); }
};

// Starts the walk and returns at once. Requests are counted by join and leave: each join in this
// walk needs exactly one leave on every way out, or the completion would come early or not at all.
std::shared_ptr<Progress> DropboxFileProvider::searchVideos(const std::string& path,
                                                            std::optional<std::string>,
                                                            FoundItemHandler foundItemsHandler,
                                                            OperationCompletion completionHandler) {
    auto search = std::make_shared<VideoSearch>();
    // The search refers to the provider weakly (it is locked before use), so a running walk does
    // not keep the provider alive.
    search->provider = std::static_pointer_cast<DropboxFileProvider>(self());
    search->token = beginVideoSearch();
    search->path = normalizedPath(path);
    // A total of -1 makes the progress indeterminate, since the number of finds is not known
    // ahead; the completed count rises by one for each confirmed find.
    search->progress = Progress::make(-1);
    search->foundItemsHandler = std::move(foundItemsHandler);
    search->completionHandler = std::move(completionHandler);
    search->queue = dispatch_queue();
    // Holds the walk open while it is being started, so that a first listing that leaves at once
    // cannot end it before this method is done.
    search->join();
    listForVideos(search, std::nullopt);
    search->leave(std::nullopt);
    return search->progress;
}

// Requests one page: the first without a cursor, later ones with the cursor of the page before.
// The callback reads the page, sends for the next and starts confirming the finds, and leaves once
// whichever branch it takes.
void DropboxFileProvider::listForVideos(const std::shared_ptr<VideoSearch>& search,
                                        std::optional<std::string> cursor) {
    search->join();
    // Checked after the join so that this leave has its counterpart. Being stopped passes on no
    // error.
    if (search->stopped()) return search->leave(std::nullopt);
    // The cursor stands for the path and the recursive setting of the first request, so the
    // continuing call sends nothing else.
    auto request = cursor
                       ? rpcRequest("files/list_folder/continue", json{{"cursor", *cursor}})
                       : rpcRequest("files/list_folder", json{{"path", search->path}, {"recursive", true}});
    // Made now because the callback holds no provider to build it from.
    auto errorURL = url(search->path);
    session()
        ->dataTask(
            request,
            [search, errorURL](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                               std::optional<NSError> error) {
                if (error) return search->leave(error);
                // Stricter than refusal(), which starts at 400: a 302 also ends the walk, because
                // its body is no page.
                if (response && response->statusCode >= 300) {
                    auto code = fileProviderHTTPErrorCode(response->statusCode)
                                    .value_or(static_cast<FileProviderHTTPErrorCode>(response->statusCode));
                    return search->leave(FileProviderDropboxError::make(code, search->path, data).nsError());
                }
                auto answer = AliyunJSON::parse(data);
                // Points into `answer`, which must stay unchanged until the loop below is done. An
                // empty array is a valid page; only an answer with neither array is treated as a
                // bad one.
                const json* list = nullptr;
                if (answer.is_object()) {
                    if (auto found = answer.find("entries"); found != answer.end() && found->is_array())
                        list = &*found;
                    else if (auto matches = answer.find("matches");
                             matches != answer.end() && matches->is_array())
                        list = &*matches;
                }
                if (!list) return search->leave(urlError(NSURLErrorBadServerResponse, errorURL));
                auto provider = search->provider.lock();
                if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
                // The drive walks the tree itself; an answer whose walk comes back through a folder
                // repeats entries already listed. Each entry counts once, and a page that brings
                // nothing new, or a cursor followed before, ends the walk.
                std::vector<std::shared_ptr<DropboxFileObject>> entries;
                // Tells an empty page from a repeated one. With no readable entries it stays false
                // and the cursor is still followed; with three entries all seen before it is true
                // while `entries` is empty, and the walk ends.
                bool listed = false;
                for (const auto& element : *list) {
                    auto file = DropboxFileObject::make(element);
                    if (!file) continue;
                    listed = true;
                    auto id = file->resourceIdentifier();
                    // Ids, paths and cursors share one set of visited keys, and the prefixes keep
                    // them apart. The path serves only when the drive gave no id. Hidden entries
                    // are recorded too, so a page of nothing but new hidden files does not count
                    // as a repeat.
                    if (search->firstVisit(id ? "id " + *id : "path " + file->path()))
                        entries.push_back(std::move(file));
                }
                bool repeating = listed && entries.empty();
                // The next page goes out before this one's finds are confirmed.
                bool hasMore = AliyunJSON::boolean(answer, "has_more").value_or(false);
                auto cursor = AliyunJSON::text(answer, "cursor");
                // firstVisit comes last because it records the cursor: one that is not going to be
                // followed is not marked. The nested call joins before this callback leaves, so
                // the count cannot reach zero between two pages.
                if (hasMore && cursor && !cursor->empty() && !repeating &&
                    search->firstVisit("cursor " + *cursor))
                    provider->listForVideos(search, *cursor);
                std::vector<std::shared_ptr<DropboxFileObject>> found;
                for (auto& file : entries) {
                    if (file->isHidden()) continue;
                    bool regular = !file->isDirectory();
                    bool nfo = regular && file->isNFO();
                    if (file->isVideo() || nfo || file->isVideoInfoImage()) found.push_back(file);
                }
                // Joins for its first request before the leave below, which keeps the walk open.
                // As the next page is already out, confirmations of different pages may overlap,
                // and finds need not arrive in listing order.
                provider->confirm(search, std::move(found), 0);
                search->leave(std::nullopt);
            })
        ->resume();
}

// Confirms the page's finds one after another, each from the previous one's answer.
void DropboxFileProvider::confirm(const std::shared_ptr<VideoSearch>& search,
                                  std::vector<std::shared_ptr<DropboxFileObject>> found, std::size_t next) {
    // Returns without a leave because this step has not joined yet; the caller still holds its own
    // join. A stop drops the rest of the page's finds here.
    if (next >= found.size() || search->stopped()) return;
    search->join();
    // A pointer of its own, because `found` is moved into the callback within the same call that
    // reads the path.
    auto file = found[next];
    std::weak_ptr<DropboxFileProvider> weak = std::static_pointer_cast<DropboxFileProvider>(self());
    attributesOfItem(file->path(), [search, found = std::move(found), next,
                                    weak](std::shared_ptr<FileObject> item, std::optional<NSError>) mutable {
        // An item the drive no longer confirms is left out; the walk goes on.
        if (item) {
            // The handler receives the object from the listing, not the one just fetched, which
            // serves only as proof that the item exists. This must come before `found` is moved on
            // below.
            search->progress->setCompletedUnitCount(search->progress->completedUnitCount() + 1);
            if (search->foundItemsHandler) search->foundItemsHandler(found[next]);
        }
        // The next step joins before this one leaves, so the completion waits for the whole chain.
        // If the provider is gone, the chain ends here and the leave still balances.
        if (auto provider = weak.lock()) provider->confirm(search, std::move(found), next + 1);
        search->leave(std::nullopt);
    });
}

// One batch job's checks.
struct DropboxFileProvider::JobCheck {
    std::weak_ptr<DropboxFileProvider> provider;
    std::string jobId;
    // Empty when the check was started from a job id alone.
    std::string path; // the first destination, for error records
    OperationCompletion completionHandler;
    // Held here so that the completion can still be delivered after the provider is gone.
    std::shared_ptr<DispatchQueue> queue;
    JobWait wait;
    // The deadline counts from the making of this record, on a clock that changes to the system
    // time do not move.
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    // Seconds before the next check; 0 means that none has been waited for yet.
    double delay = 0;

    // Ends the job's checks. Each branch that calls it returns without scheduling another check,
    // which is what keeps the completion to one call. The block copies the handler, so it does not
    // depend on this record.
    void finish(std::optional<NSError> error) {
        queue->async([completion = completionHandler, error] {
            if (completion) completion(error);
        });
    }
};

// Sends the batch and, if the drive answers with a job id, hands over to runJobCheck. Outcomes
// known from the first answer are reported straight from the session's callback; those of a job
// arrive on the dispatch queue through JobCheck::finish.
void DropboxFileProvider::moveBatch(const std::vector<std::string>& sources,
                                    const std::vector<std::string>& destinations,
                                    OperationCompletion completionHandler) {
    // Starts as an array so that empty lists send [] and not null. Three sources with two
    // destinations send two entries.
    json entries = json::array();
    for (std::size_t i = 0; i < std::min(sources.size(), destinations.size()); ++i)
        entries.push_back(
            {{"from_path", normalizedPath(sources[i])}, {"to_path", normalizedPath(destinations[i])}});
    std::string first = destinations.empty() ? std::string() : destinations.front();
    std::weak_ptr<DropboxFileProvider> weak = std::static_pointer_cast<DropboxFileProvider>(self());
    session()
        ->dataTask(
            rpcRequest("files/move_batch_v2", json{{"entries", entries}}),
            [weak, first, completionHandler](std::optional<Data> data,
                                             std::optional<HTTPURLResponse> response,
                                             std::optional<NSError> error) {
                if (error || !response) return completionHandler(error);
                if (response->statusCode != 200) {
                    // Every other status fails, also one the code table does not know.
                    auto code = fileProviderHTTPErrorCode(response->statusCode)
                                    .value_or(static_cast<FileProviderHTTPErrorCode>(response->statusCode));
                    return completionHandler(FileProviderDropboxError::make(code, first, data).nsError());
                }
                auto answer = AliyunJSON::parse(data);
                auto job = AliyunJSON::text(answer, "async_job_id");
                // Done at once: the drive answers a short batch with its result.
                if (!job) {
                    // An object without a tag counts as done, as does the tag "complete"; any
                    // other tag, or an answer that is no object, is a failure.
                    auto tag = AliyunJSON::text(answer, ".tag");
                    if (!answer.is_object() || (tag && *tag != "complete"))
                        return completionHandler(jobFailure(response, first, data));
                    return completionHandler(std::nullopt);
                }
                auto provider = weak.lock();
                if (!provider) return completionHandler(urlError(NSURLErrorCancelled, std::nullopt));
                auto check = std::make_shared<JobCheck>();
                check->provider = weak;
                check->jobId = *job;
                check->path = first;
                check->completionHandler = completionHandler;
                check->queue = provider->dispatch_queue();
                // A copy: a later setJobWait does not change the checks of a job already being
                // waited for.
                check->wait = provider->jobWait_;
                provider->runJobCheck(check);
            })
        ->resume();
}

// Does not stop at one look: it sends the first check at once and goes on until the job ends or
// the wait is given up, just as moveBatch does for its own job.
void DropboxFileProvider::checkMoveBatch(const std::string& asyncJobId,
                                         OperationCompletion completionHandler) {
    auto check = std::make_shared<JobCheck>();
    check->provider = std::static_pointer_cast<DropboxFileProvider>(self());
    check->jobId = asyncJobId;
    check->completionHandler = std::move(completionHandler);
    check->queue = dispatch_queue();
    check->wait = jobWait_;
    runJobCheck(check);
}

// Sends one check; its callback either finishes or schedules the next. Only the tag "in_progress"
// leads to another round.
void DropboxFileProvider::runJobCheck(const std::shared_ptr<JobCheck>& check) {
    session()
        ->dataTask(
            rpcRequest("files/move_batch/check_v2", json{{"async_job_id", check->jobId}}),
            [check](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                    std::optional<NSError> error) {
                if (error) return check->finish(error);
                if (auto refused = refusal(response, check->path, data)) return check->finish(refused);
                auto answer = AliyunJSON::parse(data);
                auto tag = AliyunJSON::text(answer, ".tag");
                // Compared as optionals, so a missing tag equals neither text and ends as a
                // failure.
                if (tag == std::optional<std::string>("complete")) return check->finish(std::nullopt);
                if (tag != std::optional<std::string>("in_progress")) {
                    // "failed", another tag, no tag or no JSON: the job did not do its work.
                    return check->finish(jobFailure(response, check->path, data));
                }
                auto provider = check->provider.lock();
                if (!provider) return check->finish(urlError(NSURLErrorCancelled, std::nullopt));
                double waited =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - check->began).count();
                // With the defaults the delays run 0.25, 0.5, 1, 2, 4, then 5, since 8 is cut to
                // the longest delay.
                check->delay = check->delay == 0 ? check->wait.firstDelay
                                                 : std::min(check->delay * 2, check->wait.longestDelay);
                // Gives up before a wait that would pass the deadline, not after it: at 596 s with
                // a delay of 5, 601 exceeds 600 and the job times out now; at 594 s one more check
                // is scheduled.
                if (waited + check->delay > check->wait.deadline)
                    return check->finish(urlError(NSURLErrorTimedOut, std::nullopt));
                // Weak, so that a pending delay does not keep the provider alive; if it goes away
                // meanwhile, the caller gets a cancelled error.
                std::weak_ptr<DropboxFileProvider> weak = provider;
                provider->dispatch_queue()->asyncAfter(check->delay, [weak, check] {
                    auto owner = weak.lock();
                    if (!owner) return check->finish(urlError(NSURLErrorCancelled, std::nullopt));
                    owner->runJobCheck(check);
                });
            })
        ->resume();
}

// Reports as soon as the server has answered the request. It does not wait for the job, so no
// error here does not mean that the file has been saved.
void DropboxFileProvider::saveURL(const URL& url, const std::string& path,
                                  SaveURLCompletion completionHandler) {
    // A local file is out of the server's reach, so it is refused without a request, and
    // asynchronously like every other outcome.
    if (url.isFileURL()) {
        dispatch_queue()->async([url, completionHandler] {
            completionHandler(std::nullopt, nullptr, urlError(NSURLErrorBadURL, url));
        });
        return;
    }
    session()
        ->dataTask(
            rpcRequest("files/save_url", json{{"path", normalizedPath(path)}, {"url", url.absoluteString()}}),
            [path, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                      std::optional<NSError> error) {
                auto refused = refusal(response, path, data);
                std::optional<std::string> job;
                std::shared_ptr<DropboxFileObject> file;
                auto answer = AliyunJSON::parse(data);
                // The job id and the item are read independently; either may be absent without
                // making the call fail.
                if (!refused && answer.is_object()) {
                    job = AliyunJSON::text(answer, "async_job_id");
                    if (auto metadata = answer.find("metadata"); metadata != answer.end())
                        file = DropboxFileObject::make(*metadata);
                }
                // A refusal by the server takes precedence over a transport error.
                completionHandler(job, file, refused ? refused : error);
            })
        ->resume();
}

// The body of a successful answer is not read: a status below 400 without a transport error is
// success.
void DropboxFileProvider::saveCopyReference(const std::string& reference, const std::string& path,
                                            OperationCompletion completionHandler) {
    session()
        ->dataTask(rpcRequest("files/copy_reference/save",
                              json{{"path", normalizedPath(path)}, {"copy_reference", reference}}),
                   [path, completionHandler](std::optional<Data> data,
                                             std::optional<HTTPURLResponse> response,
                                             std::optional<NSError> error) {
                       auto refused = refusal(response, path, data);
                       completionHandler(refused ? refused : error);
                   })
        ->resume();
}
