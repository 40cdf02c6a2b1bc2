/*
 * Runs an httplib server on its own thread and turns what it receives into checked, logged
 * answers. serve() rebuilds the request from its raw target, answer() picks a reply under the
 * mutex, and serve() then delays, stalls, drops or streams that reply with the mutex released.
 * Test-side setters change the same Impl state under that mutex, so a change takes effect from the
 * next request that is matched. Construction must get as far as storing the port before the fake
 * counts as ready, and destruction sets the stop flag before stopping and joining the server.
 */
#include "tests/support/MediaServerFake.h"

#include "tests/support/DriveFake.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <tuple>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

using nlohmann::json;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can give for bytes above 127.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Only a "%" with two hex digits after it is decoded: "a%2Fb" becomes "a/b", while "100%" and
// "%zz" pass through as they are. A "+" stays a plus and does not turn into a space.
std::string decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own increment steps over the "%".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline gives no last empty part, so "Users/" would split like "Users" and match the same
    // row. With this line it has two parts, "Users" and "", and the segment counts differ. Empty
    // text gives no parts at all.
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

// Raw segments are matched: an encoded "/" inside an id stays inside its segment.
std::optional<std::map<std::string, std::string>> match(const std::string& pattern, const std::string& rawPath) {
    auto want = split(pattern, '/');
    auto have = split(rawPath, '/');
    if (want.size() != have.size()) return std::nullopt;
    std::map<std::string, std::string> segments;
    for (size_t i = 0; i < want.size(); ++i) {
        // A placeholder needs at least one character between its braces and accepts any segment
        // that is not empty. For "Users/{userId}" and "Users/a%2Fb" the result is userId = "a/b".
        // Fixed words are compared undecoded and with case.
        if (want[i].size() > 2 && want[i].front() == '{' && want[i].back() == '}') {
            if (have[i].empty()) return std::nullopt;
            segments[want[i].substr(1, want[i].size() - 2)] = decoded(have[i]);
        } else if (want[i] != have[i]) {
            return std::nullopt;
        }
    }
    return segments;
}

} // namespace

std::string MediaServerFake::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

bool MediaServerFake::Request::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

// Splits at the first "=" only, so "a=b=c" gives "a" and "b=c", and an item without "=" gets an
// empty value. Splitting comes before decoding, so an encoded "&" or "=" stays inside its name or
// value. Repeated names are kept.
std::vector<std::pair<std::string, std::string>> MediaServerFake::Request::queryItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    if (rawQuery.empty()) return items;
    for (const auto& item : split(rawQuery, '&')) {
        auto equals = item.find('=');
        if (equals == std::string::npos) items.emplace_back(decoded(item), "");
        else items.emplace_back(decoded(item.substr(0, equals)), decoded(item.substr(equals + 1)));
    }
    return items;
}

MediaServerFake::Answer MediaServerFake::Answer::json(const nlohmann::json& body, int status) {
    Answer answer;
    answer.status = status;
    answer.body = body.dump();
    return answer;
}
MediaServerFake::Answer MediaServerFake::Answer::text(std::string body, int status) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = "text/plain; charset=utf-8";
    return answer;
}
// The text is sent without being parsed, so it need not be valid JSON.
MediaServerFake::Answer MediaServerFake::Answer::jsonText(std::string body) {
    Answer answer;
    answer.body = std::move(body);
    return answer;
}
// Once released it goes out as an ordinary answer: status 200 with an empty body.
MediaServerFake::Answer MediaServerFake::Answer::stalled() {
    Answer answer;
    answer.stall = true;
    return answer;
}
MediaServerFake::Answer MediaServerFake::Answer::dropped() {
    Answer answer;
    answer.drop = true;
    return answer;
}

// header() returns an empty string for a missing header, so an empty token must never match, not
// even a user added without one.
const MediaServerFake::User* MediaServerFake::State::userWithToken(const std::string& token) const {
    for (const auto& user : users)
        if (!token.empty() && user.token == token) return &user;
    return nullptr;
}
const MediaServerFake::User* MediaServerFake::State::userWithId(const std::string& id) const {
    for (const auto& user : users)
        if (user.id == id) return &user;
    return nullptr;
}

