/*
 * Runs an HTTPS server on a loopback port inside the test program, with certificates made by the
 * openssl command. A request goes through Impl::serve, which copies it into a Request, to
 * Impl::answer, which logs it and picks the answer: the next scripted response, else the exact
 * route, else the longest matching prefix, else 404. Server workers and test threads share Impl's
 * state under one mutex, and one condition variable serves both tests waiting for requests and
 * answers being held back. The constructor gives up quietly when a step fails, so ready() has to
 * be checked before the fake is used. followToAppURL plays the browser's part in a redirect chain.
 */
#include "tests/support/DriveFake.h"

#include "tests/support/Subprocess.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <strings.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// One setting for the whole program, read when a fake is constructed.
std::atomic<bool> answersAtOnce{false};

// Header names are equal whatever their case. The lambda takes unsigned char because std::tolower
// is undefined for negative values.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Items split at "&" and each at its first "=", as servers read them: a value may hold "=".
std::optional<std::string> itemOf(const std::string& text, const std::string& name) {
    // In "a=1&b=x=y&c", b gives "x=y", c gives an empty string and d gives nullopt, so a bare name
    // differs from a missing one. Of items with the same name the first wins. Splitting comes
    // before decoding, so an encoded "&" stays inside its value; "+" is decoded to a space.
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        auto equals = item.find('=');
        std::string key = httplib::detail::decode_url(item.substr(0, equals), true);
        if (key == name)
            return equals == std::string::npos ? std::string()
                                               : httplib::detail::decode_url(item.substr(equals + 1), true);
        // On the last item `end` is the text's size, so `start` goes one past it and the loop
        // ends.
        start = end + 1;
    }
    return std::nullopt;
}

// The test authority and the server certificate it signed for 127.0.0.1, made once per program.
struct Certificates {
    fs::path dir;
    std::string caFile, certFile, keyFile;
    bool ok = false;

    Certificates() {
        std::string pattern = (fs::temp_directory_path() / "lumora-ca-XXXXXX").string();
        // mkdtemp writes the real name into the string's own buffer. On failure `dir` stays empty
        // and `ok` false, and the destructor has nothing to remove.
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        auto at = [&](const char* name) { return (dir / name).string(); };
        caFile = at("ca.pem");
        certFile = at("server.pem");
        keyFile = at("server.key");
        {
            // The block closes the stream, so that the text is on disk before openssl reads it.
            std::ofstream ext(at("server.ext"));
            ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                   "extendedKeyUsage=serverAuth\n";
        }
        auto step = [](const std::vector<std::string>& argv) { return Subprocess::run(argv).exitCode == 0; };
        // The order matters: the last step signs the request made by the second with the authority
        // made by the first. The first failure skips the rest and leaves `ok` false.
        ok = step({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=Lumora Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                   "keyUsage=critical,keyCertSign,cRLSign", "-keyout", at("ca.key"), "-out", caFile}) &&
             step({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                   keyFile, "-out", at("server.csr")}) &&
             step({"openssl", "x509", "-req", "-in", at("server.csr"), "-CA", caFile, "-CAkey", at("ca.key"),
                   "-CAcreateserial", "-days", "2", "-extfile", at("server.ext"), "-out", certFile});
    }
    ~Certificates() {
        // With an error code a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    struct Leaf {
        std::string certFile, keyFile;
    };
    // A leaf for one DNS name from the same authority, made once per name.
    std::optional<Leaf> leafFor(const std::string& name) {
        // The name becomes part of file names, the certificate's subject and a line of the
        // extension file, so only characters with no meaning of their own in those places are let
        // in. Upper-case letters are refused too.
        if (!ok || name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos)
            return std::nullopt;
        // Held while openssl runs: a second thread asking for the same name waits and then finds
        // it in `leaves`, instead of writing the same files at the same time.
        std::lock_guard lock(leafMutex);
        if (auto found = leaves.find(name); found != leaves.end()) return found->second;
        // The name in front keeps a leaf's files apart from the authority's and from those of
        // other leaves.
        auto at = [&](const std::string& file) { return (dir / (name + "-" + file)).string(); };
        Leaf leaf{at("server.pem"), at("server.key")};
        {
            std::ofstream ext(at("server.ext"));
            ext << "subjectAltName=DNS:" << name << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        }
        auto step = [](const std::vector<std::string>& argv) { return Subprocess::run(argv).exitCode == 0; };
        bool made = step({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout",
                          leaf.keyFile, "-out", at("server.csr")}) &&
                    step({"openssl", "x509", "-req", "-in", at("server.csr"), "-CA", caFile, "-CAkey",
                          (dir / "ca.key").string(), "-CAcreateserial", "-days", "2", "-extfile", at("server.ext"),
                          "-out", leaf.certFile});
        // A failure is not remembered, so the next call for this name tries again.
        if (!made) return std::nullopt;
        leaves.emplace(name, leaf);
        return leaf;
    }
    std::mutex leafMutex;
    std::map<std::string, Leaf> leaves;
    // Made at the first call and removed at program exit. As all fakes share this authority, a
    // client given caCertificateFile() can check whichever of them it reaches.
    static Certificates& shared() {
        static Certificates certificates;
        return certificates;
    }
};

} // namespace

