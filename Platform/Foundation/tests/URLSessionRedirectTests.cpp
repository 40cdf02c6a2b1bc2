// Redirects of loads whose headers carry a login or a token: the session follows them itself,
// hop by hop, and the credential headers stay behind once a hop leaves the first address's
// origin (libcurl would hand every header but Authorization and Cookie to any host). The
// method, the body and the redirect limit follow libcurl's own rules, which loads without a
// credential keep.

#include "Platform/Foundation/URLSession.h"

#include "Platform/Foundation/InputStream.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

using namespace std::chrono_literals;

namespace {

URL url(const std::string& text) {
    auto made = URL::string(text);
    EXPECT_TRUE(made) << text;
    return *made;
}

// The handlers fill body, response and error. responses and received are written only in the
// delegate callbacks, so the tests read them just for Kind::dataToDelegate.
struct Outcome {
    std::string body;
    std::optional<HTTPURLResponse> response;
    std::optional<NSError> error;
    int responses = 0; // what a delegate heard of
    int64_t received = 0;
};

// The end of one load, from its completion handler or from the session's delegate (streamed
// data and downloads without a handler).
class Ending : public URLSessionDataDelegate, public URLSessionDownloadDelegate {
public:
    // The handler holds a bare pointer to this Ending, so the Ending must live until the load has
    // ended; load() keeps it in a local until wait() returns. The body is assigned whole here,
    // where didReceiveData appends piece by piece.
    URLSession::DataCompletion data() {
        return [this](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                      std::optional<NSError> error) {
            std::lock_guard lock(mutex_);
            if (data) outcome_.body = data->toString();
            outcome_.response = std::move(response);
            outcome_.error = std::move(error);
            end();
        };
    }
    URLSession::DownloadCompletion file() {
        return [this](std::optional<URL> file, std::optional<HTTPURLResponse> response,
                      std::optional<NSError> error) {
            std::lock_guard lock(mutex_);
            // Read within the callback, so the test does not rely on the file lasting after it
            // returns.
            if (file) outcome_.body = read(*file);
            outcome_.response = std::move(response);
            outcome_.error = std::move(error);
            end();
        };
    }
    void didReceiveResponse(URLSession&, URLSessionDataTask&, const HTTPURLResponse& response,
                            URLSessionResponseCompletion completion) override {
        {
            // The inner block frees the mutex before the completion is called. The mutex is not
            // recursive: a session that delivered data from within the completion would otherwise
            // deadlock in didReceiveData.
            std::lock_guard lock(mutex_);
            outcome_.response = response;
            // Counted rather than flagged, so a delegate that was also told of a redirect's
            // response would show 2 instead of 1.
            ++outcome_.responses;
        }
        completion(URLSessionResponseDisposition::allow);
    }
    void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
        std::lock_guard lock(mutex_);
        outcome_.body += data.toString();
    }
    // Stores the file and the response but does not end the load: wait() returns after
    // didComplete, which therefore has to come later than this call. The response is taken from
    // the task because this callback is not given one.
    void didFinishDownloading(URLSession&, URLSessionDownloadTask& task, const URL& location) override {
        std::lock_guard lock(mutex_);
        outcome_.body = read(location);
        outcome_.response = task.response();
    }
    void didComplete(URLSession&, URLSessionTask& task, const std::optional<NSError>& error) override {
        std::lock_guard lock(mutex_);
        outcome_.error = error;
        outcome_.received = task.countOfBytesReceived();
        end();
    }
    // The predicate covers a load that ended before the test began to wait. A timeout is a
    // non-fatal failure: the outcome gathered so far is still returned, as a copy made under the
    // lock.
    Outcome wait() {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(ended_.wait_for(lock, 30s, [&] { return done_; })) << "the load did not end";
        return outcome_;
    }

private:
    // Binary mode keeps the bytes as they were stored. A file that cannot be opened reads as an
    // empty string, which then fails the caller's body check.
    static std::string read(const URL& file) {
        std::ifstream in(file.path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Called with mutex_ held, by both handlers and by didComplete. Setting done_ under the lock
    // is what keeps wait() from missing the notification between its check and its sleep.
    void end() {
        done_ = true;
        ended_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    Outcome outcome_;
};

enum class Kind { dataWithHandler, dataToDelegate, downloadWithHandler, downloadToDelegate };
// Listed by hand: a new Kind has to be added here as well as in the switches of name() and load(),
// or the loops over the kinds pass it by.
const Kind kKinds[] = {Kind::dataWithHandler, Kind::dataToDelegate, Kind::downloadWithHandler,
                       Kind::downloadToDelegate};
const char* name(Kind kind) {
    switch (kind) {
    case Kind::dataWithHandler:
        return "data task";
    case Kind::dataToDelegate:
        return "data task to the delegate";
    case Kind::downloadWithHandler:
        return "download task";
    case Kind::downloadToDelegate:
        return "download task to the delegate";
    }
    return "";
}

// Runs one request to its end in a session of its own, so nothing a session keeps carries over to
// the next load. The same Ending is the session's delegate in all four kinds and supplies the
// handler in two of them. The session gets it as a weak pointer, so the local shared pointer is
// what keeps it alive while the load runs.
Outcome load(Kind kind, const URLRequest& request, URLSessionConfiguration configuration = {}) {
    auto ending = std::make_shared<Ending>();
    auto session = URLSession::make(configuration, std::weak_ptr<URLSessionDelegate>(ending));
    switch (kind) {
    case Kind::dataWithHandler:
        session->dataTask(request, ending->data())->resume();
        break;
    case Kind::dataToDelegate:
        session->dataTask(request)->resume();
        break;
    case Kind::downloadWithHandler:
        session->downloadTask(request, ending->file())->resume();
        break;
    case Kind::downloadToDelegate:
        session->downloadTask(request)->resume();
        break;
    }
    auto outcome = ending->wait();
    session->finishTasksAndInvalidate();
    return outcome;
}

// A redirect whose own body must never become the answer.
HttpFake::Response redirect(std::string location, int code = 302) {
    auto response = HttpFake::Response::redirect(std::move(location), code);
    // A text no route answers with, so that a body check tells a redirect's own body from the
    // final answer.
    response.body = "not the answer";
    return response;
}

TEST(URLSessionRedirects, CredentialHeadersStayOnTheOriginInEveryKindOfTask) {
    HttpFake origin;
    // A second loopback address gives a different host without any name lookup; otherPort below
    // differs from the origin in its port alone.
    HttpFake elsewhere("127.0.0.2");
    HttpFake otherPort;
    for (HttpFake* server : {&origin, &elsewhere, &otherPort})
        server->route("/v.srt", HttpFake::Response::text("1\n00:00:01,000 --> 00:00:02,000\nhi\n"));
    // The chains mix relative and absolute locations and several codes. "/same" goes by 301 to
    // "/hop" and by 307 to "/v.srt", all on the origin; "/via" goes by 308 to "/away" and from
    // there by 302 to the other host; "/round" goes to the other host's "/back", which sends the
    // load home again.
    origin.route("/same", redirect("/hop", 301));
    origin.route("/hop", redirect(origin.url("/v.srt"), 307));
    origin.route("/away", redirect(elsewhere.url("/v.srt")));
    origin.route("/via", redirect("/away", 308));
    origin.route("/port", redirect(otherPort.url("/v.srt")));
    elsewhere.route("/back", redirect(origin.url("/v.srt")));
    origin.route("/round", redirect(elsewhere.url("/back")));

    struct Case {
        const char* what;
        std::string path;
        // The server whose "/v.srt" has to give the answer. For "/round" that is the origin, and
        // still without the credential.
        HttpFake* final;
        bool keepsCredential;
    } cases[] = {
        {"two hops on the origin", "/same", &origin, true},
        {"another host", "/away", &elsewhere, false},
        {"another host after a hop on the origin", "/via", &elsewhere, false},
        {"another port of the same host", "/port", &otherPort, false},
        // The host that was left may send the load back: not with the credential it never had.
        {"back to the origin from another host", "/round", &origin, false},
    };
    const std::pair<const char*, const char*> credentials[] = {
        {"X-Emby-Token", "emby-secret"},
        {"Authorization", "MediaBrowser Token=\"mb-secret\""},
        {"X-Plex-Token", "plex-secret"},
        {"Cookie", "session=cookie-secret"},
    };
    // Four headers, four kinds of task and five chains make 80 loads against the same three
    // servers.
    for (const auto& [header, secret] : credentials) {
        for (Kind kind : kKinds) {
            for (const auto& c : cases) {
                std::string what = std::string(header) + ", " + name(kind) + ": " + c.what;
                // The request counts below are for one load, so what earlier loads left in the
                // logs must go first.
                for (HttpFake* server : {&origin, &elsewhere, &otherPort})
                    server->clearLog();
                URLRequest request(url(origin.url(c.path)));
                request.setValue(secret, header);
                // A header that is no credential, sent along to show that leaving the origin drops
                // the credential and not the other headers.
                request.setValue("Lumora-test", "X-Client");
                auto outcome = load(kind, request);
                ASSERT_FALSE(outcome.error) << what << ": " << outcome.error->localizedDescription();
                EXPECT_EQ(outcome.body, "1\n00:00:01,000 --> 00:00:02,000\nhi\n") << what;
                ASSERT_TRUE(outcome.response) << what;
                EXPECT_EQ(outcome.response->statusCode, 200) << what;
                EXPECT_EQ(outcome.response->url, url(c.final->url("/v.srt"))) << what;
                if (kind == Kind::dataToDelegate) {
                    EXPECT_EQ(outcome.responses, 1) << what << ": the delegate heard of a redirect";
                    // The answer is 35 bytes long. Counting the body of a single redirect as well,
                    // "not the answer", would make it 49.
                    EXPECT_EQ(outcome.received, static_cast<int64_t>(outcome.body.size())) << what;
                }

                auto finalRequests = c.final->requests("/v.srt");
                // Exactly one request: an answer fetched twice would fail here even if its body
                // were right.
                ASSERT_EQ(finalRequests.size(), 1u) << what;
                EXPECT_EQ(finalRequests[0].header(header), c.keepsCredential ? secret : "") << what;
                EXPECT_EQ(finalRequests[0].header("X-Client"), "Lumora-test")
                    << what << ": other headers go along";
                // Looks at each request these two servers saw, not just the final one, so "/back"
                // in the round trip is covered too. A server that the chain does not touch has an
                // empty log and passes.
                for (HttpFake* server : {&elsewhere, &otherPort})
                    for (const auto& seen : server->requests())
                        EXPECT_EQ(seen.header(header), "")
                            << what << ": " << seen.path << " saw the credential";
                for (const auto& seen : origin.requests()) {
                    // The final path is left out because after a round trip the origin rightly
                    // sees it without the credential; it was checked above. The other origin paths
                    // are visited before the load leaves, so "/via" and the "/away" after it must
                    // both carry the secret.
                    if (seen.path != "/v.srt") {
                        EXPECT_EQ(seen.header(header), secret) << what << ": the origin's hop " << seen.path;
                    }
                }
            }
        }
    }
}

TEST(URLSessionRedirects, ALoadWithoutCredentialsTakesEveryHeaderAlong) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route("/v.srt", HttpFake::Response::text("subtitle"));
    origin.route("/away", redirect(elsewhere.url("/v.srt"), 301));
    for (Kind kind : kKinds) {
        // Each kind expects a single request in this log, so it starts empty.
        elsewhere.clearLog();
        URLRequest request(url(origin.url("/away")));
        request.setValue("Lumora-test", "X-Client");
        auto outcome = load(kind, request);
        ASSERT_FALSE(outcome.error) << name(kind);
        EXPECT_EQ(outcome.body, "subtitle") << name(kind);
        EXPECT_EQ(outcome.response->url, url(elsewhere.url("/v.srt"))) << name(kind);
        auto seen = elsewhere.requests("/v.srt");
        ASSERT_EQ(seen.size(), 1u) << name(kind);
        EXPECT_EQ(seen[0].header("X-Client"), "Lumora-test") << name(kind);
    }
}

// The method and body a redirected request goes on with, with a token (followed by the session)
// and without (followed by libcurl): both the same.
TEST(URLSessionRedirects, MethodAndBodyFollowTheRedirectCode) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    // Sends back what arrived as method, body in brackets and Content-Length. "POST [form=1] 6"
    // means that all three survived the redirect; "GET [] " with its trailing space means that the
    // body and its length were both dropped.
    auto echo = [](const HttpFake::Request& r) {
        return HttpFake::Response::text(r.method + " [" + r.body + "] " + r.header("Content-Length"));
    };
    for (HttpFake* server : {&origin, &elsewhere})
        server->route("/end", echo);
    for (int code : {301, 302, 303, 307, 308}) {
        origin.route("/same/" + std::to_string(code), redirect("/end", code));
        origin.route("/away/" + std::to_string(code), redirect(elsewhere.url("/end"), code));
    }
    // 301 and 302 turn a POST into a GET, but a PUT stays a PUT on 301; 303 makes either a GET;
    // 307 and 308 keep method and body. The streamed PUT rows with 301 and 307 also ask for the
    // whole body at "/end", after a first request that was given the same stream. Nine rows, with
    // and without a token, to two places: 36 loads.
    struct Case {
        const char* method;
        int code;
        bool streamed; // the body comes from a stream rather than bytes
        std::string expected;
    } cases[] = {
        {"POST", 301, false, "GET [] "},         {"POST", 302, false, "GET [] "},
        {"POST", 303, false, "GET [] "},         {"POST", 307, false, "POST [form=1] 6"},
        {"POST", 308, false, "POST [form=1] 6"}, {"PUT", 301, true, "PUT [form=1] 6"},
        {"PUT", 303, true, "GET [] "},           {"PUT", 307, true, "PUT [form=1] 6"},
        {"GET", 303, false, "GET [] "},
    };
    for (const auto& c : cases) {
        for (bool withToken : {true, false}) {
            for (const char* where : {"same", "away"}) {
                std::string what = std::string(c.method) + " " + std::to_string(c.code) + " " + where +
                                   (withToken ? " with a token" : " without") +
                                   (c.streamed ? ", streamed" : "");
                URLRequest request(url(origin.url(std::string("/") + where + "/" + std::to_string(c.code))));
                request.httpMethod = c.method;
                // Compared as a string because c.method is a character pointer, and == on two
                // pointers would compare addresses.
                if (std::string(c.method) != "GET") {
                    if (c.streamed) {
                        request.httpBodyStream = InputStream::make(Data(std::string("form=1")));
                        // A stream does not tell its length, so the request states it: "form=1" is
                        // 6 bytes. The branch with plain bytes sets no length and still expects a
                        // 6 in the echo.
                        request.setValue("6", "Content-Length");
                    } else {
                        request.httpBody = Data(std::string("form=1"));
                    }
                }
                if (withToken) request.setValue("emby-secret", "X-Emby-Token");
                auto outcome = load(Kind::dataWithHandler, request);
                ASSERT_FALSE(outcome.error) << what << ": " << outcome.error->localizedDescription();
                EXPECT_EQ(outcome.body, c.expected) << what;
            }
        }
    }
}

TEST(URLSessionRedirects, TheLimitAndBadLocationsFailAlikeWithOrWithoutAToken) {
    HttpFake origin;
    // "/count?n=N" sends the load N more redirects before the answer.
    origin.route("/count", [&origin](const HttpFake::Request& r) {
        // Skips the two characters "n=", so "n=10" gives 10. A route under "/count" therefore
        // needs n as its first parameter.
        int left = std::stoi(r.query.substr(2));
        if (left == 0) return HttpFake::Response::text("arrived");
        return redirect(origin.url("/count?n=" + std::to_string(left - 1)), 302);
    });
    origin.route("/loop", redirect("/loop", 302));
    origin.route("/ftp", redirect("ftp://127.0.0.1/file", 302));
    origin.route("/bad", redirect("http://[::1/path", 302));
    origin.route("/empty", redirect("", 302));
    // Ten redirects are allowed. "n=10" is asked for as 10 down to 0, which is 11 requests, and
    // the last one answers. "n=11" also makes 11 requests, 11 down to 1, and fails on the eleventh
    // redirect instead of following it. The two bad locations stop after the first request.
    struct Case {
        const char* what;
        std::string path;
        long code; // 0: loads the answer
        size_t requests;
    } cases[] = {
        {"ten redirects", "/count?n=10", 0, 11},
        {"eleven redirects", "/count?n=11", NSURLErrorHTTPTooManyRedirects, 11},
        {"a loop", "/loop", NSURLErrorHTTPTooManyRedirects, 11},
        {"to another scheme", "/ftp", NSURLErrorUnsupportedURL, 1},
        {"to no address", "/bad", NSURLErrorBadURL, 1},
    };
    for (const auto& c : cases) {
        for (bool withToken : {true, false}) {
            // One kind that ends in a handler and one that ends in the delegate, so the error is
            // seen by both routes.
            for (Kind kind : {Kind::dataWithHandler, Kind::downloadToDelegate}) {
                std::string what =
                    std::string(c.what) + (withToken ? " with a token, " : " without, ") + name(kind);
                origin.clearLog();
                URLRequest request(url(origin.url(c.path)));
                if (withToken) request.setValue("emby-secret", "X-Emby-Token");
                auto outcome = load(kind, request);
                if (c.code == 0) {
                    ASSERT_FALSE(outcome.error) << what << ": " << outcome.error->localizedDescription();
                    EXPECT_EQ(outcome.body, "arrived") << what;
                } else {
                    ASSERT_TRUE(outcome.error) << what;
                    EXPECT_EQ(outcome.error->domain, NSURLErrorDomain) << what;
                    EXPECT_EQ(outcome.error->code, c.code)
                        << what << ": " << outcome.error->localizedDescription();
                }
                // Counts requests on any path, so a hop taken past the limit would show up here
                // even though the error code is right.
                EXPECT_EQ(origin.requests().size(), c.requests) << what;
            }
        }
    }
    // A redirect whose body does not end is left unread past a bound; its Location is followed.
    auto endless = redirect("/count?n=0", 302);
    // 64 KiB repeated 2^30 times is 64 TiB, and chunked framing announces no length. A session
    // that read the redirect's body to its end before following it would run into the 30 seconds
    // of wait().
    endless.body = std::string(64 * 1024, 'r');
    endless.repeat = 1 << 30;
    endless.framing = HttpFake::Framing::chunked;
    origin.route("/endless", endless);
    for (Kind kind : {Kind::dataWithHandler, Kind::downloadWithHandler}) {
        origin.clearLog();
        URLRequest request(url(origin.url("/endless")));
        // The token makes the session follow this hop itself; this part does not run the load
        // without one.
        request.setValue("emby-secret", "X-Emby-Token");
        auto outcome = load(kind, request);
        ASSERT_FALSE(outcome.error) << name(kind) << ": " << outcome.error->localizedDescription();
        EXPECT_EQ(outcome.body, "arrived") << name(kind);
        // What the server got out is what loopback's socket buffers took (tens of MiB here).
        EXPECT_LT(origin.bytesSent("/endless"), size_t(256) << 20) << name(kind);
    }

    // An empty Location is no redirect: the 302 is the answer.
    for (bool withToken : {true, false}) {
        URLRequest request(url(origin.url("/empty")));
        if (withToken) request.setValue("emby-secret", "X-Emby-Token");
        auto outcome = load(Kind::dataWithHandler, request);
        ASSERT_FALSE(outcome.error) << withToken;
        EXPECT_EQ(outcome.response->statusCode, 302) << withToken;
        // The one place where the redirect's own text is the right body, since nothing was
        // followed.
        EXPECT_EQ(outcome.body, "not the answer") << withToken;
    }
}

// A host the load was sent to asks for a login: the retry goes to it with the login the
// delegate gave, and still without the origin's token.
class Answering : public Ending {
public:
    void didReceiveChallenge(URLSession&, URLSessionTask&, const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override {
        // Keeps the host of the latest challenge. The test reads it after wait() has returned.
        host = challenge.protectionSpace.host;
        completion(URLSessionAuthChallengeDisposition::useCredential, URLCredential("anna", "s3cret"));
    }
    std::string host;
};

TEST(URLSessionRedirects, ALoginAskedForOffTheOriginIsRetriedWithoutTheToken) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    auto guarded = HttpFake::Response::text("over there");
    guarded.basicUser = "anna";
    guarded.basicPassword = "s3cret";
    elsewhere.route("/private", guarded);
    origin.route("/away", redirect(elsewhere.url("/private")));
    // The same login guards "/private" on both servers, so the two cases differ just in who asks
    // for it.
    origin.route("/private", guarded);
    origin.route("/same", redirect("/private"));

