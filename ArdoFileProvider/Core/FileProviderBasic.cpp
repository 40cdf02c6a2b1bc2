/*
 * Holds what providers share: settings behind a mutex, the mapping between paths and URLs, the
 * list of running video searches and the choice of a free file name. When a path is mapped,
 * confinedPath first reduces it to names below the base; defaultURL then encodes and appends them,
 * defaultFilePath appends them as plain text, and defaultRelativePath leads back from a URL to a
 * path. uniqueFilePath is the one that waits: it blocks its thread until contentsOfDirectory
 * answers or the time runs out.
 */
#include "ArdoFileProvider/Core/FileProviderBasic.h"

#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/UTF8.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <limits>
#include <set>
#include <string_view>
#include <typeinfo>
#include <vector>

// Returns a shared pointer copied under the lock, so a caller keeps its queue alive even if
// another thread sets a new one. The other settings are read and written under the same mutex.
std::shared_ptr<DispatchQueue> FileProviderBasic::dispatch_queue() const {
    std::lock_guard lock(settingsMutex_);
    return dispatchQueue_;
}

void FileProviderBasic::setDispatch_queue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(settingsMutex_);
    dispatchQueue_ = std::move(queue);
}

std::shared_ptr<OperationQueue> FileProviderBasic::operation_queue() const {
    std::lock_guard lock(settingsMutex_);
    return operationQueue_;
}

void FileProviderBasic::setOperation_queue(std::shared_ptr<OperationQueue> queue) {
    std::lock_guard lock(settingsMutex_);
    operationQueue_ = std::move(queue);
}

std::shared_ptr<FileProviderDelegate> FileProviderBasic::delegate() const {
    std::lock_guard lock(settingsMutex_);
    // The delegate is held weakly: this is null once its owner has released it, so callers must
    // check.
    return delegate_.lock();
}

void FileProviderBasic::setDelegate(std::weak_ptr<FileProviderDelegate> delegate) {
    std::lock_guard lock(settingsMutex_);
    delegate_ = std::move(delegate);
}

std::optional<bool> FileProviderBasic::showHiddenFiles() const {
    std::lock_guard lock(settingsMutex_);
    return showHiddenFiles_;
}

void FileProviderBasic::setShowHiddenFiles(std::optional<bool> show) {
    std::lock_guard lock(settingsMutex_);
    showHiddenFiles_ = show;
}

std::optional<URLCredential> FileProviderBasic::credential() const {
    std::lock_guard lock(settingsMutex_);
    return credential_;
}

void FileProviderBasic::setCredential(std::optional<URLCredential> credential) {
    std::lock_guard lock(settingsMutex_);
    credential_ = std::move(credential);
}

std::shared_ptr<Progress> FileProviderBasic::searchFiles(const std::string& path, bool recursive,
                                                         const std::string& namePrefix,
                                                         FoundItemHandler foundItemHandler,
                                                         ListingCompletion completionHandler) {
    // The prefix goes in as a value, not as format text, so quotes or "*" in it need no escaping.
    // "rep" finds "Report.pdf".
    auto query = FilePredicate::keyPath("name", FilePredicate::Operator::beginsWith, namePrefix,
                                        FilePredicate::caseInsensitive);
    return searchFiles(path, recursive, query, std::move(foundItemHandler), std::move(completionHandler));
}

URL FileProviderBasic::url(const std::string& path) const {
    return defaultURL(path, baseURL());
}

std::string FileProviderBasic::relativePathOf(const URL& url) const {
    return defaultRelativePath(url, baseURL());
}