// The first header of that name; a missing one and an empty one both give an empty string.
std::string DriveFake::Request::header(const std::string& name) const {
    for (auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

std::optional<std::string> DriveFake::Request::queryItem(const std::string& name) const {
    return itemOf(query, name);
}

// Reads the body as form text whatever its content type. In a logged request a field beyond
// setLoggedBodyLimit's cut is shortened or missing, while a handler gets the full body.
std::optional<std::string> DriveFake::Request::formField(const std::string& name) const {
    return itemOf(body, name);
}

// Leaves contentType at Response's default; text and html build on this and replace it.
DriveFake::Response DriveFake::Response::json(std::string body, int status) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
}
DriveFake::Response DriveFake::Response::text(std::string body, int status) {
    Response r = json(std::move(body), status);
    r.contentType = "text/plain; charset=utf-8";
    return r;
}
DriveFake::Response DriveFake::Response::html(std::string body) {
    Response r = json(std::move(body));
    r.contentType = "text/html; charset=utf-8";
    return r;
}
DriveFake::Response DriveFake::Response::withStatus(int code, std::string body) {
    return json(std::move(body), code);
}
DriveFake::Response DriveFake::Response::redirect(std::string location, int code) {
    Response r = text({}, code);
    r.headers.emplace_back("Location", std::move(location));
    return r;
}
// The 504 is what the client gets once the stall ends, by releaseStalled or by the fake's
// destruction.
DriveFake::Response DriveFake::Response::stalled() {
    Response r = withStatus(504, R"({"message":"stalled"})");
    r.stallUntilReleased = true;
    return r;
}
DriveFake::Response DriveFake::Response::dropped() {
    Response r;
    r.dropConnection = true;
    return r;
}

struct DriveFake::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // The keys of all three maps are method and path, the path without its query. In prefixRoutes
    // the second part is the start of a path.
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::map<std::pair<std::string, std::string>, Handler> prefixRoutes;
    std::map<std::pair<std::string, std::string>, std::vector<Response>> scripts;
    std::vector<Request> log;
    std::size_t bodyLimit = std::numeric_limits<std::size_t>::max();
    // A count and not a flag: a request waits for it to change from the value it saw, so one
    // release frees those already waiting and later ones stall again.
    uint64_t releases = 0;
    bool stopping = false;

    // `releases` as it stood when the request was logged: a release that comes after the log
    // entry (a test may see the request and release it at once) still lets it go.
    Response answer(const Request& request, uint64_t& releasesAtLog) {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // Logged before an answer is chosen, so a request that ends in 404 is in the log too.
            // Only the log's copy is cut to the limit; `request` goes to the handler whole.
            log.push_back(request);
            if (log.back().body.size() > bodyLimit) {
                log.back().body.resize(bodyLimit);
                log.back().body.shrink_to_fit();
            }
            releasesAtLog = releases;
            changed.notify_all();
            auto key = std::make_pair(request.method, request.path);
            // Scripted responses are used up one by one. When the queue is empty the routes below
            // take over.
            if (auto s = scripts.find(key); s != scripts.end() && !s->second.empty()) {
                Response next = s->second.front();
                s->second.erase(s->second.begin());
                return next;
            }
            if (auto r = routes.find(key); r != routes.end()) {
                handler = r->second;
            } else {
                // With prefixes "/files" and "/files/up", a request for "/files/up/1" gets the
                // second, of nine characters against six. The >= lets an empty prefix match as
                // well, as a catch-all with length 0.
                std::size_t longest = 0;
                for (const auto& [route, candidate] : prefixRoutes)
                    if (route.first == request.method && request.path.rfind(route.second, 0) == 0 &&
                        route.second.size() >= longest) {
                        longest = route.second.size();
                        handler = candidate;
                    }
            }
        }
        // Out of the lock by now: a handler may call the fake's own methods, which take the same
        // mutex, and a slow one does not hold up other requests.
        if (!handler) return Response::withStatus(404, R"({"message":"not found"})");
        return handler(request);
    }

    void serve(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        // Taken from the raw target, so that queryItem does the only decoding.
        auto q = in.target.find('?');
        if (q != std::string::npos) request.query = in.target.substr(q + 1);
        for (auto& [name, value] : in.headers)
            request.headers.emplace_back(name, value);
        request.body = in.body;
        for (const auto& [name, part] : in.files)
            request.parts.emplace_back(name, part.content);
        request.time = std::chrono::steady_clock::now();

        // The server library answers "br" at brotli's slowest level, which took nine tenths of
        // the fake's time on JSON listings; drives compress with gzip, and so does the fake. (The
        // request is the server's own object, handed over as const; the log keeps what was sent.)
        auto& headers = const_cast<httplib::Request&>(in).headers;
        for (auto h = headers.begin(); h != headers.end(); ++h)
            if (strcasecmp(h->first.c_str(), "Accept-Encoding") == 0) {
                // Rebuilds the list without "br": "gzip, deflate, br;q=0.5" becomes "gzip,
                // deflate". The name is compared without its spaces and its ";q=" part, but the
                // tokens that stay are copied as they were.
                std::string value;
                for (std::size_t at = 0; at <= h->second.size();) {
                    std::size_t end = std::min(h->second.find(',', at), h->second.size());
                    std::string token = h->second.substr(at, end - at);
                    std::string name = token.substr(0, token.find(';'));
                    name.erase(0, name.find_first_not_of(' '));
                    name.erase(name.find_last_not_of(' ') + 1);
                    if (name != "br") value += (value.empty() ? "" : ",") + token;
                    at = end + 1;
                }
                h->second = value;
            }
        uint64_t seen = 0;
        Response response = answer(request, seen);
        if (response.stallUntilReleased) {
            // `seen` was read under the same lock as the log entry, so a release between answer()
            // and this wait is not lost. Without `stopping` a request nobody released would keep
            // the destructor waiting. The worker is occupied for the whole stall.
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || releases != seen; });
        } else if (response.delay.count() > 0) {
            std::unique_lock lock(mutex);
            // Only the fake's destruction ends a delay early; releaseStalled wakes the thread, but
            // the condition is still false and it goes on waiting. A response that also stalls
            // never gets here, so its delay is not used.
            changed.wait_for(lock, response.delay, [&] { return stopping; });
        }
        out.status = response.status;
        for (auto& [name, value] : response.headers)
            out.set_header(name, value);
        // Checked after the waits, so a dropped connection can be delayed or stalled first.
        if (response.dropConnection) {
            // A provider that fails before writing anything makes the server close the connection.
            out.set_content_provider(1024, response.contentType,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        out.set_content(response.body, response.contentType);
    }
};

