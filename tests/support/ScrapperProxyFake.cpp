/*
 * Answers signed API requests from tables that a test fills beforehand. The constructor routes GET
 * and POST under one path prefix to answer(), which turns the incoming request into a Request,
 * checks its signature, logs it and wakes waitForRequests(). A valid request then gets the first
 * match among the per-file answers, the one-time answers and the lasting ones, or else a 404. One
 * mutex guards the tables, the log and the signing time, so a test may change answers while
 * requests arrive.
 */
#include "tests/support/ScrapperProxyFake.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kPrefix = "/api/v2/tmdb/";

std::string base64(const unsigned char* bytes, unsigned length) {
    // EVP_EncodeBlock() ends its text with a NUL, which needs one byte more than the text and is
    // cut off again below. A 32-byte digest takes 4 * 11 + 1 = 45 bytes and leaves 44 characters.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(length));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// Items split at "&" and the first "=", decoded by the client's rule: "%XX" escapes only, "+"
// being a plain character (the client escapes a "+" of its own).
std::vector<std::pair<std::string, std::string>> itemsOf(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> items;
    if (query.empty()) return items;
    std::size_t start = 0;
    // The "<=" keeps an empty item after a closing "&": "a=1&" gives ("a", "1") and ("", "").
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string item = query.substr(start, end - start);
        // Only the first "=" divides, so "a=b=c" gives "a" and "b=c". An item without one gets an
        // empty value, the same as "a=".
        auto equals = item.find('=');
        std::string name = httplib::detail::decode_url(item.substr(0, equals), false);
        std::string value =
            equals == std::string::npos ? "" : httplib::detail::decode_url(item.substr(equals + 1), false);
        items.emplace_back(std::move(name), std::move(value));
        start = end + 1;
    }
    return items;
}

} // namespace

// Tells a missing item (nullopt) from one sent with an empty value. Of several items with the same
// name the first counts.
std::optional<std::string> ScrapperProxyFake::Request::item(const std::string& name) const {
    for (const auto& [key, value] : items)
        if (key == name) return value;
    return std::nullopt;
}

// Keeps order and duplicates, so a test can compare the exact sequence the client sent.
std::vector<std::string> ScrapperProxyFake::Request::itemNames() const {
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item.first);
    return names;
}

// http_ is built from the member hostName_, since the parameter has been moved from by then. This
// needs hostName_ to stay declared before http_.
ScrapperProxyFake::ScrapperProxyFake(std::string hostName)
    : hostName_(std::move(hostName)), http_(hostName_) {
    for (const char* method : {"GET", "POST"})
        http_.routePrefix(method, kPrefix, [this](const DriveFake::Request& in) { return answer(in); });
}

std::string ScrapperProxyFake::apiHost() const {
    return hostName_ + ":" + std::to_string(port());
}

// nullopt goes back to the system clock.
void ScrapperProxyFake::setSigningTime(std::optional<int64_t> seconds) {
    std::lock_guard lock(mutex_);
    signingTime_ = seconds;
}

// A later answer for the same key replaces the earlier one.
void ScrapperProxyFake::keep(Answers& answers, std::pair<std::string, std::string> key, Response response) {
    std::lock_guard lock(mutex_);
    for (auto& [known, value] : answers)
        if (known == key) {
            value = std::move(response);
            return;
        }
    answers.emplace_back(std::move(key), std::move(response));
}

void ScrapperProxyFake::serve(const std::string& method, const std::string& endpoint, Response response) {
    keep(lasting_, {method, endpoint}, std::move(response));
}

// Appends instead of replacing as keep() does: two calls for one endpoint queue up and are used in
// the order given.
void ScrapperProxyFake::serveOnce(const std::string& method, const std::string& endpoint, Response response) {
    std::lock_guard lock(mutex_);
    once_.emplace_back(std::make_pair(method, endpoint), std::move(response));
}

// The key holds no method, because answer() looks at this table for GET requests only.
void ScrapperProxyFake::serveFile(const std::string& endpoint, const std::string& file, Response response) {
    keep(byFile_, {endpoint, file}, std::move(response));
}

ScrapperProxyFake::Response ScrapperProxyFake::movieMatch() { return fixture("scrape-movie-match.json"); }
ScrapperProxyFake::Response ScrapperProxyFake::showMatch() { return fixture("scrape-tv-show.json"); }
ScrapperProxyFake::Response ScrapperProxyFake::noMatch() { return fixture("scrape-code-3.json"); }
ScrapperProxyFake::Response ScrapperProxyFake::failed() { return fixture("scrape-code-500.json"); }
ScrapperProxyFake::Response ScrapperProxyFake::hashHintMovie() { return fixture("hash-hint-movie.json"); }