// Returns the first entry with that Id, so a later duplicate is hidden. The pointer goes into the
// items vector and is good only until that vector changes; use it under the fake's lock.
const nlohmann::json* MediaServerFake::State::item(const std::string& id) const {
    for (const auto& entry : items)
        if (entry.value("Id", "") == id) return &entry;
    return nullptr;
}
nlohmann::json* MediaServerFake::State::item(const std::string& id) {
    return const_cast<nlohmann::json*>(std::as_const(*this).item(id));
}
// Works on a copy, so one user's marks never end up in the stored item. Marks are looked up as
// "u1/42" for user u1 and item 42, and any "UserData" the item already had is replaced.
nlohmann::json MediaServerFake::State::withUserData(const nlohmann::json& item, const std::string& userId) const {
    json out = item;
    std::string key = userId + "/" + item.value("Id", "");
    out["UserData"] = {{"Played", played.count(key) > 0}, {"IsFavorite", favorites.count(key) > 0}};
    return out;
}

// Shared by the test's thread and the server's workers. The mutex guards the flags, delay, state,
// injections, log and failures; options, server and port are set up during construction and only
// read afterwards.
struct MediaServerFake::Impl {
    Options options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool releasing = false, stopping = false;
    std::chrono::milliseconds answerDelay{0};
    State state;
    std::map<std::string, Answer> injected;
    // Keyed by the row's path as written in the table, such as "Users/{userId}", not by the path a
    // client sent.
    std::map<std::string, std::deque<Answer>> injectedOnce;
    std::map<std::tuple<std::string, std::string, std::string>, Answer> injectedWhere;
    std::vector<Request> log;
    std::vector<std::string> failures;

    // Order matters here: route, query names, identity header and token are checked before any
    // injection is looked up, so an injected answer cannot hide a malformed request. The mutex is
    // held throughout, handlers included, so a handler must work through the State it is given;
    // calling a public member that locks would deadlock. The answer is returned by value so that
    // serve() can wait without the lock.
    Answer answer(Request& request) {
        std::lock_guard lock(mutex);
        // Only refusals made here count as protocol failures. The 401 answers below go out without
        // being recorded, since a test may provoke them on purpose.
        auto refuse = [&](const std::string& reason) {
            failures.push_back(request.method + " " + request.rawPath +
                               (request.rawQuery.empty() ? "" : "?" + request.rawQuery) + ": " + reason);
            return Answer::text(reason, 400);
        };
        const std::string& base = options.basePath;
        // Comparing with the slash included keeps "/embyx/Users" from passing for base "/emby".
        // With an empty base only the leading "/" is required.
        if (request.rawPath.compare(0, base.size() + 1, base + "/") != 0) {
            log.push_back(request);
            return refuse("not below the base path " + base);
        }
        std::string below = request.rawPath.substr(base.size() + 1);
        const Route* row = nullptr;
        std::map<std::string, std::string> segments;
        // The first matching row wins, so a row with a fixed word must stand before one with a
        // placeholder in the same position.
        for (const auto& candidate : routes()) {
            if (candidate.method != request.method) continue;
            if (auto found = match(candidate.path, below)) {
                row = &candidate;
                segments = std::move(*found);
                break;
            }
        }
        if (!row) {
            log.push_back(request);
            return refuse("no route");
        }
        request.route = row->path;
        // Logged after the route is filled in but before the remaining checks, so a request
        // refused for its query or headers still shows up under its route.
        log.push_back(request);
        for (const auto& [name, value] : request.queryItems()) {
            bool listed = std::any_of(row->query.begin(), row->query.end(), [&](auto& q) { return q.first == name; });
            if (!listed) return refuse("query name \"" + name + "\" is not one of this route's");
        }
        auto items = request.queryItems();
        for (const auto& [name, required] : row->query) {
            // Presence is enough: "name=" with an empty value satisfies a required name.
            bool present = std::any_of(items.begin(), items.end(), [&](auto& i) { return i.first == name; });
            if (required && !present) return refuse("required query name \"" + name + "\" is missing");
        }
        if (row->token == Route::Token::absent && request.hasHeader("X-Emby-Token"))
            return refuse("X-Emby-Token must not be sent here");
        if (row->token == Route::Token::anonymous) {
            if (request.hasHeader("X-Emby-Token") || request.hasHeader("X-Emby-Authorization"))
                return refuse("identity headers must not be sent here");
        } else if (row->identityHeader && request.header("X-Emby-Authorization").rfind("Emby", 0) != 0)
            return Answer::text("X-Emby-Authorization is missing", 401);
        if (row->token == Route::Token::required && !state.userWithToken(request.header("X-Emby-Token")))
            return Answer::text("Access token is invalid or expired.", 401);
        // Precedence runs from narrow to broad: a queued one-time answer, then one tied to a query
        // value, then the route's standing one, then the handler. If several query values have
        // answers, the first in sent order is used.
        if (auto once = injectedOnce.find(row->path); once != injectedOnce.end() && !once->second.empty()) {
            Answer next = once->second.front();
            once->second.pop_front();
            return next;
        }
        for (const auto& [name, value] : request.queryItems())
            if (auto it = injectedWhere.find({row->path, name, value}); it != injectedWhere.end()) return it->second;
        if (auto it = injected.find(row->path); it != injected.end()) return it->second;
        return row->handler(request, segments, state);
    }