    struct Case {
        const char* what;
        std::string path;
        HttpFake* asking;
        bool keepsToken;
    } cases[] = {
        {"another host", "/away", &elsewhere, false},
        {"the origin", "/same", &origin, true},
    };
    for (const auto& c : cases) {
        origin.clearLog();
        elsewhere.clearLog();
        // A new Answering for each case, because done_ is never reset: a used one would let wait()
        // return at once with the old outcome.
        auto answering = std::make_shared<Answering>();
        auto session = URLSession::make({}, std::weak_ptr<URLSessionDelegate>(answering));
        URLRequest request(url(origin.url(c.path)));
        request.setValue("emby-secret", "X-Emby-Token");
        session->dataTask(request)->resume();
        auto outcome = answering->wait();
        session->finishTasksAndInvalidate();
        ASSERT_FALSE(outcome.error) << c.what;
        EXPECT_EQ(outcome.body, "over there") << c.what;
        EXPECT_EQ(answering->host, url(c.asking->baseURL()).host().value_or("")) << c.what;
        auto asked = c.asking->requests("/private");
        // The first request is turned down for want of a login and the second brings it. The loop
        // below checks the token on both, since a retry built anew from the original request could
        // bring it back.
        ASSERT_EQ(asked.size(), 2u) << c.what << ": the challenge and its retry";
        for (const auto& seen : asked)
            EXPECT_EQ(seen.header("X-Emby-Token"), c.keepsToken ? "emby-secret" : "") << c.what;
        EXPECT_NE(asked[1].header("Authorization"), "") << c.what << ": the retry carries the login";
        // Skipped when the origin itself asked, because its log then rightly holds the retry with
        // the login.
        if (c.asking != &origin) {
            for (const auto& seen : origin.requests())
                EXPECT_EQ(seen.header("Authorization"), "") << c.what << ": the login went to the origin";
        }
    }
}

} // namespace