ScrapperProxyFake::Response ScrapperProxyFake::slow(Response response) {
    response.stallUntilReleased = true;
    return response;
}

std::vector<ScrapperProxyFake::Request> ScrapperProxyFake::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Filters the copy made by requests(), which takes the mutex itself; it must not be held here.
std::vector<ScrapperProxyFake::Request> ScrapperProxyFake::requests(const std::string& endpoint) const {
    std::vector<Request> found;
    for (auto& request : requests())
        if (request.endpoint == endpoint) found.push_back(request);
    return found;
}

bool ScrapperProxyFake::waitForRequests(const std::string& endpoint, std::size_t count,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts the whole log, including requests from before the call and those refused for their
    // signature.
    return logged_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& request : log_)
            seen += request.endpoint == endpoint;
        return seen >= count;
    });
}

std::string ScrapperProxyFake::expectedToken(const std::string& timestamp) {
    // The signed text is the key, a hyphen and the timestamp exactly as sent, so "0100" and "100"
    // give different tokens.
    std::string message = apiKey() + "-" + timestamp;
    std::string key = apiKeySecret();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return base64(digest, length);
}

std::string ScrapperProxyFake::fixtureText(const std::string& name) {
    const char* root = std::getenv("LUMORA_SOURCE_DIR");
    // The environment variable wins when set and not empty; otherwise the folder compiled in is
    // used.
    std::string source = root && *root ? root : LUMORA_DEFAULT_SOURCE_DIR;
    std::ifstream in(source + "/tests/support/ScrapperProxyFixtures/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ScrapperProxyFake::Response ScrapperProxyFake::fixture(const std::string& name, int status) {
    return Response::json(fixtureText(name), status);
}

ScrapperProxyFake::Response ScrapperProxyFake::answer(const DriveFake::Request& in) {
    Request request;
    request.method = in.method;
    // Drops the 13 characters of the prefix: "/api/v2/tmdb/movie/949" becomes "movie/949".
    // substr() would throw on a shorter path, so this handler belongs on routes under kPrefix
    // only.
    request.endpoint = in.path.substr(std::string(kPrefix).size());
    request.items = itemsOf(in.query);
    request.host = in.header("host");
    request.accept = in.header("Accept");
    request.contentType = in.header("Content-Type");
    request.body = in.body;
    std::string stamp = request.timestamp = in.header("timestamp");
    std::string token = request.token = in.header("x-access-token");
    // Held until the return. Nothing called below may lock mutex_ again, which rules out
    // requests() and the serve methods.
    std::lock_guard lock(mutex_);
    char* end = nullptr;
    long long seconds = stamp.empty() ? 0 : std::strtoll(stamp.c_str(), &end, 10);
    int64_t now = signingTime_ ? *signingTime_
                               : std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    // The stamp has to be a number to its last character, so "100x" fails. With now at 1000,
    // stamps from 700 to 1300 pass and 1301 does not.
    bool stampOk = !stamp.empty() && end && *end == '\0' && std::llabs(seconds - now) <= 300;
    // The host has to match with its port, and Accept has to be exactly this one type.
    request.signatureValid = stampOk && token == expectedToken(stamp) && request.host == apiHost() &&
                             request.accept == "application/json";
    // Logged before the refusal below, so a test can also examine unsigned requests, with
    // signatureValid false.
    log_.push_back(request);
    logged_.notify_all();
    if (!request.signatureValid) return Response::json(R"({"code":401,"msg":"unsigned request"})", 401);
    if (request.method == "GET") {
        auto file = request.item(request.endpoint == "scrape/hash" ? "content_hash" : "file_name");
        // A file without an entry of its own goes on to the endpoint's answers.
        if (file)
            for (const auto& [route, response] : byFile_)
                if (route == std::make_pair(request.endpoint, *file)) return response;
    }
    auto key = std::make_pair(request.method, request.endpoint);
    for (auto it = once_.begin(); it != once_.end(); ++it)
        if (it->first == key) {
            // Copied out first, since erase() destroys the entry. The oldest match goes first.
            Response next = it->second;
            once_.erase(it);
            return next;
        }
    for (const auto& [route, response] : lasting_)
        if (route == key) return response;
    return Response::json(R"({"code":404,"msg":"no such endpoint"})", 404);
}