namespace {
// True when every name of `rest` is a plain one: no empty, "." or ".." name, a trailing "/" aside.
bool plainNames(std::string_view rest) {
    for (size_t start = 0; start < rest.size();) {
        size_t slash = std::min(rest.find('/', start), rest.size());
        std::string_view name = rest.substr(start, slash - start);
        if (name.empty() || name == "." || name == "..") return false;
        // For "a/b/" start now equals the size and the loop ends, so the trailing "/" passes,
        // whereas "a//b" still meets an empty name.
        start = slash + 1;
    }
    return true;
}

// The path's names, with empty and "." names dropped and ".." taking back the name
// before it. A ".." at the top stays there, as "/.." is "/" on a file system: a path
// never climbs above the base nor, through "//", names another host. `climbs` tells
// whether a ".." had to stay.
std::string confinedPath(const std::string& path, bool* climbs = nullptr) {
    // Cleared before anything else because the shortcut for plain names returns without touching
    // it again.
    if (climbs) *climbs = false;
    // A walk joins every path it lists: a path of plain names is itself without its leading "/".
    std::string_view plain(path);
    while (!plain.empty() && plain.front() == '/')
        plain.remove_prefix(1);
    if (plainNames(plain)) return std::string(plain);
    std::vector<std::string_view> names;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // "a/../b" becomes "b" without climbing. In "a/../../b" the first ".." removes "a",
            // the second finds no name left and sets climbs; the result is "b" as well.
            if (!names.empty()) names.pop_back();
            else if (climbs)
                *climbs = true;
            continue;
        }
        names.push_back(name);
    }
    std::string joined;
    for (auto name : names)
        joined.append(joined.empty() ? "" : "/").append(name);
    // A trailing "/" marks a folder and is kept: "/a/./b/" gives "a/b/". With no names left the
    // result is empty, not "/", so callers add the separator themselves.
    if (!joined.empty() && path.back() == '/') joined += '/';
    return joined;
}
} // namespace

// Reports what the mapping itself hides: confinedPath silently drops a surplus "..", and a caller
// that wants to refuse such a path must ask here first.
bool climbsAboveBase(const std::string& path) {
    bool climbs = false;
    confinedPath(path, &climbs);
    return climbs;
}

URL defaultURL(const std::string& path, const std::optional<URL>& baseURL) {
    // Text that is not UTF-8 cannot be encoded: it names the base (or "/").
    auto encodedOrNot = addingPercentEncoding(confinedPath(path), filePathAllowedCharacterSet());
    std::string encoded = encodedOrNot.value_or("");
    if (!baseURL) {
        if (auto made = URL::string("/" + encoded)) return *made;
        return *URL::string("/");
    }
    const URL& base = baseURL->absoluteURL();
    // Appended to the base's path, never resolved against it: scheme, host, port and
    // base path stay, and a name holding "?" or "#" stays a name.
    URLComponents parts(base);
    // Exactly one "/" has to stand between base and names. With the base path "/dav", the path
    // "x/../../b?c" is confined to "b?c", encoded as "b%3Fc" and ends up as "/dav/b%3Fc".
    if (parts.percentEncodedPath.empty() || parts.percentEncodedPath.back() != '/')
        parts.percentEncodedPath += '/';
    parts.percentEncodedPath += encoded;
    parts.percentEncodedQuery.reset();
    parts.percentEncodedFragment.reset();
    if (auto made = parts.url()) return *made;
    return base;
}

std::string defaultFilePath(const std::string& path, const std::string& basePath) {
    // As in defaultURL: text that is not UTF-8 names the base.
    std::string confined = confinedPath(path);
    if (!utf8::valid(confined)) confined.clear();
    std::string joined = basePath;
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += confined;
    // Trailing slashes go, but a lone "/" stays as the root. With the base "/data", "/x/../y/"
    // gives "/data/y" and an empty path gives "/data".
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    return joined;
}

namespace {
std::string dropLeadingSlash(std::string text) {
    if (!text.empty() && text[0] == '/') text.erase(0, 1);
    return text;
}
} // namespace

