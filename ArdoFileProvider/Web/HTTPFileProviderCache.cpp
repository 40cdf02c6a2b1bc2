// Requests answered from the provider's URL cache, validated by a HEAD request.

#include "ArdoFileProvider/Web/HTTPFileProvider.h"

#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

// Asks the cache first and starts a network task only when returnCachedData declines, so the
// handler, which must not be empty, runs once on either path. The work moves to the dispatch queue
// because validating a stored answer can block.
void HTTPFileProvider::runDataTask(const URLRequest& request, std::optional<FileOperationType> operation,
                                   DataTaskCompletion completionHandler) {
    // Both settings are read before queueing, so a change made while the request waits does not
    // affect it.
    bool useCache = this->useCache();
    bool validating = validatingCache();
    std::weak_ptr<HTTPFileProvider> weak = self();
    dispatch_queue()->async([weak, request, operation, completionHandler, useCache, validating] {
        auto provider = weak.lock();
        if (!provider) {
            completionHandler(std::nullopt, std::nullopt, urlError(NSURLErrorCancelled, request.url));
            return;
        }
        if (useCache && provider->returnCachedData(request, validating, completionHandler)) return;
        auto task = provider->session()->dataTask(request, completionHandler);
        if (operation) task->setTaskDescription(operation->jsonText().value_or(""));
        task->resume();
    });
}

// A false result means the handler was not touched and the caller still has to answer the request.
bool HTTPFileProvider::returnCachedData(const URLRequest& request, bool validatingCache,
                                        const DataTaskCompletion& completionHandler) {
    if (!cache_) return false;
    auto cached = cache_->cachedResponse(request);
    if (!cached) return false;
    // With validation off any stored answer will do. With it on, one that carries neither
    // Last-Modified nor ETag stays unusable, as there is nothing to compare.
    bool usable = !validatingCache;
    auto lastModified = cached->response.value("Last-Modified");
    auto etag = cached->response.value("ETag");
    if (validatingCache && (lastModified || etag)) {
        URLRequest head = request;
        head.httpMethod = "HEAD";
        auto session = this->session();
        // Blocks this queue for at most one request timeout; the answer does not need the
        // delegate queue, so it cannot wait on itself.
        auto answer = session->synchronousDataTask(head, session->configuration().timeoutIntervalForRequest);
        if (answer.response && !answer.error) {
            // Replaces a header absent from the HEAD answer, so absence counts as a mismatch. One
            // agreeing header is enough: ETag "a1" against "a2" still passes when Last-Modified is
            // equal.
            const std::string missing = "nonvalidetag";
            usable =
                (etag && answer.response->value("ETag").value_or(missing) == *etag) ||
                (lastModified && answer.response->value("Last-Modified").value_or(missing) == *lastModified);
        }
    }
    if (!usable) return false;
    completionHandler(std::move(cached->data), std::move(cached->response), std::nullopt);
    return true;
}
