/*
 * Loads image bytes from a file, the memory cache, the disk cache or the network, and reports
 * through completions on the session's delegate queue. A download is entered in running_, passes
 * through its request modifier, and then becomes a data task in start(), whose completion takes it
 * out again. Both caches are lists ordered by use with a map of iterators into them, so a lookup,
 * a move to the back and a removal need no search through the list. mutex_ guards the memory
 * cache, the running set, the responder and the default modifier, while diskMutex_ guards the disk
 * index.
 */
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"

#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Answers of a picture's size and more are not held in memory, nor inflated to more.
URLSessionConfiguration bounded(URLSessionConfiguration configuration) {
    // Only ever lowers the limits: a configuration that already asks for less keeps its own value.
    const auto most = int64_t(ImageDownloader::kMostImageBytes);
    configuration.maximumBufferedBodyBytes = std::min(configuration.maximumBufferedBodyBytes, most);
    configuration.maximumDecodedBodyBytes = std::min(configuration.maximumDecodedBodyBytes, most);
    return configuration;
}

// Why bytes may not be kept or shown as an image; none for a picture within the bounds.
Status refusal(const Data& bytes) {
    // The size is checked first, so the header is read only from bytes within the bound. The shift
    // turns the limit into MiB for the message: 32 << 20 bytes shows as 32.
    if (bytes.size() > ImageDownloader::kMostImageBytes)
        return NSError(
            UIImageErrorDomain, UIImageErrorPictureTooLarge,
            {{NSLocalizedDescriptionKey,
              "The image has " + std::to_string(bytes.size()) + " bytes, more than the " +
                  std::to_string(ImageDownloader::kMostImageBytes >> 20) + " MiB an image may have."}});
    auto header = UIImage::header(bytes);
    if (!header.ok()) return header.error();
    return std::nullopt;
}

} // namespace

// Passes the session's authentication challenges to the responder that is installed when the
// challenge arrives. The downloader owns this object and the session gets only a weak pointer, so
// the two do not keep each other alive; owner_ is a plain back pointer.
class ImageDownloader::SessionDelegate final : public URLSessionTaskDelegate {
public:
    explicit SessionDelegate(ImageDownloader* owner) : owner_(owner) {}