DriveFake::DriveFake() : DriveFake(std::string()) {}

// Each early return leaves `port` at 0, which is what ready() tests. With an empty name the server
// uses the certificate for 127.0.0.1.
DriveFake::DriveFake(const std::string& leafHostName) : impl_(std::make_unique<Impl>()) {
    auto& certificates = Certificates::shared();
    if (!certificates.ok) return;
    std::string certFile = certificates.certFile, keyFile = certificates.keyFile;
    if (!leafHostName.empty()) {
        auto leaf = certificates.leafFor(leafHostName);
        if (!leaf) return;
        certFile = leaf->certFile;
        keyFile = leaf->keyFile;
    }
    impl_->server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    if (!impl_->server->is_valid()) return;
    // Upload chunks of the drives reach 10 MiB and more, and one Dropbox upload takes up to
    // 150 MiB (its benchmark sends that much; at 64 MiB the fake refused it).
    impl_->server->set_payload_max_length(std::size_t(160) << 20);
    // A client slowed by a sanitizer on a busy machine can take seconds over its TLS handshakes;
    // the library's 5 s read limit then closed connections the drive would have answered.
    impl_->server->set_read_timeout(30, 0);
    // A worker stays with a kept-alive connection until it closes; with the library's default of
    // about one worker a core, clients holding more connections than that waited for a free
    // worker (a walk's reference with many connections took 40 s where a real server takes 2).
    impl_->server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Read once, here: sendAnswersAtOnce has no effect on a fake that already exists.
    impl_->server->set_tcp_nodelay(answersAtOnce);
    // The raw pointer stays good because Impl lives on the heap and the destructor joins the
    // server's thread before impl_ goes.
    auto handler = [impl = impl_.get()](const httplib::Request& in, httplib::Response& out) {
        impl->serve(in, out);
    };
    // The pattern takes every path, so the choice of an answer is left to Impl::answer. httplib
    // gives HEAD requests to the Get handlers too, but their method stays "HEAD" and needs routes
    // of its own.
    impl_->server->Get(".*", handler);
    impl_->server->Post(".*", handler);
    impl_->server->Put(".*", handler);
    impl_->server->Delete(".*", handler);
    impl_->server->Patch(".*", handler);
    // The system picks a free port, so fakes can run side by side. Binding happens before the
    // thread starts, which makes a failure visible here.
    int port = impl_->server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
    using namespace std::chrono_literals;
    // Waits at most 3000 x 10 ms = 30 s for the listening thread to get going, so that requests
    // and the destructor's stop() meet a running server.
    for (int i = 0; i < 3000 && !impl_->server->is_running(); ++i)
        std::this_thread::sleep_for(10ms);
    impl_->port = port;
}