TEST(URLSessionRedirects, ABodyObserverSeesOnlyTheFinalAnswersBody) {
    HttpFake origin;
    std::string answer(300 * 1024, 'x');
    // Marks each 997th byte with a letter that moves on by 9 each time: 'a' at 0, 'j' at 997, 's'
    // at 1994. Against a body of nothing but 'x', pieces lost, repeated or out of order would be
    // harder to tell.
    for (size_t i = 0; i < answer.size(); i += 997)
        answer[i] = static_cast<char>('a' + i % 26);
    origin.route("/v.bin", HttpFake::Response::text(answer));
    origin.route("/hop", redirect("/v.bin", 307));
    // With a credential header the session follows the hop itself; without, libcurl does.
    for (bool credentialed : {false, true}) {
        SCOPED_TRACE(credentialed ? "followed by the session" : "followed by libcurl");
        auto ending = std::make_shared<Ending>();
        auto session = URLSession::make({}, std::weak_ptr<URLSessionDelegate>(ending));
        URLRequest request(url(origin.url("/hop")));
        if (credentialed) request.setValue("plex-secret", "X-Plex-Token");
        auto task = session->dataTask(request, ending->data());
        // Shared with the observer by value, so the text and the count stay valid for as long as
        // the task keeps the observer, even past this turn of the loop.
        auto seen = std::make_shared<std::string>();
        auto pieces = std::make_shared<int>(0);
        // Set before resume(), so that no piece can arrive unobserved.
        task->setBodyObserver([seen, pieces](std::string_view piece) {
            seen->append(piece);
            ++*pieces;
        });
        task->resume();
        auto outcome = ending->wait();
        session->finishTasksAndInvalidate();
        ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
        EXPECT_EQ(outcome.body, answer);
        // Read after the completion, which the session orders after the last piece.
        EXPECT_TRUE(*seen == answer) << "observed " << seen->size() << " bytes";
        // The body is 300 KiB; a single piece would mean that the observer was handed the
        // collected body at the end.
        EXPECT_GT(*pieces, 1) << "a large body comes in pieces as it arrives";
    }
}