    void serve(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        auto question = in.target.find('?');
        // Taken from the raw target because match() needs the percent-encoding intact. Without a
        // "?" the position is npos and substr takes the whole target.
        request.rawPath = in.target.substr(0, question);
        request.rawQuery = question == std::string::npos ? "" : in.target.substr(question + 1);
        for (const auto& [name, value] : in.headers) request.headers.emplace_back(name, value);
        request.body = in.body;
        Answer result = answer(request);
        std::chrono::milliseconds delay;
        {
            // The delay is copied out so that the sleep happens unlocked; other requests and the
            // test's setters go on meanwhile.
            std::lock_guard lock(mutex);
            delay = answerDelay;
        }
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        if (result.stall) {
            std::unique_lock lock(mutex);
            // The wait gives up the mutex and tests the flags first, so a stalled answer made
            // while releasing is still set goes straight out. Stopping also ends it, or the
            // destructor's join would wait for this worker forever.
            released.wait(lock, [&] { return releasing || stopping; });
        }
        if (result.drop) {
            // Promises 1024 bytes and then fails before writing one, which makes httplib abandon
            // the response, so the client sees a broken exchange rather than an empty body.
            out.set_content_provider(
                1024, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        out.status = result.status;
        if (result.repeat > 0) {
            // The parts go out one by one; `sent` counts what has gone: the body, the repeats, the tail.
            auto answer = std::make_shared<Answer>(std::move(result));
            auto sent = std::make_shared<std::size_t>(0);
            out.set_chunked_content_provider(
                answer->contentType, [this, answer, sent](size_t, httplib::DataSink& sink) {
                    {
                        std::lock_guard lock(mutex);
                        // Checked before each part so that a very long answer cannot hold up the
                        // fake's destruction.
                        if (stopping) return false;
                    }
                    // With repeat = 2 the calls go: 0 body, 1 and 2 repeated, 3 tail, and at 4 the
                    // stream is closed.
                    if (*sent > answer->repeat + 1) {
                        sink.done();
                        return true;
                    }
                    const std::string& part = *sent == 0                ? answer->body
                                              : *sent <= answer->repeat ? answer->repeated
                                                                        : answer->tail;
                    ++*sent;
                    // An empty part counts as sent but is not written, because a zero-length chunk
                    // marks the end of a chunked body.
                    return part.empty() || sink.write(part.data(), part.size());
                });
            return;
        }
        out.set_content(result.body, result.contentType.c_str());
    }
};

// Each early return leaves port at 0, so ready() reports false and the destructor copes with a
// missing server or a thread that never started.
MediaServerFake::MediaServerFake(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->state.systemInfo = {{"Id", "fake-server"},
                               {"ServerName", "Fake Server"},
                               {"Version", "4.8.0"},
                               {"OperatingSystem", "Linux"},
                               {"LocalAddress", "http://127.0.0.1"}};
    if (impl_->options.https) {
        auto [cert, key] = DriveFake::serverCertificateFiles();
        if (cert.empty()) return;
        impl_->server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    if (!impl_->server->is_valid()) return;
    // A stalled or delayed request occupies its worker until it is sent, so the pool needs room
    // for others to be answered beside it. httplib takes ownership of the returned queue.
    impl_->server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // The shared URL session keeps idle connections for the whole process; stopping waits for
    // their workers, so they give up an idle connection after a second instead of five.
    impl_->server->set_keep_alive_timeout(1);
    impl_->server->set_tcp_nodelay(impl_->options.answersAtOnce);
    auto handler = [impl = impl_.get()](const httplib::Request& in, httplib::Response& out) { impl->serve(in, out); };
    // The catch-all pattern hands unknown paths to answer(), which records them as failures;
    // httplib's own 404 would leave no trace in the log.
    impl_->server->Get(".*", handler);
    impl_->server->Post(".*", handler);
    impl_->server->Delete(".*", handler);
    int port = impl_->server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
    // A stop() that comes before the accept loop runs is lost and the join never ends, so the
    // fake is ready only once the loop runs.
    while (!impl_->server->is_running()) std::this_thread::yield();
    // Set last, since a positive port is what ready() reports.
    impl_->port = port;
}

// The flag is set under the mutex so that a worker between testing it and going to sleep cannot
// miss the wake-up. Stalled workers have to be let go before the join, which waits for the server
// to finish.
MediaServerFake::~MediaServerFake() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->released.notify_all();
    if (impl_->server) impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool MediaServerFake::ready() const { return impl_->port > 0; }
int MediaServerFake::port() const { return impl_->port; }
std::string MediaServerFake::baseURL() const {
    return std::string(impl_->options.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) +
           impl_->options.basePath;
}

void MediaServerFake::addUser(User user) {
    std::lock_guard lock(impl_->mutex);
    // A record that brings its own "Policy" keeps it whole; the defaults are not merged in.
    if (!user.record.contains("Policy")) user.record["Policy"] = {{"IsAdministrator", false}, {"EnableContentDownloading", true}};
    impl_->state.users.push_back(std::move(user));
}
// The callback runs with the mutex held, so it must not call the fake's locking members, and
// pointers or references into State must not outlive it.
void MediaServerFake::edit(const std::function<void(State&)>& change) {
    std::lock_guard lock(impl_->mutex);
    change(impl_->state);
}
void MediaServerFake::setSystemInfo(nlohmann::json answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.systemInfo = std::move(answer);
}
// A second call for the same route replaces the first. A route that is not spelled exactly as in
// the table is accepted but never used.
void MediaServerFake::inject(const std::string& route, Answer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->injected[route] = std::move(answer);
}
void MediaServerFake::injectNext(const std::string& route, Answer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->injectedOnce[route].push_back(std::move(answer));
}
// name and value are compared decoded, and both must match exactly.
void MediaServerFake::injectWhere(const std::string& route, const std::string& name, const std::string& value,
                                  Answer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->injectedWhere[{route, name, value}] = std::move(answer);
}
// Requests already answered hold their own copy, so a stalled one keeps waiting after this.
void MediaServerFake::clearInjections() {
    std::lock_guard lock(impl_->mutex);
    impl_->injectedWhere.clear();
    impl_->injected.clear();
    impl_->injectedOnce.clear();
}
void MediaServerFake::addItem(nlohmann::json item) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.items.push_back(std::move(item));
}
void MediaServerFake::setPlaybackInfo(const std::string& itemId, nlohmann::json answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.playbackInfo[itemId] = std::move(answer);
}
void MediaServerFake::setIntroTimestamps(const std::string& episodeId, nlohmann::json answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.introTimestamps[episodeId] = std::move(answer);
}
void MediaServerFake::setAdditionalParts(const std::string& itemId, nlohmann::json items) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.additionalParts[itemId] = std::move(items);
}
void MediaServerFake::setStream(const std::string& itemId, std::string bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->state.streams[itemId] = std::move(bytes);
}
// The flag stays set, so answers stalled later are not held either until holdStalled() clears it.
void MediaServerFake::releaseStalled() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->releasing = true;
    }
    impl_->released.notify_all();
}

// Read once for each request after its answer is chosen; one already sleeping keeps the old delay.
// Refusals are delayed as well.
void MediaServerFake::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->answerDelay = delay;
}

void MediaServerFake::holdStalled() {
    std::lock_guard lock(impl_->mutex);
    impl_->releasing = false;
}

// Returns a copy, so the caller can go through it while requests keep arriving.
std::vector<MediaServerFake::Request> MediaServerFake::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}
// Requests that matched no row have an empty route, so passing "" returns those.
std::vector<MediaServerFake::Request> MediaServerFake::requests(const std::string& route) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Request> out;
    for (const auto& r : impl_->log)
        if (r.route == route) out.push_back(r);
    return out;
}
std::vector<std::string> MediaServerFake::protocolFailures() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->failures;
}
void MediaServerFake::reportProtocolFailures() const {
    // Goes through a copy, so the mutex is free while the failures are reported. The list is not
    // cleared, and a second call reports the same entries again.
    for (const auto& failure : protocolFailures()) ADD_FAILURE() << "media-server fake refused " << failure;
}