    void didReceiveChallenge(URLSession&, URLSessionTask& task, const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override {
        // The strong pointer keeps the responder alive during the call. A responder that was never
        // set or is already gone gives null, and the session's default handling applies.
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
        // Taken out under the lock but cancelled after it, so whatever the cancellation sets off
        // may lock this task again.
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

// Members are initialised in the order the class declares them: delegate_ has to stay declared
// before session_, which is built with a weak pointer to it.
ImageDownloader::ImageDownloader(URLSessionConfiguration configuration, std::string diskCacheFolder,
                                 size_t memoryCacheBytes, size_t diskCacheBytes)
    : delegate_(std::make_shared<SessionDelegate>(this)),
      session_(
          URLSession::make(bounded(std::move(configuration)), std::weak_ptr<URLSessionDelegate>(delegate_))),
      diskCacheFolder_(diskCacheFolder.empty()
                           ? FileManager::defaultManager().cachesDirectory() + "/com.lumora.ImageCache"
                           : std::move(diskCacheFolder)),
      memoryCacheBytes_(memoryCacheBytes), diskCacheBytes_(diskCacheBytes) {}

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
        // Entered before the modifier is asked, so cancelAllDownloads() also reaches a download
        // whose modifier has not answered yet.
        running_.insert(task);
        if (!modifier) modifier = defaultModifier_;
    }
    URLRequest request(url);
    if (!modifier) {
        start(task, request, std::move(completion));
        return task;
    }
    // The answer may come later and on another thread. Until then the returned task has no data
    // task, and cancelling it only sets the flag that start() checks.
    modifier->modified(request,
                       [this, task, completion = std::move(completion)](std::optional<URLRequest> changed) {
                           start(task, std::move(changed), completion);
                       });
    return task;
}

// Turns the modifier's answer into a running data task, or fails the download when there is no
// request, no address or an earlier cancel.
void ImageDownloader::start(const std::shared_ptr<ImageDownloadTask>& task, std::optional<URLRequest> request,
                            Completion completion) {
    auto failNow = [this, task, completion](const std::string& url) {
        finished(task);
        // Queued rather than called directly, because failNow runs with the task's mutex held and
        // the completion might cancel or query that same task.
        session_->delegateQueue()->async(
            [completion, url] { completion(makeURLError(NSURLErrorCancelled, url)); });
    };
    // Held from the check of cancelled_ until the data task is stored and resumed. A cancel() on
    // another thread therefore comes either before, and is seen here, or after, and finds a data
    // task to cancel.
    std::lock_guard lock(task->mutex_);
    if (!request || !request->url || task->cancelled_)
        return failNow(request && request->url ? request->url->absoluteString() : "");
    URL url = *request->url;
    task->dataTask_ =
        session_->dataTask(*request, [this, task, url, completion](std::optional<Data> data,
                                                                   std::optional<HTTPURLResponse> response,
                                                                   std::optional<NSError> error) {
            // Removed before the completion runs, so a completion that asks for
            // runningDownloadCount() no longer counts this download.
            finished(task);
            if (error) return completion(*error);
            // Statuses 200 to 299 pass; a 404, for example, becomes NSURLErrorBadServerResponse
            // and its body is dropped.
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
        // Copied so that mutex_ is free while tasks are cancelled. start() can lock a task's mutex
        // and then mutex_ through finished(), so locking them the other way round here could
        // deadlock, and finished() also erases from running_ during the loop.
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
            // The length is checked before reading, so an oversized file never reaches memory. If
            // the length cannot be had, the read below is still tried and reports its own failure.
            std::error_code ec;
            const auto length = std::filesystem::file_size(url.path(), ec);
            if (!ec && length > kMostImageBytes)
                return completion(makeURLError(NSURLErrorDataLengthExceedsMaximum, url.absoluteString()));
            auto bytes = FileManager::defaultManager().readFile(url.path());
            if (!bytes.ok())
                return completion(makeURLError(NSURLErrorFileDoesNotExist, url.absoluteString()));
            completion(bytes.value());
        });
        return nullptr;
    }
    if (auto cached = cachedImage(resource.cacheKey)) {
        // Sent through the queue so that a cache hit answers in the same place as a download, not
        // inside the caller's own call.
        session_->delegateQueue()->async(
            [completion = std::move(completion), bytes = *cached] { completion(bytes); });
        return nullptr;
    }
    return downloadImage(
        resource.downloadURL,
        [this, key = resource.cacheKey, completion = std::move(completion)](Result<Data> result) {
            if (!result.ok()) return completion(std::move(result));
            // storeImage() both checks and keeps the bytes, so an answer that is no picture
            // reaches the caller as an error even though the transfer succeeded.
            if (auto refused = storeImage(key, result.value())) return completion(*refused);
            completion(std::move(result));
        },
        std::move(modifier));
}

std::optional<Data> ImageDownloader::cachedImage(const std::string& cacheKey) {
    {
        std::lock_guard lock(mutex_);
        if (auto found = memoryIndex_.find(cacheKey); found != memoryIndex_.end()) {
            // splice() moves the entry to the most recently used end without invalidating its
            // iterator, so memoryIndex_ needs no update.
            memory_.splice(memory_.end(), memory_, found->second);
            return found->second->second;
        }
    }
    auto& files = FileManager::defaultManager();
    std::string path = diskPath(cacheKey);
    if (!files.fileExists(path)) return std::nullopt;
    std::error_code ec;
    const auto length = std::filesystem::file_size(path, ec);
    std::optional<Data> bytes;
    // A file that is too long or cannot be read leaves bytes empty and is deleted below, just like
    // one that is no picture.
    if (!ec && length <= kMostImageBytes)
        if (auto read = files.readFile(path); read.ok()) bytes = std::move(read.value());
    const std::string name = std::filesystem::path(path).filename().string();
    // diskMutex_ is locked before mutex_, which remember() takes further down. The block above has
    // already released mutex_; keep this order in new code, or two threads could deadlock.
    std::lock_guard lock(diskMutex_);
    // Has to come before touchDisk() or forgetDisk(): a file entered first and then found by the
    // folder scan would be counted twice.
    indexDisk();
    // An answer kept before only pictures were: dropped, and loaded again when asked for.
    if (bytes && refusal(*bytes)) bytes.reset();
    if (!bytes) {
        files.removeItem(path);
        forgetDisk(name);
        return std::nullopt;
    }
    // A read counts as a use: the file moves to the back of the order and gets a new modification
    // time.
    touchDisk(name, bytes->size(), false);
    remember(cacheKey, *bytes);
    return bytes;
}

