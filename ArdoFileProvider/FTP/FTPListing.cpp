// Folder listings over a data connection, read by the line grammars of FTPListingParser.
#include "ArdoFileProvider/Core/ListingDeadline.h"
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FTPListingParser.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/URLSession.h"

#include <algorithm>

namespace {

// The entries of a listing share their folder: its address is made once, and an entry's is that
// text with the encoded name appended, which is what defaultURL makes of the whole path (the
// encoding works byte by byte and keeps "/"). Anything else goes through defaultURL.
class EntryAddresses {
public:
    explicit EntryAddresses(std::optional<URL> base) : base_(std::move(base)) {}

    URL operator()(std::string_view whole) {
        const size_t slash = whole.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
        const std::string_view folder = whole.substr(0, whole.size() - name.size());
        if (name.empty() || name == "." || name == "..") return defaultURL(std::string(whole), base_);
        if (!prefix_ || folder != folder_) {
            folder_ = std::string(folder);
            prefix_ = defaultURL(folder_, base_).absoluteString();
            if (prefix_->empty() || prefix_->back() != '/' || prefix_->find_first_of("?#") != std::string::npos)
                prefix_ = std::nullopt;
        }
        if (!prefix_) return defaultURL(std::string(whole), base_);
        auto encoded = addingPercentEncoding(name, filePathAllowedCharacterSet());
        if (!encoded) return defaultURL(std::string(whole), base_);
        encoded->insert(0, *prefix_);
        if (auto made = URL::string(*encoded)) return *made;
        return defaultURL(std::string(whole), base_);
    }

private:
    std::optional<URL> base_;
    std::string folder_;
    std::optional<std::string> prefix_;
};

} // namespace

FTPListingParser FTPFileProvider::parser() const {
    return FTPListingParser(basePath_, EntryAddresses(baseURL_));
}

std::shared_ptr<FileObject> FTPFileProvider::fileObject(const std::string& factsLine,
                                                        const std::string& folderPath) const {
    return parser().factsLine(factsLine, folderPath);
}

std::shared_ptr<FileObject> FTPFileProvider::fileObjectFromUnixLine(const std::string& line,
                                                                    const std::string& folderPath) const {
    return parser().unixLine(line, folderPath);
}

std::shared_ptr<FileObject> FTPFileProvider::fileObjectFromDOSLine(const std::string& line,
                                                                   const std::string& folderPath) const {
    return parser().dosLine(line, folderPath);
}

std::shared_ptr<FileObject> FTPFileProvider::fileObjectFromListLine(const std::string& line,
                                                                    const std::string& folderPath) const {
    return parser().listLine(line, folderPath);
}

namespace {

// One listing: the data connection is read from the moment the command went out (a server
// sends its final reply only after the data, so waiting for that reply first would stall a
// listing larger than the socket buffers), and the outcome needs both the data's end and a
// final 226 or 250.
//
// Nothing waits longer than the request timeout for the server: a data connection silent that
// long fails the listing, and so does a final reply that has not come that long after the data
// ended. The control connection is then cut: a late reply would be read as the next command's.
// The whole listing has its deadline besides (ListingDeadline).
struct Listing : std::enable_shared_from_this<Listing> {
    using Completion = std::function<void(std::vector<std::string> lines, std::optional<NSError> error)>;

    std::shared_ptr<DispatchQueue> queue;
    std::shared_ptr<FileProviderStreamTask> data;
    std::shared_ptr<FileProviderStreamTask> control;
    double timeout = 60;
    std::optional<URL> folderURL;
    int64_t sizeLimit = 0;
    int64_t entryLimit = 0;
    NSError tooLarge, tooManyEntries;

    std::mutex mutex;
    Completion completion;
    Data received;
    bool dataEnded = false;
    bool replyAccepted = false;
    bool replyIn = false;
    bool replyDeadlineSet = false;
    // A data connection that broke before the final reply came: the reply tells why.
    std::optional<NSError> dataError;

    void dataFailed(NSError error) {
        std::unique_lock lock(mutex);
        const bool silent = error.domain == NSURLErrorDomain && error.code == NSURLErrorTimedOut;
        if (!replyIn && !silent && error.code != NSURLErrorCancelled) {
            dataError = std::move(error);
            armReplyDeadlineLocked();
            return;
        }
        lock.unlock();
        fail(std::move(error));
        if (silent) control->cancel();
    }

    // The whole listing's bound (ListingDeadline): a server sending a line every few seconds
    // never lets a single wait time out. Both connections are cut, as for a silent one.
    void armListingDeadline(const std::string& serverPath) {
        const double seconds = ListingDeadline::seconds(timeout);
        queue->asyncAfter(seconds, [weak = weak_from_this(),
                                    late = ListingDeadline::error(serverPath, seconds, folderURL)] {
            auto listing = weak.lock();
            if (!listing) return;
            {
                std::lock_guard lock(listing->mutex);
                if (!listing->completion) return;
            }
            listing->fail(late);
            listing->control->cancel();
        });
    }

    // With the lock held: the data is over, the final reply has the request timeout to come.
    void armReplyDeadlineLocked() {
        if (replyIn || replyDeadlineSet) return;
        replyDeadlineSet = true;
        queue->asyncAfter(timeout, [weak = weak_from_this()] {
            auto listing = weak.lock();
            if (!listing) return;
            {
                std::lock_guard lock(listing->mutex);
                if (listing->replyIn || !listing->completion) return;
            }
            listing->fail(urlError(NSURLErrorTimedOut, listing->folderURL));
            listing->control->cancel();
        });
    }

