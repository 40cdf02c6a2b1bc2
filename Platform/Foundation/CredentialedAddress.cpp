#include "Platform/Foundation/CredentialedAddress.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/PlaylistReferences.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDelegate.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// As many hops as the engines would follow themselves.
constexpr int kMaxHops = 8;
// Seconds one hop may take, as long as the engines wait for a first answer.
constexpr double kHopTimeout = 30;

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isWebAddress(const URL& url) {
    auto scheme = lowercased(url.scheme().value_or(""));
    return (scheme == "http" || scheme == "https") && !url.host().value_or("").empty();
}

// One hop's answer: taken when its head arrives, with at most the first `wanted` bytes of a
// successful body (a server that ignores the range would otherwise send the whole file).
class StartCatcher : public URLSessionDataDelegate {
public:
    StartCatcher(int64_t skip, size_t wanted) : skip_(skip), wanted_(wanted) {}

    void didReceiveResponse(URLSession&, URLSessionDataTask&, const HTTPURLResponse& response,
                            URLSessionResponseCompletion completion) override {
        bool reading = false;
        {
            std::lock_guard lock(mutex_);
            response_ = response;
            if (wanted_ > 0 && response.statusCode == 206) {
                // Only the asked range counts: anything else is not the bytes wanted.
                auto range = response.value("Content-Range").value_or("");
                reading = range.rfind("bytes " + std::to_string(skip_) + "-", 0) == 0;
                skip_ = 0;
            } else if (wanted_ > 0 && response.statusCode == 200) {
                reading = skip_ + static_cast<int64_t>(wanted_) <= kMaxSkippedBytes;
            }
            done_ = !reading;
        }
        changed_.notify_all();
        completion(reading ? URLSessionResponseDisposition::allow : URLSessionResponseDisposition::cancel);
    }
    void didReceiveData(URLSession&, URLSessionDataTask& task, const Data& data) override {
        bool enough = false;
        {
            std::lock_guard lock(mutex_);
            std::string_view bytes(reinterpret_cast<const char*>(data.bytes().data()), data.size());
            size_t skipped = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(bytes.size())));
            skip_ -= static_cast<int64_t>(skipped);
            bytes.remove_prefix(skipped);
            start_.append(bytes.substr(0, wanted_ - start_.size()));
            enough = start_.size() >= wanted_;
            if (enough) {
                startRead_ = true;
                done_ = true;
            }
        }
        changed_.notify_all();
        if (enough) task.cancel();
    }
    void didComplete(URLSession&, URLSessionTask&, const std::optional<NSError>& error) override {
        {
            std::lock_guard lock(mutex_);
            // A body shorter than what was asked is read whole.
            if (!error && !done_ && skip_ == 0) startRead_ = true;
            done_ = true;
        }
        changed_.notify_all();
    }
    struct Answer {
        std::optional<HTTPURLResponse> response;
        std::optional<std::string> start; // the bytes asked for, when they were read
    };
    Answer wait(double seconds) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done_; });
        return {response_, startRead_ ? std::optional(start_) : std::nullopt};
    }

    // A server that answers a range with the whole body is read up to this far into it.
    static constexpr int64_t kMaxSkippedBytes = 4 << 20;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    int64_t skip_;
    size_t wanted_;
    bool startRead_ = false;
    std::string start_;
    std::optional<HTTPURLResponse> response_;
};

// Asks for `wanted` bytes from `offset` (none: the head of a one-byte range).
StartCatcher::Answer askOnce(const URL& url, const CredentialedAddress::Headers& headers, bool verifyCertificate,
                             int64_t offset = 0, size_t wanted = 0) {
    URLSessionConfiguration configuration = URLSessionConfiguration::ephemeral();
    configuration.followsRedirects = false;
    configuration.tlsCertificateVerification = verifyCertificate;
    auto catcher = std::make_shared<StartCatcher>(offset, wanted);
    auto session = URLSession::make(configuration, std::weak_ptr<URLSessionDelegate>(catcher));
    URLRequest request(url, URLRequestCachePolicy::reloadIgnoringLocalCacheData, kHopTimeout);
    for (const auto& [name, value] : headers)
        request.setValue(value, name);
    // What the engines ask first, and no more than that.
    int64_t last = offset + static_cast<int64_t>(std::max<size_t>(wanted, 1)) - 1;
    request.setValue("bytes=" + std::to_string(offset) + "-" + std::to_string(last), "Range");
    auto task = session->dataTask(request);
    task->resume();
    auto answer = catcher->wait(kHopTimeout + 1);
    task->cancel();
    session->invalidateAndCancel();
    return answer;
}

