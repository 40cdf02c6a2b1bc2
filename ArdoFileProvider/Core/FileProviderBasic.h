#pragma once
// The root of the provider interface: listing, attributes, search, URLs and
// reachability of one file source.
//
// Threads: a provider runs its work on its own queues (dispatch_queue,
// operation_queue, its URL session's delegate queue) and calls completion
// handlers there, never on the main queue. FileProviderDelegate calls always
// arrive on the main queue. The stored settings below are guarded and may be
// read and written from any thread.
//
// C++ note: the family overloads members (searchFiles, moveItem, copyItem,
// contents, ...). A class that overrides one overload hides the others; add
// `using FileProviderBasic::searchFiles;` (and so on) to keep them visible.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FilePredicate.h"
#include "ArdoFileProvider/Core/VolumeObject.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLCredential.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DispatchQueue;
class OperationQueue;
class FileProviderDelegate;

// Called once when an operation ends; no error means success. May be empty.
using OperationCompletion = std::function<void(std::optional<NSError> error)>;
// On failure the list is empty.
using ListingCompletion =
    std::function<void(std::vector<std::shared_ptr<FileObject>> contents, std::optional<NSError> error)>;
using ItemCompletion = std::function<void(std::shared_ptr<FileObject> file, std::optional<NSError> error)>;
// Either the bytes or the error.
using DataCompletion = std::function<void(Result<Data> contents)>;
using FoundItemHandler = std::function<void(std::shared_ptr<FileObject> file)>;
using StorageCompletion = std::function<void(std::shared_ptr<VolumeObject> volume)>;
using ReachabilityCompletion = std::function<void(bool reachable, std::optional<NSError> error)>;

class FileProviderBasic : public std::enable_shared_from_this<FileProviderBasic> {
public:
    virtual ~FileProviderBasic() = default;
    FileProviderBasic(const FileProviderBasic&) = delete;
    FileProviderBasic& operator=(const FileProviderBasic&) = delete;

    // The provider kind: "Local", "FTP", "SMB", "WebDAV", "AliyunDrive", ...
    // Each class also has a static `kType` with the same text.
    virtual std::string type() const = 0;
    // The root that paths are resolved against.
    virtual std::optional<URL> baseURL() const = 0;

    std::shared_ptr<DispatchQueue> dispatch_queue() const;
    void setDispatch_queue(std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<OperationQueue> operation_queue() const;
    void setOperation_queue(std::shared_ptr<OperationQueue> queue);
    std::shared_ptr<FileProviderDelegate> delegate() const;
    void setDelegate(std::weak_ptr<FileProviderDelegate> delegate);
    // Absent counts as false: names that begin with "." are left out.
    std::optional<bool> showHiddenFiles() const;
    void setShowHiddenFiles(std::optional<bool> show);
    // User and password; the token drives carry their access token as the password.
    std::optional<URLCredential> credential() const;
    void setCredential(std::optional<URLCredential> credential);

    // Paths are relative to the provider's root; "/" is the root itself.
    virtual void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) = 0;
    virtual void attributesOfItem(const std::string& path, ItemCompletion completionHandler) = 0;
    virtual void storageProperties(StorageCompletion completionHandler) = 0;
    // A case-insensitive name-prefix search ("name BEGINSWITH[c] prefix").
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive,
                                          const std::string& namePrefix, FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler);
    // `query` is evaluated on each FileObject's predicateAttributes().
    virtual std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive,
                                                  const FilePredicate& query,
                                                  FoundItemHandler foundItemHandler,
                                                  ListingCompletion completionHandler) = 0;
    // Walks the tree below `path` and reports each file the library scan
    // wants, one by one, then calls the completion once. `searchText` is
    // always empty from the app; drives may pass it into their own walks.
    // Sets isSearchVideo while it runs; stopSearchingVideos() clears it.
    virtual std::shared_ptr<Progress> searchVideos(const std::string& path,
                                                   std::optional<std::string> searchText,
                                                   FoundItemHandler foundItemsHandler,
                                                   OperationCompletion completionHandler) = 0;
    virtual void stopSearchingVideos() = 0;
    // The path percent-encoded (":" too) and resolved against baseURL; "/"
    // (or the base itself) when that fails. Always a URL.
    virtual URL url(const std::string& path) const;
    // The inverse of url(path).
    virtual std::string relativePathOf(const URL& url) const;
    virtual void isReachable(ReachabilityCompletion completionHandler) = 0;

    // One running video search: its walk asks isStopped() between folders or items. Each
    // search has its own token, so one search ending never cuts another short;
    // stopSearchingVideos() stops them all.
    class VideoSearchToken {
    public:
        bool isStopped() const { return stopped_.load(); }
        void stop() { stopped_.store(true); }

    private:
        std::atomic<bool> stopped_{false};
    };
    // Registers a new search; endVideoSearch() drops it when its walk is over.
    std::shared_ptr<VideoSearchToken> beginVideoSearch();
    void endVideoSearch(const std::shared_ptr<VideoSearchToken>& token);
    // Stops every search registered now.
    void stopAllVideoSearches();
    // True while a search runs that was not stopped.
    bool isSearchVideo() const;

    // The width of operation_queue (0 without a queue).
    int maximumOperationTasks() const;
    void setMaximumOperationTasks(int count);

    // A free name next to `path`, numbering the name ("Movie 2.mkv", ...) and
    // keeping a number the name already ends with. Lists the folder and waits
    // up to 5 s: never call it on the main queue or a queue of this provider.
    // An error when the listing fails or does not answer in time.
    Result<std::string> uniqueFilePath(const std::string& path, double timeoutSeconds = 5);

    // "<type> provider - <base> - \"user\"".
    std::string debugDescription() const;
    // Same class, type, base URL and credential.
    bool isEqualProvider(const FileProviderBasic& other) const;

protected:
    FileProviderBasic() = default;

private:
    mutable std::mutex settingsMutex_;
    std::shared_ptr<DispatchQueue> dispatchQueue_;
    std::shared_ptr<OperationQueue> operationQueue_;
    std::weak_ptr<FileProviderDelegate> delegate_;
    std::optional<bool> showHiddenFiles_;
    std::optional<URLCredential> credential_;
    mutable std::mutex searchesMutex_;
    std::vector<std::shared_ptr<VideoSearchToken>> videoSearches_;
};

// The module-wide release policy of web and FTP providers: true cancels their
// running tasks when they are released, false lets them finish first.
std::atomic<bool>& cancelsTasksWhenReleased();

// The default url(of:) and relativePathOf(url:) rules, for providers that
// need them with another base.
URL defaultURL(const std::string& path, const std::optional<URL>& baseURL);
// The path of defaultURL(path, base) for a file URL base whose path is `basePath`, made without
// the URL (a walk asks it for every file it finds).
std::string defaultFilePath(const std::string& path, const std::string& basePath);
// True when a ".." of the path would climb above the base. url(path) keeps such a path at
// the base; an operation that changes items refuses it instead, as it would change another
// item than the one named.
bool climbsAboveBase(const std::string& path);
std::string defaultRelativePath(const URL& url, const std::optional<URL>& baseURL);
