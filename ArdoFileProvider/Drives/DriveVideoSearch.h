#pragma once
// One video search of a drive: its requests in flight, the first failure, and who hears of finds
// and the end. The search ends when its last request leaves: the provider forgets its token and
// the completion runs once, on the queue.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Progress.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

template <class Provider> struct DriveVideoSearch {
    std::weak_ptr<Provider> provider;
    std::shared_ptr<FileProviderBasic::VideoSearchToken> token;
    FoundItemHandler foundItemsHandler;
    OperationCompletion completionHandler;
    std::shared_ptr<DispatchQueue> queue; // where the completion runs

    // Fills the search in for `owner`, whose new `searchToken` it takes, and makes a cancel of
    // `progress` stop it as stopSearchingVideos() would. It is held once, so that it cannot end
    // before its first step has joined: the caller leaves after starting that step.
    void start(const std::shared_ptr<Provider>& owner,
               std::shared_ptr<FileProviderBasic::VideoSearchToken> searchToken, FoundItemHandler found,
               OperationCompletion completion, Progress& progress) {
        provider = owner;
        token = std::move(searchToken);
        foundItemsHandler = std::move(found);
        completionHandler = std::move(completion);
        queue = owner->dispatch_queue();
        progress.setCancellationHandler(
            [weakToken = std::weak_ptr<FileProviderBasic::VideoSearchToken>(token)] {
                if (auto running = weakToken.lock()) running->stop();
            });
        join();
    }

    std::mutex mutex; // guards the three below
    int running = 0;
    std::optional<NSError> failure;
    std::set<std::string> visited;

    // False for a folder this search already entered: a server that names a folder inside
    // itself or its own subfolder must not make the walk endless.
    bool firstVisit(const std::string& folderId) {
        std::lock_guard lock(mutex);
        return visited.insert(folderId).second;
    }

    void join() {
        std::lock_guard lock(mutex);
        ++running;
    }
    void leave(std::optional<NSError> error) {
        std::optional<NSError> result;
        {
            std::lock_guard lock(mutex);
            if (error && !failure) failure = std::move(error);
            if (--running > 0) return;
            result = failure;
        }
        if (auto owner = provider.lock()) owner->endVideoSearch(token);
        queue->async([completion = completionHandler, result] {
            if (completion) completion(result);
        });
    }
};

// Starts a search of `owner` below `path` as the id-addressed drives walk: the start folder's
// item is read for its name ("/" + name unless `realPath` is given; a failed read only loses the
// name), then `walk` descends from it. Cancelling the returned progress stops the walk.
template <class Search, class Provider>
std::shared_ptr<Progress>
startVideoSearch(const std::shared_ptr<Provider>& owner, std::shared_ptr<FileProviderBasic::VideoSearchToken> token,
                 const std::string& path, std::optional<std::string> realPath, FoundItemHandler found,
                 OperationCompletion completion,
                 void (Provider::*walk)(const std::shared_ptr<Search>&, const std::string&, std::optional<std::string>)) {
    auto progress = Progress::make(-1);
    auto search = std::make_shared<Search>();
    // Its first step leaves the hold that start() takes.
    search->start(owner, std::move(token), std::move(found), std::move(completion), *progress);
    owner->dispatch_queue()->async([search, path, realPath, walk] {
        auto provider = search->provider.lock();
        if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
        provider->attributesOfItem(
            path, [search, path, realPath, walk](std::shared_ptr<FileObject> item, std::optional<NSError>) {
                auto start = realPath;
                if (!start && item) start = "/" + item->name();
                auto provider = search->provider.lock();
                if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
                ((*provider).*walk)(search, path, start);
                search->leave(std::nullopt);
            });
    });
    return progress;
}