// A playlist is read whole to judge it; one past this is not a playlist an engine plays.
constexpr int64_t kMaxPlaylistBytes = 4 << 20;
// Variant and rendition playlists looked at below a master playlist.
constexpr int kMaxPlaylists = 32;
// What is read of a body to tell a playlist from media, and ID3v2 tags skipped before it.
constexpr size_t kSniffBytes = 16;
constexpr int kMaxTags = 4;

bool isPlaylist(const URL& url, const std::optional<HTTPURLResponse>& response) {
    auto extension = lowercased(url.pathExtension());
    if (extension == "m3u8" || extension == "m3u") return true;
    auto type = response ? lowercased(response->value("Content-Type").value_or("")) : std::string();
    return type.find("mpegurl") != std::string::npos;
}

std::optional<std::string> readPlaylist(const URL& url, const CredentialedAddress::Headers& headers,
                                        bool verifyCertificate) {
    URLSessionConfiguration configuration = URLSessionConfiguration::ephemeral();
    configuration.followsRedirects = false;
    configuration.tlsCertificateVerification = verifyCertificate;
    configuration.maximumBufferedBodyBytes = kMaxPlaylistBytes;
    auto session = URLSession::make(configuration);
    URLRequest request(url, URLRequestCachePolicy::reloadIgnoringLocalCacheData, kHopTimeout);
    for (const auto& [name, value] : headers)
        request.setValue(value, name);
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::optional<std::string> text;
    auto task = session->dataTask(request, [&](std::optional<Data> body, std::optional<HTTPURLResponse> response,
                                               std::optional<NSError> error) {
        std::lock_guard lock(mutex);
        if (!error && body && response && response->statusCode >= 200 && response->statusCode < 300)
            text = body->toString();
        done = true;
        changed.notify_all();
    });
    task->resume();
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::duration<double>(kHopTimeout + 1), [&] { return done; });
        if (!done) {
            lock.unlock();
            task->cancel();
            lock.lock();
            changed.wait(lock, [&] { return done; });
        }
    }
    session->invalidateAndCancel();
    return text;
}

std::string_view withoutTags(std::string_view body) {
    for (int tag = 0; tag < kMaxTags; ++tag) {
        size_t length = PlaylistReferences::id3TagLength(body);
        if (length == 0) break;
        body.remove_prefix(std::min(length, body.size()));
    }
    return body;
}

// Whether a 2xx body read from its start is a playlist by its content: what FFmpeg's HLS reader
// sees once it has skipped the body's ID3v2 tags. Nothing when it cannot be told.
std::optional<bool> beginsPlaylist(const URL& url, const CredentialedAddress::Headers& headers,
                                   bool verifyCertificate, std::optional<std::string> start) {
    int64_t offset = 0;
    for (int tag = 0; start && tag <= kMaxTags; ++tag) {
        size_t length = PlaylistReferences::id3TagLength(*start);
        if (length == 0) return PlaylistReferences::beginsPlaylist(*start);
        offset += static_cast<int64_t>(length);
        start = askOnce(url, headers, verifyCertificate, offset, kSniffBytes).start;
    }
    return std::nullopt;
}

// Whether the playlist at `url`, or one it names on the origin, names an address off the origin,
// or cannot be judged in full (unread, too large, too many playlists): FFmpeg's HLS reader sends
// the engine's headers to every segment it fetches.
bool playlistLeavesOrigin(const URL& url, const PlaylistReferences::Target& origin,
                          const CredentialedAddress::Headers& headers, bool verifyCertificate,
                          std::vector<std::string>& seen) {
    if (seen.size() > static_cast<size_t>(kMaxPlaylists)) return true;
    auto text = readPlaylist(url, headers, verifyCertificate);
    if (!text) return true;
    const std::string base = url.absoluteString();
    for (const auto& reference : PlaylistReferences::read(withoutTags(*text))) {
        auto target = PlaylistReferences::target(base, reference.text);
        if (target.kind == PlaylistReferences::Target::Kind::none) continue;
        if (target != origin) return true;
        auto next = URL::string(reference.text, url);
        if (!reference.playlist && !(next && isPlaylist(*next, std::nullopt))) continue;
        if (!next) return true;
        if (std::find(seen.begin(), seen.end(), next->absoluteString()) != seen.end()) continue;
        seen.push_back(next->absoluteString());
        if (playlistLeavesOrigin(*next, origin, headers, verifyCertificate, seen)) return true;
    }
    return false;
}

