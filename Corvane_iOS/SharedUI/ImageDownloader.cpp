/*
 * Runs image loads as data tasks on one URL session and turns each answer into bytes or an error.
 * The session is given its delegate weakly, so the downloader owns it; the delegate points back at
 * the downloader and looks the responder up anew for each challenge. The responder can be
 * installed on one thread while the delegate queue reads it, hence the mutex around it.
 */
#include "Corvane_iOS/SharedUI/ImageDownloader.h"

#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"

class ImageDownloader::SessionDelegate final : public URLSessionTaskDelegate {
public:
    explicit SessionDelegate(ImageDownloader* owner) : owner_(owner) {}

    void didReceiveChallenge(URLSession&, URLSessionTask& task, const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override {
        // A strong reference for the length of the call, so the responder can't vanish between the
        // check and its use.
        auto responder = owner_->authenticationChallengeResponder();
        if (!responder)
            return completion(URLSessionAuthChallengeDisposition::performDefaultHandling, std::nullopt);
        if (challenge.protectionSpace.authenticationMethod == NSURLAuthenticationMethodServerTrust)
            responder->didReceiveChallenge(*owner_, challenge, std::move(completion));
        else
            responder->didReceiveChallenge(*owner_, task, challenge, std::move(completion));
    }

private:
    ImageDownloader* owner_;
};

ImageDownloader& ImageDownloader::shared() {
    // Lives as long as the process: images may still load at exit.
    static auto* downloader = new ImageDownloader();
    return *downloader;
}

ImageDownloader::ImageDownloader(URLSessionConfiguration configuration)
    : delegate_(std::make_shared<SessionDelegate>(this)),
      session_(URLSession::make(std::move(configuration), std::weak_ptr<URLSessionDelegate>(delegate_))) {}

ImageDownloader::~ImageDownloader() {
    // Shuts the session down while the members still exist: the delegate's owner_ is a bare
    // pointer to this object.
    session_->invalidateAndCancel();
}

void ImageDownloader::setAuthenticationChallengeResponder(
    std::weak_ptr<ImageDownloaderChallengeResponder> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::shared_ptr<ImageDownloaderChallengeResponder> ImageDownloader::authenticationChallengeResponder() const {
    std::lock_guard lock(mutex_);
    return responder_.lock();
}

std::shared_ptr<URLSessionDataTask>
ImageDownloader::downloadImage(const URL& url, std::function<void(Result<Data>)> completion) {
    auto task = session_->dataTask(url, [url, completion = std::move(completion)](
                                            std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                            std::optional<NSError> error) {
        if (error) return completion(*error);
        // Only 200 to 299 passes: a 404 with a body is reported as a bad server response, and the
        // body is dropped.
        if (response && (response->statusCode < 200 || response->statusCode > 299))
            return completion(makeURLError(NSURLErrorBadServerResponse, url.absoluteString()));
        // A success without a body arrives as empty Data, not as an error.
        completion(data.value_or(Data()));
    });
    // Data tasks are created suspended; without this nothing would be sent.
    task->resume();
    return task;
}