DriveFake::~DriveFake() {
    {
        // Has to come before the server is stopped: workers held in a stall or a delay must return
        // before the listening thread can end, and the join below waits for that thread.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        impl_->changed.notify_all();
    }
    if (impl_->server) impl_->server->stop();
    // Not joinable when the constructor gave up before starting the thread.
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool DriveFake::ready() const {
    return impl_->port > 0;
}
int DriveFake::port() const {
    return impl_->port;
}
std::string DriveFake::baseURL() const {
    return "https://127.0.0.1:" + std::to_string(impl_->port);
}
std::string DriveFake::url(const std::string& path) const {
    return baseURL() + path;
}

// Replaces an earlier handler for the same method and path. Scripted responses still waiting for
// them are answered first.
void DriveFake::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = std::move(handler);
}

// Holds for requests logged from now on; entries already in the log keep their bodies.
void DriveFake::setLoggedBodyLimit(std::size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->bodyLimit = bytes;
}

// The prefix is compared as plain text, not by path segments: "/a" also matches "/ab".
void DriveFake::routePrefix(const std::string& method, const std::string& prefix, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->prefixRoutes[{method, prefix}] = std::move(handler);
}

// The handler keeps its own copy and gives it again for each request, where a scripted response is
// given once.
void DriveFake::route(const std::string& method, const std::string& path, Response response) {
    route(method, path, [response](const Request&) { return response; });
}

