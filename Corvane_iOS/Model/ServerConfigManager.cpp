/*
 * Downloads the remote configuration and gives one answer to all who asked for it meanwhile.
 * fetchConfig queues each completion and lets only the first caller send a request; the response
 * handler turns the outcome into a configuration or an error and drains the queue. The queue and
 * its flags sit in a shared block behind one mutex, so they outlive the manager if an answer comes
 * late.
 */
#include "Corvane_iOS/Model/ServerConfigManager.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UserDefaults.h"

#include <mutex>
#include <vector>

ServerConfigManager& ServerConfigManager::shared() {
    // Never destroyed: the launch's fetch may answer while the process exits.
    static auto& manager = *new ServerConfigManager([] {
        // The setting is read once, at the first call, so a later change takes effect in the next
        // process. A text that makes no URL falls through to the default.
        auto configured = UserDefaults::standard()->string("ServerConfigURL");
        if (configured)
            if (auto url = URL::string(*configured)) return *url;
        return *URL::string(defaultServerUrl);
    }());
    return manager;
}

struct ServerConfigManager::Fetching {
    std::mutex mutex;
    std::vector<Completion> waiting; // empty while no fetch is under way
    bool underWay = false;
    bool fetched = false;
};

ServerConfigManager::ServerConfigManager(URL serverUrl, double timeoutSeconds,
                                         std::shared_ptr<URLSession> session)
    : serverUrl_(std::move(serverUrl)), timeoutSeconds_(timeoutSeconds), session_(std::move(session)),
      fetching_(std::make_shared<Fetching>()) {}

bool ServerConfigManager::hasFetched() const {
    std::lock_guard lock(fetching_->mutex);
    return fetching_->fetched;
}

void ServerConfigManager::fetchConfig(Completion completion) const {
    auto fetching = fetching_;
    {
        std::lock_guard lock(fetching->mutex);
        // Queued before the check, so the first caller is answered from the same list as the later
        // ones.
        fetching->waiting.push_back(std::move(completion));
        if (fetching->underWay) return;
        fetching->underWay = true;
    }
    // Every completion that waited on this request hears its one answer.
    completion = [fetching](Result<ServerConfigure> result) {
        std::vector<Completion> waiting;
        {
            std::lock_guard lock(fetching->mutex);
            // Emptying the list and clearing the flag under one lock leaves no gap: a new caller
            // either joins this answer or starts a new request.
            waiting.swap(fetching->waiting);
            fetching->underWay = false;
            if (result.ok()) fetching->fetched = true;
        }
        // Runs outside the lock, because the mutex is not recursive and a completion may call
        // hasFetched or fetchConfig again.
        for (auto& waiter : waiting)
            if (waiter) waiter(result);
    };
    URLRequest request(serverUrl_, URLRequestCachePolicy::reloadIgnoringLocalAndRemoteCacheData,
                       timeoutSeconds_);
    auto session = session_ ? session_ : URLSession::shared();
    // Each way out of this handler must call completion once; otherwise underWay would stay true
    // and later callers would wait forever.
    auto task = session->dataTask(request, [completion = std::move(completion)](
                                               std::optional<Data> data,
                                               std::optional<HTTPURLResponse> response,
                                               std::optional<NSError> error) {
        // A status such as 404 comes without a transport error, so it is made into one here, with
        // 404 as its code.
        if (!error && response && (response->statusCode < 200 || response->statusCode > 299)) {
            error = NSError(ServerConfigManagerErrorDomain, response->statusCode,
                            {{NSLocalizedDescriptionKey,
                              "The server answered with status " + std::to_string(response->statusCode)}});
        }
        if (error || !data) {
            NSError failure =
                error ? *error
                      : NSError(ServerConfigManagerErrorDomain, 0, {{NSLocalizedDescriptionKey, "No data"}});
            CXLogger::error("[ServerConfigManager] Failed to load config from server: " +
                            failure.localizedDescription());
            completion(failure);
            return;
        }
        auto config = ModelJSON::decode<ServerConfigure>(data->toString());
        if (!config) {
            CXLogger::error("[ServerConfigManager] Failed to decode config from server: " +
                            config.error().localizedDescription());
            completion(config.error());
            return;
        }
        completion(std::move(*config));
    });
    // Tasks are created suspended, so nothing is sent before this call.
    task->resume();
}
