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
                                                 bool verifyCertificate) {
    CredentialedAddress answer{address, headers, hasCredential(headers)};
    auto origin = URL::string(address);
    if (!answer.carriesCredential || !origin || !isWebAddress(*origin)) return answer;
    URL current = *origin;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        auto response = askOnce(current, headers, verifyCertificate);
        if (!response || response->statusCode < 300 || response->statusCode >= 400 ||
            response->statusCode == 304)
            break;
        auto location = response->value("Location");
        auto next = location ? URL::string(*location, current) : std::nullopt;
        if (!next || !isWebAddress(*next)) break;
        if (!sameOrigin(*next, *origin)) {
            // Off the origin: the engine goes there without the credential, and may follow
            // whatever that host answers.
            Headers kept;
            for (const auto& field : headers)
                if (!isCredentialHeader(field.first)) kept.push_back(field);
            return {next->absoluteString(), std::move(kept), false};
        }
        current = *next;
    }
    answer.address = current.absoluteString();
    return answer;
}

void CredentialedAddress::resolveAsync(const std::string& address, const Headers& headers,
                                       bool verifyCertificate, std::shared_ptr<DispatchQueue> queue,
                                       std::function<void(CredentialedAddress)> completion) {
    if (!hasCredential(headers)) {
        CredentialedAddress unchanged{address, headers, false};
        queue->async([completion, unchanged] { completion(unchanged); });
        return;
    }
    DispatchQueue::global()->async([address, headers, verifyCertificate, queue, completion] {
        auto resolved = resolve(address, headers, verifyCertificate);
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