// Adds to the end of what is still queued, so several calls make one sequence.
void DriveFake::script(const std::string& method, const std::string& path, std::vector<Response> responses) {
    std::lock_guard lock(impl_->mutex);
    auto& queue = impl_->scripts[{method, path}];
    queue.insert(queue.end(), responses.begin(), responses.end());
}

// Prefix routes stay, so the path may still be answered by one of them.
void DriveFake::removeRoute(const std::string& method, const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes.erase({method, path});
    impl_->scripts.erase({method, path});
}

// A copy made under the lock, so the test can walk through it while workers go on logging.
std::vector<DriveFake::Request> DriveFake::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<DriveFake::Request> DriveFake::requests(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Request> out;
    for (auto& r : impl_->log)
        if (r.path == path) out.push_back(r);
    return out;
}

std::size_t DriveFake::requestCount(const std::string& path) const {
    return requests(path).size();
}

// Counts start from 0 again for requestCount and waitForRequests. Routes, scripts and stalled
// requests are not touched.
void DriveFake::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

// Requests already in the log count, so it may return at once; false means the time ran out. A
// request is logged before it is answered, so true does not mean that the client has its answer.
bool DriveFake::waitForRequests(const std::string& path, std::size_t count,
                                std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(impl_->log.begin(), impl_->log.end(),
                                                      [&](const Request& r) { return r.path == path; })) >=
               count;
    });
}

// Frees the stalled requests logged so far. One logged when `releases` was 0 goes on at 1; one
// logged after that has seen 1 and waits for 2.
void DriveFake::releaseStalled() {
    std::lock_guard lock(impl_->mutex);
    ++impl_->releases;
    impl_->changed.notify_all();
}

void DriveFake::sendAnswersAtOnce(bool on) {
    answersAtOnce = on;
}

std::pair<std::string, std::string> DriveFake::serverCertificateFiles() {
    auto& certificates = Certificates::shared();
    if (!certificates.ok) return {};
    return {certificates.certFile, certificates.keyFile};
}

std::string DriveFake::caCertificateFile() {
    auto& certificates = Certificates::shared();
    return certificates.ok ? certificates.caFile : std::string();
}

std::optional<std::string> followToAppURL(const std::string& start, int maxHops) {
    std::string url = start;
    // A pass looks at one URL and, for http and https, makes one request. An app URL reached after
    // n redirects therefore needs maxHops of at least n + 1.
    for (int hop = 0; hop < maxHops; ++hop) {
        auto colon = url.find(':');
        if (colon == std::string::npos) return std::nullopt;
        std::string name = url.substr(0, colon);
        if (name != "http" && name != "https") return url; // "lumora://...", or Google's "com.x:/..."
        auto scheme = url.find("://");
        // The first colon must be the one of "://"; an http URL without the two slashes is given
        // up.
        if (scheme != colon) return std::nullopt;
        // Starts past both slashes, for https at 5 + 3 = 8, so the next "/" begins the path.
        // Without one the whole URL is the origin and "/" is asked for.
        auto pathStart = url.find('/', scheme + 3);
        std::string origin = pathStart == std::string::npos ? url : url.substr(0, pathStart);
        std::string target = pathStart == std::string::npos ? "/" : url.substr(pathStart);
        // The fragment stays in the browser.
        if (auto hash = target.find('#'); hash != std::string::npos) target.erase(hash);
        httplib::Client client(origin);
        // The server's certificate is checked against the test authority, as the fakes'
        // certificates are signed by it.
        if (name == "https") {
            client.set_ca_cert_path(DriveFake::caCertificateFile().c_str());
            client.enable_server_certificate_verification(true);
        }
        // Each redirect has to come back here, since the last one leads to a scheme that httplib
        // cannot request.
        client.set_follow_location(false);
        auto result = client.Get(target);
        if (!result) return std::nullopt;
        auto location = result->get_header_value("Location");
        // A page that is no redirect, or a redirect without a target, ends the chain with no app
        // URL.
        if (result->status < 300 || result->status >= 400 || location.empty()) return std::nullopt;
        // Used as it stands, so a relative location without a colon ends in nullopt on the next
        // pass.
        url = location;
    }
    return std::nullopt;
}