    void fail(NSError error) {
        Completion handler;
        {
            std::lock_guard lock(mutex);
            handler = std::move(completion);
            completion = nullptr;
        }
        if (!handler) return;
        data->cancel();
        queue->async([handler = std::move(handler), error = std::move(error)] { handler({}, error); });
    }

    // With the lock held: both halves are in.
    void succeedIfDoneLocked() {
        if (!dataEnded || !replyAccepted || !completion) return;
        Completion handler = std::move(completion);
        completion = nullptr;
        data->cancel();
        const std::string_view text(reinterpret_cast<const char*>(received.data()), received.size());
        if (!isValidUTF8(text)) {
            queue->async([handler = std::move(handler),
                          error = urlError(NSURLErrorBadServerResponse, folderURL)] { handler({}, error); });
            return;
        }
        const auto lineCount = static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        // The last line may be the empty rest after the final line break.
        if (lineCount - (text.empty() || text.back() == '\n' ? 1 : 0) > entryLimit) {
            queue->async([handler = std::move(handler), error = tooManyEntries] { handler({}, error); });
            return;
        }
        std::vector<std::string> lines;
        lines.reserve(static_cast<size_t>(lineCount));
        size_t start = 0;
        for (;;) {
            size_t lf = text.find('\n', start);
            std::string_view line =
                text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.emplace_back(line);
            if (lf == std::string_view::npos) break;
            start = lf + 1;
        }
        queue->async([handler = std::move(handler), lines = std::move(lines)]() mutable {
            handler(std::move(lines), std::nullopt);
        });
    }

    static void read(const std::shared_ptr<Listing>& listing) {
        listing->data->readData(
            1, 1 << 20, listing->timeout,
            [listing](std::optional<Data> bytes, bool atEOF, std::optional<NSError> error) {
                bool overLimit = false;
                {
                    std::lock_guard lock(listing->mutex);
                    if (!listing->completion) return;
                    if (bytes) listing->received.append(*bytes);
                    overLimit = static_cast<int64_t>(listing->received.size()) > listing->sizeLimit;
                    if (!overLimit && !error && (atEOF || !bytes)) {
                        // Closed at once: some servers send the final reply only once the
                        // client closed its side too.
                        listing->data->cancel();
                        listing->dataEnded = true;
                        listing->armReplyDeadlineLocked();
                        listing->succeedIfDoneLocked();
                        return;
                    }
                }
                if (overLimit) {
                    // The rest of the conversation is of no use: the transfer is cut mid-way.
                    listing->fail(listing->tooLarge);
                    return listing->control->cancel();
                }
                if (error) return listing->dataFailed(std::move(*error));
                read(listing);
            });
    }
};

} // namespace

void FTPFileProvider::receiveListing(
    const std::shared_ptr<FileProviderStreamTask>& control, const std::string& serverPath, bool useMLSD,
    std::function<void(std::vector<std::string> lines, std::optional<NSError> error)> completionHandler) {
    auto queue = dispatch_queue();
    auto command = commandLine(useMLSD ? "MLSD" : "LIST", serverPath);
    if (!command) {
        queue->async([completionHandler, error = command.error()] { completionHandler({}, error); });
        return;
    }
    auto self = sharedFTP();
    openDataConnection(control, [self, control, serverPath, useMLSD, queue, line = *command,
                                 completionHandler](std::shared_ptr<FileProviderStreamTask> data,
                                                    std::optional<NSError> error) {
        if (error || !data) {
            NSError failure = error ? *error : urlError(NSURLErrorBadServerResponse, self->url(""));
            queue->async([completionHandler, failure] { completionHandler({}, failure); });
            return;
        }
        auto listing = std::make_shared<Listing>();
        listing->queue = queue;
        listing->data = data;
        listing->control = control;
        listing->timeout = self->session()->configuration().timeoutIntervalForRequest;
        listing->folderURL = self->url(serverPath);
        listing->sizeLimit = self->listingSizeLimit();
        listing->entryLimit = self->listingEntryLimit();
        listing->tooLarge = self->limitError("The FTP listing's size in bytes", listing->sizeLimit,
                                             "listingSizeLimit", serverPath);
        listing->tooManyEntries = self->limitError("The FTP listing's line count", listing->entryLimit,
                                                   "listingEntryLimit", serverPath);
        listing->completion = completionHandler;
        listing->armListingDeadline(serverPath);
        Listing::read(listing);
        self->sendCommand(
            line, control, 4, nullptr,
            [self, listing, serverPath, useMLSD](std::optional<std::string> reply,
                                                 std::optional<NSError> error) {
                if (error) return listing->fail(std::move(*error));
                if (!reply || reply->empty())
                    return listing->fail(urlError(NSURLErrorCannotParseResponse, listing->folderURL));
                if (useMLSD && reply->compare(0, 3, "500") == 0) {
                    self->setSupportsRFC3659(false);
                    return listing->fail(urlError(NSURLErrorUnsupportedURL, listing->folderURL));
                }
                // The last line is the final reply of the transfer.
                FileProviderFTPError outcome(*reply, serverPath);
                if (outcome.code != 226 && outcome.code != 250) return listing->fail(outcome.nsError());
                std::unique_lock lock(listing->mutex);
                listing->replyIn = true;
                listing->replyAccepted = true;
                if (listing->dataError) {
                    auto failure = *listing->dataError;
                    lock.unlock();
                    return listing->fail(std::move(failure));
                }
                listing->succeedIfDoneLocked();
            });
    });
}