CredentialedAddress withoutCredential(const std::string& address, const CredentialedAddress::Headers& headers) {
    CredentialedAddress::Headers kept;
    for (const auto& field : headers)
        if (!CredentialedAddress::isCredentialHeader(field.first)) kept.push_back(field);
    return {address, std::move(kept), false, false};
}

} // namespace

bool CredentialedAddress::isCredentialHeader(std::string_view name) {
    std::string lower = lowercased(name);
    return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
           lower.find("token") != std::string::npos || lower.find("auth") != std::string::npos ||
           // Drives that sign requests with an app id and a secret key in headers of their own.
           lower == "appid" || lower.find("secret") != std::string::npos;
}

bool CredentialedAddress::hasCredential(const Headers& headers) {
    return std::any_of(headers.begin(), headers.end(),
                       [](const auto& field) { return isCredentialHeader(field.first); });
}

bool CredentialedAddress::sameOrigin(const URL& a, const URL& b) {
    auto port = [](const URL& url) {
        if (url.port()) return *url.port();
        return lowercased(url.scheme().value_or("")) == "https" ? 443 : 80;
    };
    return lowercased(a.scheme().value_or("")) == lowercased(b.scheme().value_or("")) &&
           lowercased(a.host().value_or("")) == lowercased(b.host().value_or("")) && port(a) == port(b);
}

CredentialedAddress CredentialedAddress::resolve(const std::string& address, const Headers& headers,
                                                 bool verifyCertificate, Playlists playlists) {
    CredentialedAddress answer{address, headers, hasCredential(headers)};
    auto origin = URL::string(address);
    if (!answer.carriesCredential || !origin || !isWebAddress(*origin)) return answer;
    const bool judged = playlists == Playlists::judged;
    URL current = *origin;
    StartCatcher::Answer hop;
    for (int step = 0; step < kMaxHops; ++step) {
        hop = askOnce(current, headers, verifyCertificate, 0, judged ? kSniffBytes : 0);
        const auto& response = hop.response;
        if (!response || response->statusCode < 300 || response->statusCode >= 400 || response->statusCode == 304)
            break;
        auto location = response->value("Location");
        auto next = location ? URL::string(*location, current) : std::nullopt;
        if (!next || !isWebAddress(*next)) break;
        // Off the origin: the engine goes there without the credential, and may follow
        // whatever that host answers.
        if (!sameOrigin(*next, *origin)) return withoutCredential(next->absoluteString(), headers);
        current = *next;
    }
    answer.address = current.absoluteString();
    if (!judged) return answer;
    // A playlist whose segments (or keys, or variants) lie on another host: the engine would send
    // the credential to each of them, so it plays the playlist without it. A playlist is known by
    // its content as FFmpeg knows it, whatever its name; what cannot be judged plays without it.
    bool playlist = isPlaylist(current, hop.response);
    bool succeeded = hop.response && hop.response->statusCode >= 200 && hop.response->statusCode < 300;
    if (!playlist && succeeded) {
        auto byContent = beginsPlaylist(current, headers, verifyCertificate, hop.start);
        if (!byContent) return withoutCredential(answer.address, headers);
        playlist = *byContent;
    }
    if (!playlist) return answer;
    std::vector<std::string> seen{answer.address};
    if (playlistLeavesOrigin(current, PlaylistReferences::target(answer.address, answer.address), headers,
                             verifyCertificate, seen))
        return withoutCredential(answer.address, headers);
    answer.playlist = true;
    return answer;
}

void CredentialedAddress::resolveAsync(const std::string& address, const Headers& headers,
                                       bool verifyCertificate, Playlists playlists,
                                       std::shared_ptr<DispatchQueue> queue,
                                       std::function<void(CredentialedAddress)> completion) {
    if (!hasCredential(headers)) {
        CredentialedAddress unchanged{address, headers, false};
        queue->async([completion, unchanged] { completion(unchanged); });
        return;
    }
    DispatchQueue::global()->async([address, headers, verifyCertificate, playlists, queue, completion] {
        auto resolved = resolve(address, headers, verifyCertificate, playlists);
        queue->async([completion, resolved] { completion(resolved); });
    });
}

CredentialedAddress::Headers CredentialedAddress::parseHeaderLines(std::string_view text) {
    Headers headers;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

std::string CredentialedAddress::headerLines(const Headers& headers) {
    std::string text;
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text;
}
