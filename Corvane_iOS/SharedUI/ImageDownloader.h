#pragma once
// The shared downloader the screens load their images through, over one URL session of its
// own. Downloads complete on the session's delegate queue.
//
// Authentication challenges of image downloads go to the responder the app installs (held
// weakly: the app keeps it alive); without one the session's default handling applies.
// Server-trust questions are session-level, all others task-level.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLAuthenticationChallenge.h"
#include "Platform/Foundation/URLSessionConfiguration.h"
#include "Platform/Foundation/URLSessionDelegate.h"

#include <functional>
#include <memory>
#include <mutex>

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

class ImageDownloader {
public:
    static ImageDownloader& shared();
    explicit ImageDownloader(URLSessionConfiguration configuration = {});
    ~ImageDownloader();

    void setAuthenticationChallengeResponder(std::weak_ptr<ImageDownloaderChallengeResponder> responder);
    std::shared_ptr<ImageDownloaderChallengeResponder> authenticationChallengeResponder() const;

    // The image's bytes, or the load's error (an HTTP error status is an error here).
    std::shared_ptr<URLSessionDataTask> downloadImage(const URL& url,
                                                      std::function<void(Result<Data>)> completion);

private:
    class SessionDelegate;
    std::shared_ptr<SessionDelegate> delegate_;
    std::shared_ptr<URLSession> session_;
    mutable std::mutex mutex_;
    std::weak_ptr<ImageDownloaderChallengeResponder> responder_;
};
