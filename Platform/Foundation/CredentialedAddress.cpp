#include "Platform/Foundation/CredentialedAddress.h"

#include "Platform/Dispatch/DispatchQueue.h"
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

// One hop's answer: taken when its head arrives, the body never read (a server that ignores
// the range would otherwise send the whole file).
class HeadCatcher : public URLSessionDataDelegate {
public:
    void didReceiveResponse(URLSession&, URLSessionDataTask&, const HTTPURLResponse& response,
                            URLSessionResponseCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            response_ = response;
            done_ = true;
        }
        changed_.notify_all();
        completion(URLSessionResponseDisposition::cancel);
    }
    void didComplete(URLSession&, URLSessionTask&, const std::optional<NSError>&) override {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }
    std::optional<HTTPURLResponse> wait(double seconds) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done_; });
        return response_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::optional<HTTPURLResponse> response_;
};

std::optional<HTTPURLResponse> askOnce(const URL& url, const CredentialedAddress::Headers& headers,
                                       bool verifyCertificate) {
    URLSessionConfiguration configuration = URLSessionConfiguration::ephemeral();
    configuration.followsRedirects = false;
    configuration.tlsCertificateVerification = verifyCertificate;
    auto catcher = std::make_shared<HeadCatcher>();
    auto session = URLSession::make(configuration, std::weak_ptr<URLSessionDelegate>(catcher));
    URLRequest request(url, URLRequestCachePolicy::reloadIgnoringLocalCacheData, kHopTimeout);
    for (const auto& [name, value] : headers)
        request.setValue(value, name);
    // What the engines ask first, and no more than one byte of it.
    request.setValue("bytes=0-0", "Range");
    auto task = session->dataTask(request);
    task->resume();
    auto response = catcher->wait(kHopTimeout + 1);
    task->cancel();
    session->invalidateAndCancel();
    return response;
}

// A playlist is read whole to judge it; one past this is not a playlist an engine plays.
constexpr int64_t kMaxPlaylistBytes = 4 << 20;
// Variant and rendition playlists looked at below a master playlist.
constexpr int kMaxPlaylists = 32;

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

// The addresses a playlist names: its URI lines and the URI attributes of its tags (keys,
// initialisation sections, renditions, I-frame playlists).
std::vector<std::string> playlistReferences(const std::string& text) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        if (line.empty()) continue;
        if (line.front() != '#') {
            found.emplace_back(line);
            continue;
        }
        for (size_t uri = line.find("URI=\""); uri != std::string_view::npos; uri = line.find("URI=\"", uri + 5)) {
            size_t close = line.find('"', uri + 5);
            if (close == std::string_view::npos) break;
            found.emplace_back(line.substr(uri + 5, close - uri - 5));
        }
    }
    return found;
}

// Whether the playlist at `url`, or one it names on the origin, names an address off the
// origin: FFmpeg's HLS reader sends the engine's headers to every segment it fetches.
bool playlistLeavesOrigin(const URL& url, const URL& origin, const CredentialedAddress::Headers& headers,
                          bool verifyCertificate, int& playlistsLeft) {
    if (--playlistsLeft < 0) return false;
    auto text = readPlaylist(url, headers, verifyCertificate);
    if (!text) return false;
    for (const auto& reference : playlistReferences(*text)) {
        auto target = URL::string(reference, url);
        if (!target || !isWebAddress(*target)) continue;
        if (!CredentialedAddress::sameOrigin(*target, origin)) return true;
        if (isPlaylist(*target, std::nullopt) &&
            playlistLeavesOrigin(*target, origin, headers, verifyCertificate, playlistsLeft))
            return true;
    }
    return false;
}

CredentialedAddress withoutCredential(const std::string& address, const CredentialedAddress::Headers& headers) {
    CredentialedAddress::Headers kept;
    for (const auto& field : headers)
        if (!CredentialedAddress::isCredentialHeader(field.first)) kept.push_back(field);
    return {address, std::move(kept), false};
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
    URL current = *origin;
    std::optional<HTTPURLResponse> response;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        response = askOnce(current, headers, verifyCertificate);
        if (!response || response->statusCode < 300 || response->statusCode >= 400 ||
            response->statusCode == 304)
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
    // A playlist whose segments (or keys, or variants) lie on another host: the engine would send
    // the credential to each of them, so it plays the playlist without it.
    int playlistsLeft = kMaxPlaylists;
    if (playlists == Playlists::judged && isPlaylist(current, response) &&
        playlistLeavesOrigin(current, *origin, headers, verifyCertificate, playlistsLeft))
        return withoutCredential(answer.address, headers);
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