std::string defaultRelativePath(const URL& url, const std::optional<URL>& baseURL) {
    // Our URLs are resolved when made and keep no base of their own: a URL's
    // own base counts as absent, and its relative path is its path.
    std::string relative = url.percentEncodedPath();
    // Without a base the decoded path is the answer: "/a%20b" gives "a b". Where decoding fails,
    // the encoded text is returned instead.
    if (!relative.empty() && !baseURL) {
        auto decoded = removingPercentEncoding(relative);
        return dropLeadingSlash(decoded ? *decoded : relative);
    }
    if (!baseURL) return url.absoluteString();
    // Base and URL are compared in their encoded form, and decoding comes last. With a base ending
    // in "/dav/", a URL ending in "/dav/docs/a%20b" becomes "/docs/a%20b", then "docs/a%20b", then
    // "docs/a b".
    std::string text = url.absoluteString();
    const std::string& base = baseURL->absoluteString();
    if (!base.empty()) {
        std::string replaced;
        size_t at = 0;
        for (size_t found; (found = text.find(base, at)) != std::string::npos; at = found + base.size())
            replaced += text.substr(at, found - at) + "/";
        replaced += text.substr(at);
        text = replaced;
    }
    text = dropLeadingSlash(text);
    // A host still present means the base text was not found in the URL, so the URL's own path is
    // used rather than its full text.
    if (auto components = URLComponents::string(text);
        components && components->host() && !components->host()->empty()) {
        auto decoded = removingPercentEncoding(url.percentEncodedPath());
        return dropLeadingSlash(decoded ? *decoded : url.percentEncodedPath());
    }
    auto decoded = removingPercentEncoding(text);
    return decoded ? *decoded : text;
}

std::shared_ptr<FileProviderBasic::VideoSearchToken> FileProviderBasic::beginVideoSearch() {
    auto token = std::make_shared<VideoSearchToken>();
    std::lock_guard lock(searchesMutex_);
    videoSearches_.push_back(token);
    return token;
}

void FileProviderBasic::endVideoSearch(const std::shared_ptr<VideoSearchToken>& token) {
    std::lock_guard lock(searchesMutex_);
    // Removes by pointer identity, so other running searches stay listed.
    std::erase(videoSearches_, token);
}

void FileProviderBasic::stopAllVideoSearches() {
    std::lock_guard lock(searchesMutex_);
    // Stopped tokens stay listed until their search calls endVideoSearch, but isSearchVideo skips
    // them and turns false at once. A search begun afterwards gets a fresh token and is not
    // affected.
    for (const auto& token : videoSearches_)
        token->stop();
}

bool FileProviderBasic::isSearchVideo() const {
    std::lock_guard lock(searchesMutex_);
    for (const auto& token : videoSearches_)
        if (!token->isStopped()) return true;
    return false;
}

int FileProviderBasic::maximumOperationTasks() const {
    auto queue = operation_queue();
    return queue ? queue->maxConcurrentOperationCount() : 0;
}

void FileProviderBasic::setMaximumOperationTasks(int count) {
    // Without an operation queue the count is dropped, and maximumOperationTasks reports 0.
    if (auto queue = operation_queue()) queue->setMaxConcurrentOperationCount(count);
}