Status ImageDownloader::storeImage(const std::string& cacheKey, const Data& bytes) {
    if (auto refused = refusal(bytes)) return refused;
    remember(cacheKey, bytes);
    std::lock_guard lock(diskMutex_);
    indexDisk();
    // A full disk only costs the next launch a download.
    FileManager::defaultManager().createDirectory(diskCacheFolder_, true);
    const std::string path = diskPath(cacheKey);
    // writeAtomically() gives an error or nothing, so the file enters the index only after a
    // successful write. A failed write is not reported: the picture is still in memory if it fits
    // there.
    if (!FileManager::defaultManager().writeAtomically(path, bytes))
        touchDisk(std::filesystem::path(path).filename().string(), bytes.size(), true);
    return std::nullopt;
}

size_t ImageDownloader::diskCacheSize() {
    std::lock_guard lock(diskMutex_);
    indexDisk();
    // The sum comes from the index, not from a new look at the folder, so files changed there by
    // other code after the first scan are not noticed.
    return diskBytes_;
}

void ImageDownloader::indexDisk() {
    if (diskIndexed_) return;
    // Set before the scan, so the folder is read once per downloader even if that fails. A missing
    // folder simply gives an empty index, which later stores fill.
    diskIndexed_ = true;
    struct Found {
        std::string name;
        size_t bytes;
        std::filesystem::file_time_type used;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(diskCacheFolder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code one;
        if (!it->is_regular_file(one)) continue;
        const auto bytes = it->file_size(one);
        const auto used = it->last_write_time(one);
        if (!one) found.push_back({it->path().filename().string(), size_t(bytes), used});
    }
    // Oldest modification time first, which makes the front of disk_ the next file to be evicted.
    // The scan itself evicts nothing; a folder over the limit is trimmed by the next touchDisk().
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.used < b.used; });
    for (auto& file : found) {
        disk_.emplace_back(file.name, file.bytes);
        diskIndex_[file.name] = std::prev(disk_.end());
        diskBytes_ += file.bytes;
    }
}

// Marks a file as the most recently used, with its current size, and then evicts from the front
// until the total fits. With a limit of 100 and files of 60 and 30, writing one of 40 makes 130;
// the 60 goes and 70 remain. A file larger than the whole limit ends up evicted too. The caller
// holds diskMutex_.
void ImageDownloader::touchDisk(const std::string& name, size_t bytes, bool written) {
    forgetDisk(name);
    disk_.emplace_back(name, bytes);
    diskIndex_[name] = std::prev(disk_.end());
    diskBytes_ += bytes;
    // The file's time keeps the order for the next launch.
    std::error_code ec;
    if (!written)
        std::filesystem::last_write_time(diskCacheFolder_ + "/" + name,
                                         std::filesystem::file_time_type::clock::now(), ec);
    while (diskBytes_ > diskCacheBytes_ && !disk_.empty()) {
        // A copy, because forgetDisk() destroys the list entry that holds the name.
        const std::string oldest = disk_.front().first;
        std::filesystem::remove(diskCacheFolder_ + "/" + oldest, ec);
        forgetDisk(oldest);
    }
}

// Drops a file from the index and the byte total only; deleting it from the folder is up to the
// caller, who holds diskMutex_. An unknown name changes nothing.
void ImageDownloader::forgetDisk(const std::string& name) {
    auto found = diskIndex_.find(name);
    if (found == diskIndex_.end()) return;
    diskBytes_ -= found->second->second;
    disk_.erase(found->second);
    diskIndex_.erase(found);
}

// The disk cache is left alone, so the next request for a key can fill the memory cache again from
// its file.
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
    // The old entry goes even when the new bytes are too large to keep, so the memory cache never
    // answers with outdated bytes for the key.
    if (auto found = memoryIndex_.find(cacheKey); found != memoryIndex_.end()) {
        memoryBytes_ -= found->second->second.size();
        memory_.erase(found->second);
        memoryIndex_.erase(found);
    }
    if (bytes.size() > memoryCacheBytes_) return;
    memory_.emplace_back(cacheKey, bytes);
    memoryIndex_[cacheKey] = std::prev(memory_.end());
    memoryBytes_ += bytes.size();
    // The new entry fits on its own, so the loop stops at the latest when it is the only one left
    // and the list is never emptied.
    while (memoryBytes_ > memoryCacheBytes_) {
        memoryBytes_ -= memory_.front().second.size();
        // The index entry goes first, since its key is read from the list node that the next line
        // destroys.
        memoryIndex_.erase(memory_.front().first);
        memory_.pop_front();
    }
}
