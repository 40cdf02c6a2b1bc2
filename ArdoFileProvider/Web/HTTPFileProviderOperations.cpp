// One-request file operations, the paging walk and the reachability probe.

#include "ArdoFileProvider/Web/HTTPFileProvider.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"

namespace {

// Puts exactly one slash between the parts unless the parent is empty: "docs" and "a" give
// "docs/a", "docs/" and "a" give the same, and "" and "a" give "a" with no leading slash.
std::string joinPath(const std::string& parent, const std::string& name) {
    if (parent.empty()) return name;
    if (parent.ends_with("/")) return parent + name;
    return parent + "/" + name;
}

// Every final status of 300 or more is a failure; one the table does not name keeps its
// number in the record all the same.
FileProviderHTTPErrorCode failureCode(int status) {
    if (auto code = fileProviderHTTPErrorCode(status)) return *code;
    return static_cast<FileProviderHTTPErrorCode>(status);
}

} // namespace

// The new folder's path ends in a slash, so create("new", "docs") runs the operation on
// "docs/new/".
std::shared_ptr<Progress> HTTPFileProvider::create(const std::string& folder, const std::string& at,
                                                   OperationCompletion completionHandler) {
    return doOperation(FileOperationType::create(joinPath(at, folder) + "/"), false,
                       std::move(completionHandler));
}

// The overwrite choice is not checked here; it travels through doOperation to the subclass's
// request hook, which has to express it in the request.
std::shared_ptr<Progress> HTTPFileProvider::moveItem(const std::string& path, const std::string& to,
                                                     bool overwrite, OperationCompletion completionHandler) {
    return doOperation(FileOperationType::move(path, to), overwrite, std::move(completionHandler));
}

std::shared_ptr<Progress> HTTPFileProvider::copyItem(const std::string& path, const std::string& to,
                                                     bool overwrite, OperationCompletion completionHandler) {
    return doOperation(FileOperationType::copy(path, to), overwrite, std::move(completionHandler));
}

// Differs from deleteItem only in the kind of operation handed on; what each kind sends is up to
// the request hook.
std::shared_ptr<Progress> HTTPFileProvider::removeItem(const std::string& path,
                                                       OperationCompletion completionHandler) {
    return doOperation(FileOperationType::remove(path), false, std::move(completionHandler));
}

std::shared_ptr<Progress> HTTPFileProvider::deleteItem(const std::string& path,
                                                       OperationCompletion completionHandler) {
    return doOperation(FileOperationType::delete_(path), false, std::move(completionHandler));
}

// When this returns true the completion is already queued with the error, so the caller must
// return without calling it again.
bool HTTPFileProvider::refusedAboveBase(const FileOperationType& operation,
                                        const OperationCompletion& completionHandler) {
    std::optional<std::string> climbing;
    for (const auto& path : {std::optional(operation.source()), operation.destination()})
        if (path && !path->starts_with("file://") && climbsAboveBase(*path)) climbing = path;
    if (!climbing) return false;
    NSError error(
        NSCocoaErrorDomain, NSFileWriteInvalidFileNameError,
        {{NSLocalizedDescriptionKey, "The path leads outside the folder."}, {NSFilePathErrorKey, *climbing}});
    // Reported through the queue rather than directly, so the handler does not run inside the call
    // that started the operation.
    dispatch_queue()->async([completionHandler, error] {
        if (completionHandler) completionHandler(error);
    });
    return true;
}

// The path check comes before the delegate is asked and before a request is built, so a refused
// path reaches neither. The returned progress has a total of 1, which performOperation fills when
// the request succeeds.
std::shared_ptr<Progress> HTTPFileProvider::doOperation(const FileOperationType& operation, bool overwrite,
                                                        OperationCompletion completionHandler) {
    if (refusedAboveBase(operation, completionHandler)) return nullptr;
    auto provider = self();
    if (auto refuser = fileOperationDelegate())
        if (!refuser->fileProviderShouldDo(provider, operation)) return nullptr;
    auto progress = transferProgress(operation, 1);
    performOperation(operation, this->request(operation, overwrite, {}), progress, std::move(completionHandler));
    return progress;
}