namespace {

// An optional sign and digits only; overflow is no number.
std::optional<long long> decimalInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    size_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    long long value = 0;
    // from_chars accepts a leading "-" but not "+", so the plus is stepped over. "+7" gives 7, and
    // a lone sign was refused above.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

Result<std::string> FileProviderBasic::uniqueFilePath(const std::string& path, double timeoutSeconds) {
    std::string folder, fileName = path;
    if (auto slash = path.find_last_of('/'); slash != std::string::npos) {
        folder = path.substr(0, slash);
        fileName = path.substr(slash + 1);
    }
    std::string baseName = fileName, extension;
    // Only the last dot splits: "a.tar.gz" gives "a.tar" and "gz". A dot in first place starts a
    // hidden name, so ".profile" has no extension.
    if (auto dot = fileName.find_last_of('.'); dot != std::string::npos && dot > 0) {
        baseName = fileName.substr(0, dot);
        extension = fileName.substr(dot + 1);
    }

    struct Answer {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::optional<NSError> error;
        std::vector<std::string> names;
    };
    // Shared with the handler because the listing may answer after this call has timed out and
    // returned; a local on the stack would be gone by then.
    auto answer = std::make_shared<Answer>();
    contentsOfDirectory(folder.empty() ? "/" : folder, [answer](auto contents, std::optional<NSError> error) {
        std::vector<std::string> names;
        for (const auto& file : contents) {
            // The URL's last component is what the new path would collide with; the display name
            // serves only when the URL yields none.
            std::string name = file->url().lastPathComponent();
            names.push_back(name.empty() ? file->name() : name);
        }
        std::lock_guard lock(answer->mutex);
        answer->names = std::move(names);
        answer->error = std::move(error);
        answer->done = true;
        answer->changed.notify_all();
    });
    // The done flag covers an answer that came before the wait began. Do not call this on the
    // thread that must deliver the listing, or it waits out the whole timeout.
    std::unique_lock lock(answer->mutex);
    if (!answer->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                  [&] { return answer->done; }))
        // An unchecked name could overwrite a file: the caller must not use one.
        return NSError(NSURLErrorDomain, NSURLErrorTimedOut,
                       {{NSLocalizedDescriptionKey, "The folder listing did not answer in time."},
                        {NSFilePathErrorKey, path}});
    if (answer->error) return *answer->error;

    // A name that already ends with a number ("Clip 7") is tried as it is
    // first and then counted on from that number; other names are tried bare
    // and then numbered from 2.
    std::vector<std::string> parts;
    for (const auto& part : componentsSeparatedBy(baseName, CharacterSet::characters(" ")))
        if (!trimmingCharacters(part, CharacterSet::whitespacesAndNewlines()).empty()) parts.push_back(part);
    std::string last = parts.empty() ? "noname" : parts.back();
    std::string stem = baseName, bare = baseName;
    long long number = 2;
    // "Clip 7" splits into "Clip" and "7", so bare is "Clip" and counting goes on from 8. The
    // largest long long is treated as ordinary text because adding 1 would overflow.
    if (auto n = decimalInteger(last); n && *n < std::numeric_limits<long long>::max()) {
        bare.clear();
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            bare += (i ? " " : "") + parts[i];
        number = *n + 1;
    }
    std::set<std::string> taken(answer->names.begin(), answer->names.end());
    auto candidateOf = [&](const std::string& s) { return extension.empty() ? s : s + "." + extension; };
    std::string candidate = candidateOf(stem);
    while (taken.count(candidate)) {
        // If "photo.jpg" is taken, "photo 2.jpg" comes next, then "photo 3.jpg". For "7.txt" bare
        // is empty, so "8.txt" follows without a leading space.
        stem = bare.empty() ? std::to_string(number++) : bare + " " + std::to_string(number++);
        candidate = candidateOf(stem);
    }
    // A path without a folder gets a leading "/" here: "a.txt" returns "/a.txt", matching the "/"
    // that was listed.
    return folder + "/" + candidate;
}

std::string FileProviderBasic::debugDescription() const {
    std::string text = type() + " provider";
    if (auto base = baseURL()) text += " - " + base->absoluteString();
    // Of the credential only the user name is written, with quotes and backslashes escaped so that
    // its end stays clear.
    if (auto cred = credential(); cred && cred->user) {
        std::string quoted = "\"";
        for (char c : *cred->user) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        text += " - " + quoted + "\"";
    }
    return text;
}

bool FileProviderBasic::isEqualProvider(const FileProviderBasic& other) const {
    if (this == &other) return true;
    // Comparing the dynamic types keeps the result the same in both directions. Queues, delegate
    // and the hidden files setting do not count towards equality.
    if (typeid(*this) != typeid(other)) return false;
    if (type() != other.type()) return false;
    if (baseURL() != other.baseURL()) return false;
    return credential() == other.credential();
}

// One switch for the whole process, true at first. Callers get a reference, so storing to it
// changes the value for everyone, and the atomic allows that from any thread.
std::atomic<bool>& cancelsTasksWhenReleased() {
    static std::atomic<bool> value{true};
    return value;
}
