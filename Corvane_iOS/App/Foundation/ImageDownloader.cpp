#include "Corvane_iOS/App/Foundation/ImageDownloader.h"

#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"

class ImageDownloader::SessionDelegate final : public URLSessionTaskDelegate {
public:
    explicit SessionDelegate(ImageDownloader* owner) : owner_(owner) {}

    void didReceiveChallenge(URLSession&, URLSessionTask& task, const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override {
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

void ImageDownloadRequestModifier::modified(const URLRequest& request,
                                            std::function<void(std::optional<URLRequest>)> completion) const {
    completion(modified(request));
}

void ImageDownloadTask::cancel() {
    std::shared_ptr<URLSessionDataTask> task;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        task = dataTask_;
    }
    // The data task's completion reports the cancellation; before it started, start() does.
    if (task) task->cancel();
}

bool ImageDownloadTask::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

ImageDownloader& ImageDownloader::shared() {
    // Lives as long as the process: images may still load at exit.
    static auto* downloader = new ImageDownloader();
    return *downloader;
}

ImageDownloader::ImageDownloader(URLSessionConfiguration configuration, std::string diskCacheFolder,
                                 size_t memoryCacheBytes)
    : delegate_(std::make_shared<SessionDelegate>(this)),
      session_(URLSession::make(std::move(configuration), std::weak_ptr<URLSessionDelegate>(delegate_))),
      diskCacheFolder_(diskCacheFolder.empty()
                           ? FileManager::defaultManager().cachesDirectory() + "/com.lumora.ImageCache"
                           : std::move(diskCacheFolder)),
      memoryCacheBytes_(memoryCacheBytes) {}

ImageDownloader::~ImageDownloader() {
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

void ImageDownloader::setDefaultRequestModifier(Modifier modifier) {
    std::lock_guard lock(mutex_);
    defaultModifier_ = std::move(modifier);
}

ImageDownloader::Modifier ImageDownloader::defaultRequestModifier() const {
    std::lock_guard lock(mutex_);
    return defaultModifier_;
}

std::shared_ptr<ImageDownloadTask> ImageDownloader::downloadImage(const URL& url, Completion completion,
                                                                  Modifier modifier) {
    auto task = std::make_shared<ImageDownloadTask>();
    {
        std::lock_guard lock(mutex_);
        running_.insert(task);
        if (!modifier) modifier = defaultModifier_;
    }
    URLRequest request(url);
    if (!modifier) {
        start(task, request, std::move(completion));
        return task;
    }
    modifier->modified(request,
                       [this, task, completion = std::move(completion)](std::optional<URLRequest> changed) {
                           start(task, std::move(changed), completion);
                       });
    return task;
}

void ImageDownloader::start(const std::shared_ptr<ImageDownloadTask>& task, std::optional<URLRequest> request,
                            Completion completion) {
    auto failNow = [this, task, completion](const std::string& url) {
        finished(task);
        session_->delegateQueue()->async(
            [completion, url] { completion(makeURLError(NSURLErrorCancelled, url)); });
    };
    std::lock_guard lock(task->mutex_);
    if (!request || !request->url || task->cancelled_)
        return failNow(request && request->url ? request->url->absoluteString() : "");
    URL url = *request->url;
    task->dataTask_ =
        session_->dataTask(*request, [this, task, url, completion](std::optional<Data> data,
                                                                   std::optional<HTTPURLResponse> response,
                                                                   std::optional<NSError> error) {
            finished(task);
            if (error) return completion(*error);
            if (response && (response->statusCode < 200 || response->statusCode > 299))
                return completion(makeURLError(NSURLErrorBadServerResponse, url.absoluteString()));
            completion(data.value_or(Data()));
        });
    task->dataTask_->resume();
}

void ImageDownloader::finished(const std::shared_ptr<ImageDownloadTask>& task) {
    std::lock_guard lock(mutex_);
    running_.erase(task);
}

void ImageDownloader::cancelAllDownloads() {
    std::unordered_set<std::shared_ptr<ImageDownloadTask>> running;
    {
        std::lock_guard lock(mutex_);
        running = running_;
    }
    for (const auto& task : running)
        task->cancel();
}

size_t ImageDownloader::runningDownloadCount() const {
    std::lock_guard lock(mutex_);
    return running_.size();
}

std::shared_ptr<ImageDownloadTask> ImageDownloader::retrieveImage(const ImageResource& resource,
                                                                  Completion completion, Modifier modifier) {
    if (resource.downloadURL.isFileURL()) {
        // A local file is read as it is now, never cached: a thumbnail made again under the same
        // name must not show its earlier picture.
        session_->delegateQueue()->async([completion = std::move(completion), url = resource.downloadURL] {
            auto bytes = FileManager::defaultManager().readFile(url.path());
            if (!bytes.ok()) return completion(makeURLError(NSURLErrorFileDoesNotExist, url.absoluteString()));
            completion(bytes.value());
        });
        return nullptr;
    }
    if (auto cached = cachedImage(resource.cacheKey)) {
        session_->delegateQueue()->async(
            [completion = std::move(completion), bytes = *cached] { completion(bytes); });
        return nullptr;
    }
    return downloadImage(
        resource.downloadURL,
        [this, key = resource.cacheKey, completion = std::move(completion)](Result<Data> result) {
            if (result.ok()) storeImage(key, result.value());
            completion(std::move(result));
        },
        std::move(modifier));
}

std::optional<Data> ImageDownloader::cachedImage(const std::string& cacheKey) {
    {
        std::lock_guard lock(mutex_);
        if (auto found = memoryIndex_.find(cacheKey); found != memoryIndex_.end()) {
            memory_.splice(memory_.end(), memory_, found->second);
            return found->second->second;
        }
    }
    auto& files = FileManager::defaultManager();
    std::string path = diskPath(cacheKey);
    if (!files.fileExists(path)) return std::nullopt;
    auto bytes = files.readFile(path);
    if (!bytes.ok()) return std::nullopt;
    remember(cacheKey, bytes.value());
    return bytes.value();
}

void ImageDownloader::storeImage(const std::string& cacheKey, const Data& bytes) {
    remember(cacheKey, bytes);
    // A full disk only costs the next launch a download.
    FileManager::defaultManager().createDirectory(diskCacheFolder_, true);
    FileManager::defaultManager().writeAtomically(diskPath(cacheKey), bytes);
}

void ImageDownloader::clearMemoryCache() {
    std::lock_guard lock(mutex_);
    memory_.clear();
    memoryIndex_.clear();
    memoryBytes_ = 0;
}

std::string ImageDownloader::diskPath(const std::string& cacheKey) const {
    // Keys are URLs: hashed, they make safe file names of one length.
    return diskCacheFolder_ + "/" + sha256String(cacheKey);
}

void ImageDownloader::remember(const std::string& cacheKey, const Data& bytes) {
    std::lock_guard lock(mutex_);
    if (auto found = memoryIndex_.find(cacheKey); found != memoryIndex_.end()) {
        memoryBytes_ -= found->second->second.size();
        memory_.erase(found->second);
        memoryIndex_.erase(found);
    }
    if (bytes.size() > memoryCacheBytes_) return;
    memory_.emplace_back(cacheKey, bytes);
    memoryIndex_[cacheKey] = std::prev(memory_.end());
    memoryBytes_ += bytes.size();
    while (memoryBytes_ > memoryCacheBytes_) {
        memoryBytes_ -= memory_.front().second.size();
        memoryIndex_.erase(memory_.front().first);
        memory_.pop_front();
    }
}
