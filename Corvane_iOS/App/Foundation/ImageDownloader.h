#pragma once
// The shared downloader the screens load their images through, over one URL session of its
// own. Downloads complete on the session's delegate queue, and so do answers from its caches.
//
// Every request goes through a request modifier: the download's own, else the downloader's
// default one (none at first; the DNS resolver installs the TMDB one). Resources name the key
// of the memory and disk caches apart from the address the bytes come from, so one image keeps
// one cache entry whichever host serves it.
//
// Authentication challenges of image downloads go to the responder the app installs (held
// weakly: the app keeps it alive); without one the session's default handling applies.
// Server-trust questions are session-level, all others task-level. A request to an address
// whose "host" header names a host is checked against that host's certificate (the session
// does so for every such request).

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLAuthenticationChallenge.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSessionConfiguration.h"
#include "Platform/Foundation/URLSessionDelegate.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class ImageDownloader;
class URLSession;
class URLSessionDataTask;

class ImageDownloaderChallengeResponder {
public:
    virtual ~ImageDownloaderChallengeResponder() = default;
    // Session-level challenge.
    virtual void didReceiveChallenge(ImageDownloader& downloader, const URLAuthenticationChallenge& challenge,
                                     URLSessionChallengeCompletion completion) = 0;
    // Task-level challenge.
    virtual void didReceiveChallenge(ImageDownloader& downloader, URLSessionTask& task,
                                     const URLAuthenticationChallenge& challenge,
                                     URLSessionChallengeCompletion completion) = 0;
};

// What the downloader loads: the key its caches keep the bytes under, and where they come from.
struct ImageResource {
    std::string cacheKey;
    URL downloadURL;
};

// Changes an image request before it goes out. The downloader calls the asynchronous form,
// which by default hands over the synchronous form's answer at once; no answer declines the
// download (it fails with NSURLErrorCancelled). Called on any thread.
class ImageDownloadRequestModifier {
public:
    virtual ~ImageDownloadRequestModifier() = default;
    virtual std::optional<URLRequest> modified(const URLRequest& request) const = 0;
    virtual void modified(const URLRequest& request,
                          std::function<void(std::optional<URLRequest>)> completion) const;
};

// One download under way. Cancelling ends it with NSURLErrorCancelled; once it ended,
// cancelling does nothing. Thread-safe.
class ImageDownloadTask {
public:
    void cancel();
    bool isCancelled() const;

private:
    friend class ImageDownloader;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::shared_ptr<URLSessionDataTask> dataTask_;
};

class ImageDownloader {
public:
    using Completion = std::function<void(Result<Data>)>;
    using Modifier = std::shared_ptr<const ImageDownloadRequestModifier>;

    // The most bytes one image may have: a longer answer fails as it arrives
    // (NSURLErrorDataLengthExceedsMaximum), a longer file is not read.
    static constexpr size_t kMostImageBytes = size_t(32) << 20;

    static ImageDownloader& shared();
    // The disk cache lives in `diskCacheFolder`, by default Library/Caches/com.lumora.ImageCache,
    // one file per key, and keeps at most `diskCacheBytes`, the least recently used files going
    // first; the memory cache keeps at most `memoryCacheBytes`.
    explicit ImageDownloader(URLSessionConfiguration configuration = {}, std::string diskCacheFolder = {},
                             size_t memoryCacheBytes = 64 << 20, size_t diskCacheBytes = size_t(512) << 20);
    ~ImageDownloader();

    void setAuthenticationChallengeResponder(std::weak_ptr<ImageDownloaderChallengeResponder> responder);
    std::shared_ptr<ImageDownloaderChallengeResponder> authenticationChallengeResponder() const;

    // The modifier of every download that names none of its own.
    void setDefaultRequestModifier(Modifier modifier);
    Modifier defaultRequestModifier() const;

    // The image's bytes, or the load's error (an HTTP error status is an error here). Nothing
    // is cached, and the bytes are not checked.
    std::shared_ptr<ImageDownloadTask> downloadImage(const URL& url, Completion completion,
                                                     Modifier modifier = nullptr);
    // From the memory cache, else the disk cache, else downloaded and then kept in both under
    // the resource's key. Only a picture is kept and handed over (UIImage::header reads it): any
    // other answer is an error (UIImageErrorDomain), kept nowhere. A cache hit returns no task.
    // A file address is read directly, on the session's delegate queue, and kept in no cache.
    std::shared_ptr<ImageDownloadTask> retrieveImage(const ImageResource& resource, Completion completion,
                                                     Modifier modifier = nullptr);
    // The bytes kept under the key (memory, then disk), without loading anything. A disk file
    // that is no picture (kept by an earlier version) is removed.
    std::optional<Data> cachedImage(const std::string& cacheKey);
    // Keeps bytes under the key in both caches, as a download would: how processed forms of an
    // image are kept beside the original under keys of their own. Bytes that are no picture, or
    // more than kMostImageBytes, are refused with the reason.
    Status storeImage(const std::string& cacheKey, const Data& bytes);
    // The bytes the disk cache holds now.
    size_t diskCacheSize();
    void clearMemoryCache();

    // Cancels every download under way; each completes with NSURLErrorCancelled.
    void cancelAllDownloads();
    size_t runningDownloadCount() const;

private:
    class SessionDelegate;
    void start(const std::shared_ptr<ImageDownloadTask>& task, std::optional<URLRequest> request,
               Completion completion);
    void finished(const std::shared_ptr<ImageDownloadTask>& task);
    std::string diskPath(const std::string& cacheKey) const;
    void remember(const std::string& cacheKey, const Data& bytes);
    // The disk cache's files, least recently used first; read from the folder at first use.
    // Guarded by diskMutex_.
    void indexDisk();
    void touchDisk(const std::string& name, size_t bytes, bool written);
    void forgetDisk(const std::string& name);

    std::shared_ptr<SessionDelegate> delegate_;
    std::shared_ptr<URLSession> session_;
    const std::string diskCacheFolder_;
    const size_t memoryCacheBytes_;
    mutable std::mutex mutex_;
    std::weak_ptr<ImageDownloaderChallengeResponder> responder_;
    Modifier defaultModifier_;
    std::unordered_set<std::shared_ptr<ImageDownloadTask>> running_;
    // Least recently used first.
    std::list<std::pair<std::string, Data>> memory_;
    std::unordered_map<std::string, std::list<std::pair<std::string, Data>>::iterator> memoryIndex_;
    size_t memoryBytes_ = 0;

    const size_t diskCacheBytes_;
    std::mutex diskMutex_;
    bool diskIndexed_ = false;
    std::list<std::pair<std::string, size_t>> disk_;
    std::unordered_map<std::string, std::list<std::pair<std::string, size_t>>::iterator> diskIndex_;
    size_t diskBytes_ = 0;
};