// Sends the request and turns its answer into one result, testing in order for a transport error,
// a failed status and an error inside a 207 body. Only an answer that passes all three registers
// an undo and completes the progress; after a failure the progress stays at 0 of 1.
void HTTPFileProvider::performOperation(const FileOperationType& operation, const URLRequest& request,
                                        std::shared_ptr<Progress> progress, OperationCompletion completionHandler) {
    std::weak_ptr<HTTPFileProvider> weak = self();
    // The closure holds the provider weakly, so a running request does not extend its life. If it
    // is gone when a good answer arrives, the handler still gets success, but no undo is
    // registered and no delegate is told.
    auto task = session()->dataTask(request, [weak, operation, progress,
                                              completionHandler](std::optional<Data> data,
                                                                 std::optional<HTTPURLResponse> response,
                                                                 std::optional<NSError> error) {
        auto provider = weak.lock();
        // The single exit for every outcome: the caller's handler first, then the delegate. It
        // captures by reference, which holds because it is only called while the task's closure is
        // running.
        auto finish = [&](std::optional<NSError> result) {
            if (completionHandler) completionHandler(result);
            if (provider) provider->notifyDelegate(operation, result);
        };
        if (error) return finish(error);
        if (response && response->statusCode >= 300) {
            // The error record is built by a virtual hook of the provider, so without a provider
            // the failure is told as a cancellation.
            if (!provider) return finish(urlError(NSURLErrorCancelled, response->url));
            return finish(provider->serverError(failureCode(response->statusCode), operation.source(), data));
        }
        // 207 is below 300 and passes the status test above, yet its body can report that the
        // operation failed, so the subclass gets to look into it.
        if (response && response->statusCode == 207 && data && provider)
            if (auto hidden = provider->multiStatusError(operation, *data)) return finish(hidden);
        if (provider) provider->registerUndo(operation);
        progress->setCompletedUnitCount(1);
        finish(std::nullopt);
    });
    task->setTaskDescription(operation.jsonText().value_or(""));
    // The task's closure owns the progress; a strong reference back from the progress to the task
    // would form a cycle that keeps both alive.
    std::weak_ptr<URLSessionTask> weakTask = task;
    progress->setCancellationHandler([weakTask] {
        if (auto running = weakTask.lock()) running->cancel();
    });
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    task->resume();
}

// Each call fetches one page, and its answer starts the next call with the items so far. Pages of
// 2, 2 and 1 items, of which the first two name a next token, take three requests and end in one
// completion with 5 items.
void HTTPFileProvider::requestPages(const std::string& path, std::optional<std::string> token,
                                    std::shared_ptr<Progress> progress,
                                    std::vector<std::shared_ptr<FileObject>> items,
                                    PageRequestBuilder requestHandler, PageParser pageHandler,
                                    ListingCompletion completionHandler) {
    // A walk that cannot go on says why, instead of leaving its caller waiting.
    if (progress->isCancelled()) {
        if (completionHandler)
            completionHandler(std::move(items), urlError(NSURLErrorCancelled, std::nullopt));
        return;
    }
    // The builder receives the token of the page wanted, none for a walk that starts at the
    // beginning. Having no builder counts the same as a builder that gives no request.
    auto request = requestHandler ? requestHandler(token) : std::nullopt;
    if (!request) {
        if (completionHandler) completionHandler(std::move(items), urlError(NSURLErrorBadURL, std::nullopt));
        return;
    }
    std::weak_ptr<HTTPFileProvider> weak = self();
    auto task = session()->dataTask(*request, [weak, path, progress, items, requestHandler, pageHandler,
                                               completionHandler](std::optional<Data> data,
                                                                  std::optional<HTTPURLResponse> response,
                                                                  std::optional<NSError> error) mutable {
        // The items of earlier pages go out together with an error, so a handler can receive a
        // partial listing and must look at the error to tell.
        auto complete = [&](std::optional<NSError> result) {
            if (completionHandler) completionHandler(std::move(items), std::move(result));
        };
        if (error) return complete(error);
        // A failed page is reported as a plain error with the path and status; the serverError
        // hook is not used for listings.
        if (response && response->statusCode >= 300) return complete(NSError(path, response->statusCode));
        auto [pageItems, pageError, next] = pageHandler(data, progress);
        // Tested before the insert, so items parsed from a page that also reports an error are
        // left out.
        if (pageError) return complete(pageError);
        items.insert(items.end(), pageItems.begin(), pageItems.end());
        if (!next || progress->isCancelled()) return complete(std::nullopt);
        // The provider is needed only to ask for another page, so a walk whose last page has
        // arrived still succeeds after the provider is released.
        auto provider = weak.lock();
        if (!provider) return complete(urlError(NSURLErrorCancelled, std::nullopt));
        provider->requestPages(path, next, progress, std::move(items), std::move(requestHandler),
                               std::move(pageHandler), std::move(completionHandler));
    });
    std::weak_ptr<URLSessionTask> weakTask = task;
    // Set anew for each page, because cancelling has to reach the task now running and not one
    // that has finished. The starting time below is likewise that of the latest page.
    progress->setCancellationHandler([weakTask] {
        if (auto running = weakTask.lock()) running->cancel();
    });
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    task->resume();
}

// Asks for storage figures first and lists the root only when none come, so a provider without
// such figures costs a second request. The listing's error is passed on as the reason for a false
// result.
void HTTPFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    std::weak_ptr<HTTPFileProvider> weak = self();
    storageProperties([weak, completionHandler](std::shared_ptr<VolumeObject> volume) {
        if (volume) {
            if (completionHandler) completionHandler(true, std::nullopt);
            return;
        }
        auto provider = weak.lock();
        if (!provider) {
            if (completionHandler) completionHandler(false, urlError(NSURLErrorCancelled, std::nullopt));
            return;
        }
        provider->contentsOfDirectory(
            "", [completionHandler](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
                // A root that lists is a reachable server.
                if (completionHandler) completionHandler(!error, error);
            });
    });
}
