// The two service clients and the finder against loopback fakes of OpenSubtitles and assrt:
// the requests they send, every outcome of the answers, downloads saved, unpacked or refused,
// and the finder's merged, ranked lists and per-download reports. No line they print may
// hold the API key or the token.
#include "ArchiveFixtures.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleFinder.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/DriveFake.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SelfSignedServer.h"
#include "tests/support/SubtitleServiceFakes.h"
#include "tests/support/TricklingServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::string apiKey = "K3yK3yK3yK3yK3yK3yK3yK3yK3yK3y12";
const std::string token = "T0kT0kT0kT0kT0kT0kT0kT0kT0kT0k34";

// Keeps the latest report of each kind from either service client, ignoring the request number.
// Reports are stored and waited for under the mutex, so it does not matter which thread delivers
// them. Nothing is cleared between requests: a test that reuses a recorder has to reset the field
// it waits on.
template <class Hit> struct Recorder : SubtitleFetcherDelegateOf<Hit> {
    std::mutex mutex;
    // Empty until a report comes. A present but empty list means the search finished without hits,
    // which is a different outcome from no report.
    std::optional<std::vector<Hit>> hits;
    std::optional<SubtitleLoadError> searchError, downloadError;
    std::optional<std::vector<URL>> files;
    void searchDidFinish(uint64_t, std::vector<Hit> results) override {
        std::lock_guard lock(mutex);
        hits = std::move(results);
    }
    void searchDidFail(uint64_t, SubtitleLoadError error) override {
        std::lock_guard lock(mutex);
        searchError = error;
    }
    void downloadDidFinish(uint64_t, std::vector<URL> urls) override {
        std::lock_guard lock(mutex);
        files = std::move(urls);
    }
    void downloadDidFail(uint64_t, SubtitleLoadError error) override {
        std::lock_guard lock(mutex);
        downloadError = error;
    }
    // Runs the main loop until the search has reported either way, with 30 as the limit. Callers
    // assert the result, and then look at which of the two fields was filled.
    bool searched() {
        return MainLoop::runUntil([&] {
            std::lock_guard lock(mutex);
            return hits || searchError;
        }, 30);
    }
    // The download's counterpart of searched(). It returns at once if an earlier download's files
    // or error are still stored.
    bool downloaded() {
        return MainLoop::runUntil([&] {
            std::lock_guard lock(mutex);
            return files || downloadError;
        }, 30);
    }
};

// Only the last path component is kept, so a file unpacked into "Pack/e1.srt" shows as "e1.srt".
// The result is sorted, so expected lists must be written in sorted order, and the order of
// delivery is not tested.
std::vector<std::string> names(const std::vector<URL>& urls) {
    std::vector<std::string> out;
    for (auto& url : urls) out.push_back(url.lastPathComponent());
    std::sort(out.begin(), out.end());
    return out;
}

// One download's report against the case: its error, or the names of the files delivered.
template <class Hit>
void expectDownload(Recorder<Hit>& recorder, std::optional<SubtitleLoadError> error,
                    const std::vector<std::string>& delivered, const std::string& label) {
    // A failed ASSERT leaves this helper only; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(recorder.downloaded()) << label;
    // Taken after the wait, not before: downloaded() locks the same mutex, which is not recursive,
    // and the delegate needs it to store the report.
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.downloadError, error) << label;
    // For an expected error the delivered names are not compared, so such cases pass an empty
    // list.
    if (error) return;
    ASSERT_TRUE(recorder.files) << label;
    EXPECT_EQ(names(*recorder.files), delivered) << label;
}

// Every logged request must be on a route the test set.
void expectOnlyRoutes(const HttpFake& fake, const std::set<std::string>& routes) {
    // Catches requests too many, not requests missing: a route in the set that was never asked for
    // passes. Tests that need a request to have happened look it up themselves.
    for (auto& request : fake.requests())
        EXPECT_TRUE(routes.count(request.path)) << "unexpected request " << request.method << " " << request.path;
}

// An answer of `mebibytes` MiB without a length, made as it goes out: what a hostile service
// sends past the clients' bounds.
HttpFake::Response oversized(size_t mebibytes) {
    // One block of 1 MiB is held in memory and sent `mebibytes` times, so a very large answer
    // costs the test little.
    auto answer = HttpFake::Response::bytes(std::string(1 << 20, ' '));
    // With chunked framing there is no Content-Length to refuse up front; the client has to count
    // the bytes as they arrive.
    answer.framing = HttpFake::Framing::chunked;
    answer.repeat = mebibytes;
    return answer;
}

// One search hit in the service's JSON form. A name or rating not given is left out altogether
// instead of being sent as null. The id goes out as a string, since a numeric one makes the strict
// decoder refuse the whole answer.
json opHit(int fileId, std::optional<std::string> name, std::optional<double> ratings = std::nullopt) {
    json file = {{"file_id", fileId}};
    if (name) file["file_name"] = *name;
    // json::array is spelled out because a bare braced list can turn into an object when its
    // elements look like key and value pairs.
    json attributes = {{"files", json::array({file})}, {"language", "en"}};
    if (ratings) attributes["ratings"] = *ratings;
    return {{"id", std::to_string(fileId)}, {"type", "subtitle"}, {"attributes", attributes}};
}

// One fake service with a client pointed at it. The order of the members matters: the fake must be
// running before its address is handed to the client, and as members are destroyed in reverse, the
// fixture lets go of the client before the fake stops.
struct OpenSubtitlesFixture {
    HttpFake fake;
    std::shared_ptr<Recorder<OPSubtitleItem>> recorder = std::make_shared<Recorder<OPSubtitleItem>>();
    std::shared_ptr<OPSubtitleFetcher> fetcher =
        OPSubtitleFetcher::make(recorder, *URL::string(fake.baseURL()), apiKey);
};

// The text holds the characters that carry meaning in a query string. If "&" went out unescaped,
// the server would see " Jerry " as an item of its own, so the test reads the query back and
// expects the very same text. The table after it covers how answers map to errors.
TEST(OpenSubtitlesFetcher, SearchSendsTheTextAsOneValueWithTheKeyAndDecodesStrictly) {
    OpenSubtitlesFixture f;
    f.fake.route("/api/v1/subtitles", jsonResponse({{"total_pages", 1}, {"data", json::array({opHit(7, "a.srt", 7.0)})}}));
    f.fetcher->search(1, "Tom & Jerry = 1+1? a/b", "zh-cn,ze");
    ASSERT_TRUE(f.recorder->searched());
    ASSERT_TRUE(f.recorder->hits);
    ASSERT_EQ(f.recorder->hits->size(), 1u);
    EXPECT_EQ(f.recorder->hits->front().attributes->files->front().file_id, 7);
    auto request = f.fake.requests("/api/v1/subtitles").at(0);
    // Compared inside EXPECT_TRUE and not EXPECT_EQ, because a failing EXPECT_EQ would print both
    // values and so put the key into the test's log.
    EXPECT_TRUE(request.header("Api-Key") == apiKey) << "the key header";
    EXPECT_EQ(request.header("accept"), "application/json");
    auto items = queryItems(request);
    EXPECT_EQ(items["query"], "Tom & Jerry = 1+1? a/b");
    EXPECT_EQ(items["languages"], "zh-cn,ze");
    // Exactly query and languages: a text split at its "&" would have added a third item.
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(f.fetcher->languageId(), "zh-cn,ze");

    // `error` left empty means the search must succeed, and `hits` counts only then.
    struct Case {
        const char* name;
        HttpFake::Response answer;
        std::optional<SubtitleLoadError> error;
        size_t hits = 0;
    };
    // An answer with status 200 and a body of the wrong shape is DecodeFail. A bad status is
    // NetworkError even when its body is valid JSON, as in the 401 case, and so is a 200 with an
    // empty body, which never reaches the decoder's verdict.
    std::vector<Case> cases{
        {"no pages, no data", jsonResponse({{"total_pages", 0}, {"data", json::array()}}), std::nullopt, 0},
        {"hit with only id and type", jsonResponse({{"total_pages", 1}, {"data", json::array({{{"id", "1"}, {"type", "s"}}})}}), std::nullopt, 1},
        {"without total_pages", jsonResponse({{"data", json::array()}}), SubtitleLoadError::DecodeFail},
        {"numeric id", jsonResponse({{"total_pages", 1}, {"data", json::array({{{"id", 3}}})}}), SubtitleLoadError::DecodeFail},
        {"not JSON", HttpFake::Response::text("<html>oops</html>"), SubtitleLoadError::DecodeFail},
        {"401", jsonResponse({{"message", "bad key"}}, 401), SubtitleLoadError::NetworkError},
        {"500", HttpFake::Response::withStatus(500, "x"), SubtitleLoadError::NetworkError},
        {"empty body", HttpFake::Response::withStatus(200, ""), SubtitleLoadError::NetworkError},
    };
    for (auto& c : cases) {
        // A new fixture for each case, so the recorder starts empty and the request log holds this
        // case's requests alone.
        OpenSubtitlesFixture g;
        g.fake.route("/api/v1/subtitles", c.answer);
        g.fetcher->search(1, "x", "en");
        ASSERT_TRUE(g.recorder->searched()) << c.name;
        // Both sides are optionals, so this also checks that a case meant to succeed reported no
        // error.
        EXPECT_EQ(g.recorder->searchError, c.error) << c.name;
        if (!c.error) {
            ASSERT_TRUE(g.recorder->hits) << c.name;
            EXPECT_EQ(g.recorder->hits->size(), c.hits) << c.name;
        }
        expectOnlyRoutes(g.fake, {"/api/v1/subtitles"});
    }

    // A server that is not listening at all.
    auto recorder = std::make_shared<Recorder<OPSubtitleItem>>();
    // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
    // fails and there is no HTTP status to judge by.
    auto dead = OPSubtitleFetcher::make(recorder, *URL::string("http://127.0.0.1:1"), apiKey);
    dead->search(1, "x", "en");
    ASSERT_TRUE(recorder->searched());
    EXPECT_EQ(recorder->searchError, SubtitleLoadError::NetworkError);
}

// A download takes two steps: a POST with the file's id brings a link, and a GET on that link
// brings the file. The table varies the second answer and checks three things for each case: the
// error, the names reported to the delegate and what is left in the folder.
TEST(OpenSubtitlesFetcher, DownloadsAreSavedUnderASafeNameOrRefused) {
    auto zipFolder = freshFolder("zips");
    writeArchive(zipFolder + "/one.zip", "zip", {{"inner.srt", "inner"}});
    writeArchive(zipFolder + "/two.zip", "zip", {{"e1.srt", "1"}, {"e2.srt", "2"}});
    auto disposition = [](std::string body, std::string header) {
        auto r = HttpFake::Response::bytes(std::move(body));
        if (!header.empty()) r.headers.push_back({"Content-Disposition", header});
        return r;
    };
    // `delivered` and `folderAfter` differ where a pack gets a folder of its own: the zip with two
    // files reports e1.srt and e2.srt, while the download folder's top level shows just "Pack".
    struct Case {
        const char* name;
        HttpFake::Response file;
        std::optional<SubtitleLoadError> error;
        std::vector<std::string> delivered;  // names
        std::vector<std::string> folderAfter;
    };
    // A name from the header is cut to its last component, so "../../etc/evil.srt" is saved as
    // evil.srt. When nothing usable remains, as with "..", the last part of the link, file.srt, is
    // taken. A file that fails to unpack stays in the folder, as x.rar does, whereas an error
    // status or an oversized body leaves nothing behind. The size constant is in bytes, so the
    // shift by 20 turns it into MiB, and 8 more goes past it.
    std::vector<Case> cases{
        {"plain srt", disposition("1", "attachment; filename=\"Movie.srt\""), std::nullopt, {"Movie.srt"}, {"Movie.srt"}},
        {".srt.txt becomes .srt", disposition("1", "attachment; filename=\"Movie.srt.txt\""), std::nullopt, {"Movie.srt"}, {"Movie.srt"}},
        {"upper-case SRT", disposition("1", "attachment; filename=\"LOUD.SRT\""), std::nullopt, {"LOUD.SRT"}, {"LOUD.SRT"}},
        {"a folder part is dropped", disposition("1", "attachment; filename=\"../../etc/evil.srt\""), std::nullopt, {"evil.srt"}, {"evil.srt"}},
        {"'..' falls back to the link's name", disposition("1", "attachment; filename=\"..\""), std::nullopt, {"file.srt"}, {"file.srt"}},
        // Only the extended form, percent-encoded UTF-8: decoded, then the same last-component rule.
        {"filename* alone", disposition("1", "attachment; filename*=UTF-8''%E4%B8%AD%E6%96%87%20S01.srt"), std::nullopt, {"中文 S01.srt"}, {"中文 S01.srt"}},
        {"filename* with a folder part", disposition("1", "attachment; filename*=UTF-8''..%2F..%2Fetc%2Fevil.srt"), std::nullopt, {"evil.srt"}, {"evil.srt"}},
        {"filename* of '..'", disposition("1", "attachment; filename*=UTF-8''%2E%2E"), std::nullopt, {"file.srt"}, {"file.srt"}},
        {"filename* with Windows separators", disposition("1", "attachment; filename*=UTF-8''..%5C..%5Cwin.srt"), std::nullopt, {"win.srt"}, {"win.srt"}},
        {"one-file zip", disposition(readText(zipFolder + "/one.zip"), "attachment; filename=\"p.zip\""), std::nullopt, {"inner.srt"}, {"inner.srt"}},
        {"several-file zip", disposition(readText(zipFolder + "/two.zip"), "attachment; filename=\"Pack.zip\""), std::nullopt, {"e1.srt", "e2.srt"}, {"Pack"}},
        {"404 page saves nothing", HttpFake::Response::withStatus(404, "<html>not found</html>"), SubtitleLoadError::ApiError, {}, {}},
        {"text posing as an archive", disposition("hello", "attachment; filename=\"x.rar\""), SubtitleLoadError::UnarchiveFail, {}, {"x.rar"}},
        {"a file past the download bound", oversized((kSubtitleDownloadBytes >> 20) + 8), SubtitleLoadError::ApiError, {}, {}},
    };
    for (auto& c : cases) {
        OpenSubtitlesFixture f;
        f.fake.route("/api/v1/download", [&](const HttpFake::Request& r) {
            EXPECT_EQ(r.method, "POST");
            EXPECT_TRUE(r.header("Api-Key") == apiKey) << "the key header";
            EXPECT_EQ(r.header("Content-Type"), "application/json");
            // Compares parsed JSON, so the id must be the number 42 and the body may hold no other
            // field, but spacing is free.
            EXPECT_EQ(json::parse(r.body), json({{"file_id", 42}})) << c.name;
            // The link leads back to the same fake, so the second step lands in the same request
            // log.
            return jsonResponse({{"link", f.fake.url("/dl/file.srt")}, {"remaining", 5}});
        });
        f.fake.route("/dl/file.srt", c.file);
        // The case's position in the table makes the folder name, giving each case an empty folder
        // of its own.
        auto folder = freshFolder(std::string("op-") + std::to_string(&c - cases.data()));
        // The hit goes through the real decoder, so the download starts from an item shaped like
        // one a search returns.
        OPSubtitleItem hit = OPSearchSubResponse::decode(json({{"total_pages", 1}, {"data", json::array({opHit(42, "x.srt")})}}).dump()).data.at(0);
        f.fetcher->downloadSubtitleItem(1, hit, folder);
        expectDownload(*f.recorder, c.error, c.delivered, c.name);
        EXPECT_EQ(listing(folder), c.folderAfter) << c.name;
        // The link may lead to a different host than the service, so the key must not travel with
        // it. at(0) throws if the file was never requested, which makes this line proof of the
        // second step too.
        EXPECT_TRUE(f.fake.requests("/dl/file.srt").at(0).header("Api-Key").empty()) << "the file goes without the key";
        expectOnlyRoutes(f.fake, {"/api/v1/download", "/dl/file.srt"});
    }
}

// The same hit downloaded twice into one folder: a plain file keeps the first body, an archive
// is unpacked again under numbered names (the first unpack deleted it).
TEST(OpenSubtitlesFetcher, TheSameHitTwiceKeepsTheFirstFileAndUnpacksAnArchiveAgain) {
    // The folder's name starts with the running test's name, so another test's "zips" is a
    // different folder.
    auto zipFolder = freshFolder("zips");
    writeArchive(zipFolder + "/one.zip", "zip", {{"inner.srt", "inner"}});
    writeArchive(zipFolder + "/two.zip", "zip", {{"e1.srt", "1"}, {"e2.srt", "2"}});
    struct Case {
        const char* name;
        // A function of the request count, so the two rounds can be given different bodies and the
        // test can tell which one was kept.
        std::function<HttpFake::Response(int)> file;  // by the count of the request
        std::vector<std::vector<std::string>> delivered;
        std::vector<std::string> folderAfter;
        std::optional<std::pair<std::string, std::string>> text;  // a file and its body afterwards
    };
    auto named = [](std::string body, const char* name) {
        auto r = HttpFake::Response::bytes(std::move(body));
        r.headers.push_back({"Content-Disposition", std::string("attachment; filename=\"") + name + "\""});
        return r;
    };
    // The one-file zip gives inner.srt, then inner(1).srt beside it. For the pack it is the folder
    // that gets the number, Pack then Pack(1), and the names inside stay the same. In the sorted
    // listing inner(1).srt comes before inner.srt, because "(" sorts before ".".
    std::vector<Case> cases{
        {"plain file", [&](int n) { return named(n == 1 ? "first" : "second", "Same.srt"); },
         {{"Same.srt"}, {"Same.srt"}}, {"Same.srt"}, std::pair<std::string, std::string>{"Same.srt", "first"}},
        {"one-file zip", [&](int) { return named(readText(zipFolder + "/one.zip"), "p.zip"); },
         {{"inner.srt"}, {"inner(1).srt"}}, {"inner(1).srt", "inner.srt"}, std::pair<std::string, std::string>{"inner(1).srt", "inner"}},
        {"several-file zip", [&](int) { return named(readText(zipFolder + "/two.zip"), "Pack.zip"); },
         {{"e1.srt", "e2.srt"}, {"e1.srt", "e2.srt"}}, {"Pack", "Pack(1)"}, std::nullopt},
    };
    for (auto& c : cases) {
        OpenSubtitlesFixture f;
        int served = 0;
        f.fake.route("/api/v1/download", jsonResponse({{"link", f.fake.url("/dl/file")}}));
        f.fake.route("/dl/file", [&](const HttpFake::Request&) { return c.file(++served); });
        auto folder = freshFolder(std::string("twice-") + std::to_string(&c - cases.data()));
        OPSubtitleItem hit = OPSearchSubResponse::decode(json({{"total_pages", 1}, {"data", json::array({opHit(42, "x.srt")})}}).dump()).data.at(0);
        for (int round = 0; round < 2; ++round) {
            {
                std::lock_guard lock(f.recorder->mutex);
                // Without this the wait in the second round would end at once on the first round's
                // files.
                f.recorder->files.reset();
            }
            f.fetcher->downloadSubtitleItem(1, hit, folder);
            expectDownload(*f.recorder, std::nullopt, c.delivered[round], c.name + std::string(" ") + std::to_string(round));
        }
        // The second round does fetch the body again; for the plain file that body, "second", is
        // then discarded in favour of the file already there.
        EXPECT_EQ(served, 2) << c.name;
        EXPECT_EQ(listing(folder), c.folderAfter) << c.name << ": no archive and no second body is left";
        if (c.text) EXPECT_EQ(readText(folder + "/" + c.text->first), c.text->second) << c.name;
    }
    // The archives are served from copies read into memory, so the deletion after unpacking must
    // touch the download folder and not these originals.
    EXPECT_EQ(listing(zipFolder), (std::vector<std::string>{"one.zip", "two.zip"}));
}

// Failures of the first step, before any file is fetched. An answer that brings no link is
// ApiError, whether through its status, its form or a missing field; a link that is present but
// unusable is DownloadURLInvalid.
TEST(OpenSubtitlesFetcher, LinkAnswersAndMissingIdsFailTheDownload) {
    struct Case {
        const char* name;
        HttpFake::Response answer;
        SubtitleLoadError error;
    };
    std::vector<Case> cases{
        {"401", jsonResponse({{"message", "no"}}, 401), SubtitleLoadError::ApiError},
        {"not JSON", HttpFake::Response::text("nope"), SubtitleLoadError::ApiError},
        {"2xx without link", jsonResponse({{"remaining", 0}, {"message", "quota"}}), SubtitleLoadError::ApiError},
        {"link is not a URL", jsonResponse({{"link", "not a url"}}), SubtitleLoadError::DownloadURLInvalid},
    };
    // One folder serves all the cases, since none of them gets as far as saving a file.
    auto folder = freshFolder("links");
    OPSubtitleItem hit = OPSearchSubResponse::decode(json({{"total_pages", 1}, {"data", json::array({opHit(5, "x.srt")})}}).dump()).data.at(0);
    for (auto& c : cases) {
        OpenSubtitlesFixture f;
        f.fake.route("/api/v1/download", c.answer);
        f.fetcher->downloadSubtitleItem(1, hit, folder);
        ASSERT_TRUE(f.recorder->downloaded()) << c.name;
        EXPECT_EQ(f.recorder->downloadError, c.error) << c.name;
        // The set has no file route, so a request for a file after a failed link answer would be
        // caught here.
        expectOnlyRoutes(f.fake, {"/api/v1/download"});
    }
    // No file_id in the first file: no request at all, even with one in a later file.
    OpenSubtitlesFixture f;
    // Built by hand because opHit() puts an id into each file it makes.
    OPSubtitleItem noId;
    noId.attributes.emplace();
    // Only the first file counts. The second has the id 9, and falling back to it would fetch a
    // different subtitle from the one the hit stands for.
    noId.attributes->files = std::vector<OPSubtitleItemFileInfo>{{std::nullopt, "a.srt"}, {9, "b.srt"}};
    f.fetcher->downloadSubtitleItem(1, noId, folder);
    ASSERT_TRUE(f.recorder->downloaded());
    EXPECT_EQ(f.recorder->downloadError, SubtitleLoadError::DownloadURLInvalid);
    // requests() without a path gives the whole log, so this rules out a request on any route.
    EXPECT_TRUE(f.fake.requests().empty());
}

// The same arrangement as OpenSubtitlesFixture, with the same need for the fake to come first.
// This client is given the token, which travels as a query item and not as a header.
struct AssrtFixture {
    HttpFake fake;
    std::shared_ptr<Recorder<ASSearchResult>> recorder = std::make_shared<Recorder<ASSearchResult>>();
    std::shared_ptr<ASSubtitleFetcher> fetcher = ASSubtitleFetcher::make(recorder, *URL::string(fake.baseURL()), token);
};

// Wraps hits in the service's envelope. A status other than 0 means the service refused, even
// under HTTP 200 and with hits present. The keyword is included because a search answer whose
// "sub" lacks it fails to decode.
json assrtSearch(json subs, int status = 0) {
    return {{"status", status}, {"sub", {{"result", "succeed"}, {"subs", subs}, {"action", "search"}, {"keyword", "k"}}}};
}

// The first part checks the query and the choice of the display name, the table the outcomes. They
// are not the same as the other client's: a timeout or an oversized answer is reported as NoResult
// here, and an HTML page under status 200 as DecodeFail.
TEST(AssrtFetcher, SearchSendsTokenAndKeywordAndReportsEveryOutcome) {
    AssrtFixture f;
    f.fake.route("/v1/sub/search", jsonResponse(assrtSearch(json::array({{{"id", 1}, {"native_name", "  "}, {"videoname", "Heat"},
                                                                         {"lang", {{"langlist", {{"langchs", true}}}, {"desc", "简体"}}}},
                                                                        {{"id", 2}}}))));
    f.fetcher->search(1, "热 & 1");
    ASSERT_TRUE(f.recorder->searched());
    ASSERT_TRUE(f.recorder->hits);
    ASSERT_EQ(f.recorder->hits->size(), 2u);
    // A name of blanks counts as missing, so the video's name is shown. The second hit has neither
    // and gets the fixed text.
    EXPECT_EQ(f.recorder->hits->at(0).displayName(), "Heat");
    EXPECT_EQ(f.recorder->hits->at(1).displayName(), "unkown");
    auto items = queryItems(f.fake.requests("/v1/sub/search").at(0));
    // The whole map is compared, so an extra item fails as well. EXPECT_TRUE keeps the token out
    // of a failure's output.
    EXPECT_TRUE(items == (std::map<std::string, std::string>{{"token", token}, {"q", "热 & 1"}, {"pos", "0"}, {"is_file", "1"}}))
        << "the search's query items";

    auto slow = jsonResponse(assrtSearch(json::array()));
    // Six times the half second that the one case using this answer allows.
    slow.stall = std::chrono::milliseconds(3000);
    struct Case {
        const char* name;
        HttpFake::Response answer;
        std::optional<SubtitleLoadError> error;
        // Set for the slow case alone; the others run with the client's own timeout, so a busy
        // machine does not turn them into timeouts.
        bool shortTimeout = false;
    };
    // Status 0 without "sub" is a finished search with an empty list, not an error. Status 1 is an
    // error although its answer holds a hit.
    std::vector<Case> cases{
        {"status 0 without sub", jsonResponse({{"status", 0}}), std::nullopt},
        {"status 1", jsonResponse(assrtSearch(json::array({{{"id", 1}}}), 1)), SubtitleLoadError::ApiError},
        {"hit without id", jsonResponse(assrtSearch(json::array({{{"native_name", "x"}}}))), SubtitleLoadError::DecodeFail},
        {"sub without keyword", jsonResponse({{"status", 0}, {"sub", {{"result", "r"}, {"subs", json::array()}, {"action", "a"}}}}), SubtitleLoadError::DecodeFail},
        {"HTML error body", HttpFake::Response::text("<html>busy</html>", "text/html"), SubtitleLoadError::DecodeFail},
        {"500", HttpFake::Response::withStatus(500, "x"), SubtitleLoadError::NetworkError},
        {"slower than its timeout", slow, SubtitleLoadError::NoResult, true},
        {"an answer past its bound", oversized((kSubtitleAnswerBytes >> 20) + 8), SubtitleLoadError::NoResult},
    };
    for (auto& c : cases) {
        AssrtFixture g;
        if (c.shortTimeout) g.fetcher->searchTimeout = 0.5;
        g.fake.route("/v1/sub/search", c.answer);
        g.fetcher->search(1, "k");
        ASSERT_TRUE(g.recorder->searched()) << c.name;
        EXPECT_EQ(g.recorder->searchError, c.error) << c.name;
        if (!c.error) {
            // The case that succeeds has no hits, so the list must be present and empty.
            EXPECT_EQ(g.recorder->hits->size(), 0u) << c.name;
        }
        expectOnlyRoutes(g.fake, {"/v1/sub/search"});
    }
}

// A download asks for the detail of a hit by its id, then fetches the first file listed there. The
// table varies both answers. With this client a file that answers 404 or runs past the bound is
// DownloadURLInvalid, where the other one reports ApiError.
TEST(AssrtFetcher, DetailDownloadsTheFirstFileUnderItsLastNameComponent) {
    auto zips = freshFolder("aszips");
    writeArchive(zips + "/two.zip", "zip", {{"e1.ass", "1"}, {"e2.ass", "2"}});
    // An archive that unpacks well but holds nothing that counts as a subtitle.
    writeArchive(zips + "/doc.zip", "zip", {{"readme.doc", "d"}});
    auto detail = [](json files) {
        return jsonResponse({{"status", 0}, {"sub", {{"result", "succeed"}, {"subs", files}, {"action", "detail"}}}});
    };
    struct Case {
        const char* name;
        json files;  // "URL" is replaced by the fake's file route
        HttpFake::Response file;
        std::optional<SubtitleLoadError> error;
        std::vector<std::string> delivered;
        std::vector<std::string> folderAfter;
    };
    auto fileEntry = [](std::string filename) { return json{{"id", 1}, {"filename", filename}, {"url", "URL"}}; };
    // "Season 1/sub/Ep.SRT" is saved as Ep.SRT and makes no folders. A .txt file is not taken as a
    // subtitle but tried as an archive, which fails and leaves it on disk. The zip with readme.doc
    // is unpacked, so the file stays, but there is nothing to deliver and the result is NoResult.
    std::vector<Case> cases{
        {"three files, the first only", json::array({fileEntry("first.srt"), fileEntry("second.srt"), fileEntry("third.srt")}),
         HttpFake::Response::text("1"), std::nullopt, {"first.srt"}, {"first.srt"}},
        {"a folder in filename", json::array({fileEntry("Season 1/sub/Ep.SRT")}), HttpFake::Response::text("1"), std::nullopt, {"Ep.SRT"}, {"Ep.SRT"}},
        {"several-file zip", json::array({fileEntry("Pack.zip")}), HttpFake::Response::bytes(readText(zips + "/two.zip")), std::nullopt,
         {"e1.ass", "e2.ass"}, {"Pack"}},
        {"zip of a non-subtitle", json::array({fileEntry("doc.zip")}), HttpFake::Response::bytes(readText(zips + "/doc.zip")),
         SubtitleLoadError::NoResult, {}, {"readme.doc"}},
        {"404 page saves nothing", json::array({fileEntry("a.srt")}), HttpFake::Response::withStatus(404, "gone"),
         SubtitleLoadError::DownloadURLInvalid, {}, {}},
        {"txt fails as an archive", json::array({fileEntry("a.txt")}), HttpFake::Response::text("plain"), SubtitleLoadError::UnarchiveFail, {}, {"a.txt"}},
        {"no url", json::array({{{"id", 1}, {"filename", "a.srt"}}}), HttpFake::Response::text("1"), SubtitleLoadError::DownloadURLInvalid, {}, {}},
        {"no files", json::array(), HttpFake::Response::text("1"), SubtitleLoadError::NoResult, {}, {}},
        {"a file past the download bound", json::array({fileEntry("big.srt")}), oversized((kSubtitleDownloadBytes >> 20) + 8),
         SubtitleLoadError::DownloadURLInvalid, {}, {}},
    };
    for (auto& c : cases) {
        AssrtFixture f;
        json files = c.files;
        // The fake's address is known only once the fixture exists, so the placeholder is replaced
        // here, in a copy of the case's list. An entry without "url" stays without one, which is
        // what its case tests.
        for (auto& file : files)
            if (file.contains("url")) file["url"] = f.fake.url("/file");
        f.fake.route("/v1/sub/detail", detail(files));
        f.fake.route("/file", c.file);
        auto folder = freshFolder(std::string("as-") + std::to_string(&c - cases.data()));
        ASSearchResult hit;
        // Shows up again below as the "id" item of the detail request.
        hit.id = 77;
        f.fetcher->download(1, hit, folder);
        expectDownload(*f.recorder, c.error, c.delivered, c.name);
        EXPECT_EQ(listing(folder), c.folderAfter) << c.name;
        EXPECT_TRUE(queryItems(f.fake.requests("/v1/sub/detail").at(0)) ==
                    (std::map<std::string, std::string>{{"token", token}, {"id", "77"}}))
            << "the detail's query items";
        // At most one and not exactly one: the cases without a url or without files must make no
        // request, and the one listing three files must still make a single one.
        EXPECT_LE(f.fake.requestCount("/file"), 1u);
        expectOnlyRoutes(f.fake, {"/v1/sub/detail", "/file"});
    }
}

// A service that sends its answers a byte at a time, each byte well within the idle timer: the
// search, the detail and the subtitle file itself each end at their answer deadline (a few times
// their timeout, shortened here) and fail, with nothing saved.
TEST(AssrtFetcher, AnswersThatTrickleEndAtTheirDeadline) {
    using namespace std::chrono_literals;
    // The header promises 100000 bytes and one comes every 50 ms, so the full answer would take
    // about 5000 seconds. Blanks after "{" are legal JSON, so nothing in the body gives the client
    // a reason to stop sooner.
    TricklingServer service("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{",
                            " ", 50ms);
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port()) + "/";
    struct Case {
        const char* name;
        // Each case enters at a different stage. The file case calls downloadSubtitleFile()
        // directly, because a detail request to this service would itself never get a full answer.
        std::function<void(ASSubtitleFetcher&, const std::string& folder)> start;
        // Tells which of the recorder's two waits applies to the case.
        bool search;
        SubtitleLoadError error;
    };
    const Case cases[] = {
        {"the search", [](ASSubtitleFetcher& f, const std::string&) { f.search(1, "k"); }, true,
         SubtitleLoadError::NoResult},
        {"the detail", [](ASSubtitleFetcher& f, const std::string& folder) { f.download(1, ASSearchResult{}, folder); },
         false, SubtitleLoadError::NoResult},
        {"the file",
         [&](ASSubtitleFetcher& f, const std::string& folder) {
             ASSubtitleDetail detail;
             detail.filename = "a.srt";
             detail.url = base + "a.srt";
             f.downloadSubtitleFile(1, detail, folder);
         },
         false, SubtitleLoadError::DownloadURLInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<Recorder<ASSearchResult>>();
        auto fetcher = ASSubtitleFetcher::make(recorder, *URL::string(base), token);
        // At one byte every 50 ms this is the time of about ten bytes, while the gap between two
        // bytes is a tenth of it, so an idle timer of this length keeps being renewed.
        fetcher->searchTimeout = fetcher->detailTimeout = fetcher->fileTimeout = 0.5;
        auto folder = freshFolder(std::string("trickle-") + std::to_string(&c - cases));
        // The server counts over all the cases, so each one measures from where the count stood at
        // its start.
        const auto before = service.piecesSent();
        c.start(*fetcher, folder);
        if (c.search) {
            ASSERT_TRUE(recorder->searched());
            EXPECT_EQ(recorder->searchError, c.error);
        } else {
            expectDownload(*recorder, c.error, {}, c.name);
        }
        EXPECT_TRUE(listing(folder).empty());
        // More than 10 pieces at 50 ms each is more than the half second set above, so the request
        // was not cut off by the plain timeout; it ran on until its deadline.
        EXPECT_GT(service.piecesSent(), before + 10) << "the answer kept coming all the while";
    }
}

// The second download finds same.srt already there. It must still report success and deliver a
// file, while the content on disk stays that of the first.
TEST(AssrtFetcher, TheSamePlainFileTwiceDeliversTheFirstDownload) {
    AssrtFixture f;
    int served = 0;
    f.fake.route("/v1/sub/detail", jsonResponse({{"status", 0}, {"sub", {{"result", "s"}, {"subs", json::array({{{"id", 1}, {"filename", "same.srt"}, {"url", f.fake.url("/file")}}})}, {"action", "d"}}}}));
    // The body tells which request it answered, so the check on the file's content shows which
    // download was kept.
    f.fake.route("/file", [&](const HttpFake::Request&) { return HttpFake::Response::text(++served == 1 ? "first" : "second"); });
    auto folder = freshFolder("twice");
    for (int i = 0; i < 2; ++i) {
        // Cleared so that the wait below is for this round's report and not the previous one.
        f.recorder->files.reset();
        f.fetcher->download(1, ASSearchResult{}, folder);
        ASSERT_TRUE(f.recorder->downloaded());
        ASSERT_TRUE(f.recorder->files);
    }
    EXPECT_EQ(readText(folder + "/same.srt"), "first");
    EXPECT_EQ(listing(folder), std::vector<std::string>{"same.srt"});
}

// Each fake sends the secret back inside an answer that makes the client fail, since a client that
// prints a bad answer for diagnosis would print the secret with it. The three failures differ: a
// body that does not decode, an error status, and valid JSON without a link.
TEST(AssrtFetcher, PrintedLinesNeverHoldTheKeyOrTheToken) {
    ::testing::internal::CaptureStdout();
    {
        // The inner block releases the fixtures before the captured output is read, so lines
        // printed while they are torn down are checked as well.
        AssrtFixture f;
        f.fake.route("/v1/sub/search", HttpFake::Response::text("not json " + token));
        f.fetcher->search(1, "k");
        ASSERT_TRUE(f.recorder->searched());
        AssrtFixture g;
        g.fake.route("/v1/sub/detail", HttpFake::Response::withStatus(500, token));
        g.fetcher->download(1, ASSearchResult{}, freshFolder("quiet"));
        ASSERT_TRUE(g.recorder->downloaded());
        OpenSubtitlesFixture o;
        o.fake.route("/api/v1/download", HttpFake::Response::text("{\"echo\": \"" + apiKey + "\"}"));
        OPSubtitleItem hit;
        hit.attributes.emplace();
        hit.attributes->files = std::vector<OPSubtitleItemFileInfo>{{1, "a.srt"}};
        o.fetcher->downloadSubtitleItem(1, hit, freshFolder("quiet2"));
        ASSERT_TRUE(o.recorder->downloaded());
    }
    std::string printed = ::testing::internal::GetCapturedStdout();
    // Without this and the next check the test would pass just as well if the clients printed
    // nothing at all.
    EXPECT_NE(printed.find("[ASSubtitleFetcher]"), std::string::npos) << "the lines were printed";
    EXPECT_NE(printed.find("<redacted>"), std::string::npos);
    EXPECT_EQ(printed.find(token), std::string::npos) << "the token was printed";
    EXPECT_EQ(printed.find(apiKey), std::string::npos) << "the key was printed";
}

// The same two clients over HTTPS, first against a server whose authority was added to the trusted
// ones, then against one with a self-signed certificate. The first half matters to the second: it
// shows that the refusal comes from the certificate and not from TLS failing in general.
TEST(SubtitleServicesOverTLS, TrustedHostsAnswerAndAnUntrustedCertificateIsRefused) {
    ASSERT_FALSE(DriveFake::caCertificateFile().empty());
    // Has to come before the first request, or the fake's certificate would be refused like the
    // one further down.
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake secure;
    ASSERT_TRUE(secure.ready());
    secure.route("GET", "/api/v1/subtitles", DriveFake::Response::json(json({{"total_pages", 1}, {"data", json::array({opHit(4, "tls.srt")})}}).dump()));
    secure.route("GET", "/v1/sub/search", DriveFake::Response::json(assrtSearch(json::array({{{"id", 1}}})).dump()));
    auto op = std::make_shared<Recorder<OPSubtitleItem>>();
    // The client is a temporary and the test drops it at the end of the statement, so the report
    // has to arrive without the caller holding on to the client.
    OPSubtitleFetcher::make(op, *URL::string(secure.baseURL()), apiKey)->search(1, "Heat", "en");
    auto as = std::make_shared<Recorder<ASSearchResult>>();
    ASSubtitleFetcher::make(as, *URL::string(secure.baseURL()), token)->search(1, "Heat");
    // Both searches are already under way. Each recorder keeps its report, so it does not matter
    // which of the two finishes first.
    ASSERT_TRUE(op->searched());
    ASSERT_TRUE(as->searched());
    ASSERT_TRUE(op->hits);
    EXPECT_EQ(op->hits->size(), 1u);
    ASSERT_TRUE(as->hits);
    EXPECT_EQ(as->hits->size(), 1u);
    EXPECT_TRUE(secure.requests("/api/v1/subtitles").at(0).header("Api-Key") == apiKey) << "the key header";
    EXPECT_TRUE(secure.requests("/v1/sub/search").at(0).queryItem("token") == token) << "the token";

    // A host whose certificate no trusted authority signed is refused by both clients.
    SelfSignedServer untrusted({{"GET", "/api/v1/subtitles", 200, "{}"}, {"GET", "/v1/sub/search", 200, "{}"}});
    ASSERT_TRUE(untrusted.ready());
    auto op2 = std::make_shared<Recorder<OPSubtitleItem>>();
    OPSubtitleFetcher::make(op2, *URL::string(untrusted.baseURL()), apiKey)->search(1, "Heat", "en");
    auto as2 = std::make_shared<Recorder<ASSearchResult>>();
    ASSubtitleFetcher::make(as2, *URL::string(untrusted.baseURL()), token)->search(1, "Heat");
    ASSERT_TRUE(op2->searched());
    ASSERT_TRUE(as2->searched());
    // Had the certificate been accepted, "{}" would have reached the decoder and failed there as
    // DecodeFail for want of total_pages. The two clients name the refused connection differently,
    // as they do for other failures.
    EXPECT_EQ(op2->searchError, SubtitleLoadError::NetworkError);
    EXPECT_EQ(as2->searchError, SubtitleLoadError::NoResult);
}

// Collects the finder's reports in lists, because one finder may report several times in a test.
// Downloads keep their item beside the files or the error, so a test can tell overlapping ones
// apart.
struct FinderRecorder : ArdoSubtitleFinderDelegate {
    std::mutex mutex;
    std::vector<std::vector<ArdoSubtitleItem>> results;
    std::vector<SubtitleLoadError> searchErrors;
    std::vector<std::pair<ArdoSubtitleItem, std::vector<URL>>> downloads;
    std::vector<std::pair<ArdoSubtitleItem, SubtitleLoadError>> downloadErrors;
    void finderDidFinishSearch(std::vector<ArdoSubtitleItem> r) override {
        std::lock_guard lock(mutex);
        results.push_back(std::move(r));
    }
    void finderDidFailSearch(SubtitleLoadError e) override {
        std::lock_guard lock(mutex);
        searchErrors.push_back(e);
    }
    void finderDidFailDownload(ArdoSubtitleItem item, SubtitleLoadError e) override {
        std::lock_guard lock(mutex);
        downloadErrors.push_back({item, e});
    }
    void finderDidFinishDownload(ArdoSubtitleItem item, std::vector<URL> files) override {
        std::lock_guard lock(mutex);
        downloads.push_back({item, files});
    }
    // The total over all four kinds, which never goes down.
    size_t reports() {
        std::lock_guard lock(mutex);
        return results.size() + searchErrors.size() + downloads.size() + downloadErrors.size();
    }
    // `n` counts from the recorder's creation, not from the last call: after one search, two
    // downloads are awaited with 3. The wait ends at n or more, so tests check the size of the
    // lists afterwards to notice a surplus report.
    bool waitReports(size_t n) {
        return MainLoop::runUntil([&] { return reports() >= n; }, 30);
    }
};

// A finder with a fake for each service, kept apart so that requests can be counted per service.
// The constructor sets the addresses and the delegate before a test can start a search.
struct FinderFixture {
    HttpFake os, as;
    std::shared_ptr<FinderRecorder> recorder = std::make_shared<FinderRecorder>();
    std::shared_ptr<ArdoSubtitleFinder> finder = ArdoSubtitleFinder::make();
    FinderFixture() {
        finder->useServices(*URL::string(os.baseURL()), apiKey, *URL::string(as.baseURL()), token);
        finder->setDelegate(recorder);
    }
};

// The language decides two things: the code sent to OpenSubtitles and whether assrt is asked at
// all. "pt" is sent as "pt-pt" while "pt-br" goes unchanged. The id is matched with its case:
// "CHI" with "zh" is not treated as "chi", so its code stays as it is and assrt is left out.
TEST(SubtitleFinder, LanguagesRouteTheServicesAndRewriteTheCodes) {
    struct Case {
        ArdoSubtitleLanguage language;
        std::string sent;
        bool assrt;
    };
    std::vector<Case> cases{
        {subtitleLanguageIdEng(), "en", false},
        {subtitleLanguageIdChi(), "zh-cn,ze", true},
        {subtitleLanguageIdZht(), "zh-tw,ze", true},
        {{"por", "Portuguese", "pt"}, "pt-pt", false},
        {{"por", "Portuguese", "pt-br"}, "pt-br", false},
        {{"CHI", "Chinese?", "zh"}, "zh", false},
    };
    for (auto& c : cases) {
        FinderFixture f;
        f.os.route("/api/v1/subtitles", jsonResponse({{"total_pages", 1}, {"data", json::array({opHit(1, "a.srt", 8.0)})}}));
        // Routed in each case, even when no request is expected, so a wrongly routed search would
        // get a normal answer and show up in the count and the number of results.
        f.as.route("/v1/sub/search", jsonResponse(assrtSearch(json::array({{{"id", 3}, {"native_name", "A"}, {"vote_score", 50}}}))));
        f.finder->search("Heat", c.language);
        ASSERT_TRUE(f.recorder->waitReports(1)) << c.language.id;
        EXPECT_EQ(queryItems(f.os.requests("/api/v1/subtitles").at(0))["languages"], c.sent) << c.language.id;
        EXPECT_EQ(f.as.requestCount("/v1/sub/search"), c.assrt ? 1u : 0u) << c.language.id;
        ASSERT_EQ(f.recorder->results.size(), 1u);
        // One hit from each service asked. A search over both still gives a single report, with
        // the two lists merged.
        EXPECT_EQ(f.recorder->results[0].size(), c.assrt ? 2u : 1u);
        // Items carry the code that was sent and not the one in the language passed in; this holds
        // for assrt's items too.
        for (auto& item : f.recorder->results[0]) EXPECT_EQ(item.lang.iso639Language, c.sent);
    }
}

// How the answers of two services become one list. A failed service counts as one without hits, so
// the other's hits are still reported; an error is reported when neither has any. A search that
// asks one service reports an empty list instead.
TEST(SubtitleFinder, CombinedSearchesMergeRankAndCountFailuresAsNoHits) {
    {
        FinderFixture f;  // assrt two hits, OpenSubtitles fails
        f.as.route("/v1/sub/search", jsonResponse(assrtSearch(json::array({{{"id", 1}, {"native_name", "A1"}, {"vote_score", 30}},
                                                                          {{"id", 2}, {"native_name", "A2"}, {"vote_score", 90}}}))));
        f.os.route("/api/v1/subtitles", HttpFake::Response::withStatus(500, "x"));
        f.finder->search("k", subtitleLanguageIdChi());
        ASSERT_TRUE(f.recorder->waitReports(1));
        ASSERT_EQ(f.recorder->results.size(), 1u);
        auto& r = f.recorder->results[0];
        ASSERT_EQ(r.size(), 2u);
        // 90 votes make 5 stars and 30 make 2, so A2 moves ahead. A1 drops to second place but
        // keeps index 0, its position in assrt's own answer.
        EXPECT_EQ(r[0].name, "A2");
        EXPECT_EQ(r[0].rating, 5);
        EXPECT_EQ(r[1].rating, 2);
        EXPECT_EQ(r[1].index, 0);
        EXPECT_EQ(r[1].source, ArdoSubtitleSource::Assrt);
    }
    {
        FinderFixture f;  // both fail
        f.as.route("/v1/sub/search", jsonResponse(assrtSearch(json::array(), 1)));
        // A proper answer that merely has no hits, which weighs the same as the refusal from
        // assrt.
        f.os.route("/api/v1/subtitles", jsonResponse({{"total_pages", 0}, {"data", json::array()}}));
        f.finder->search("k", subtitleLanguageIdZht());
        ASSERT_TRUE(f.recorder->waitReports(1));
        EXPECT_EQ(f.recorder->searchErrors, std::vector<SubtitleLoadError>{SubtitleLoadError::NoResult});
        EXPECT_TRUE(f.recorder->results.empty());
    }
    {
        FinderFixture f;  // a one-service search without hits is an empty list
        f.os.route("/api/v1/subtitles", jsonResponse({{"total_pages", 0}, {"data", json::array()}}));
        // English asks OpenSubtitles alone, and its empty answer is passed on as a result, not as
        // NoResult.
        f.finder->search("k", subtitleLanguageIdEng());
        ASSERT_TRUE(f.recorder->waitReports(1));
        ASSERT_EQ(f.recorder->results.size(), 1u);
        EXPECT_TRUE(f.recorder->results[0].empty());
    }
    {
        FinderFixture f;  // ranking is stable: equal stars keep assrt first
        f.as.route("/v1/sub/search", jsonResponse(assrtSearch(json::array({{{"id", 1}, {"native_name", "as4"}, {"vote_score", 80}}}))));
        // 8.0 and the vote score 80 both make 4 stars, and 9.9 makes 5. The middle hit has no
        // attributes and is left out of the list, but still takes a position, so op5.srt has index
        // 2 and not 1.
        json data = json::array({opHit(1, "op4.srt", 8.0), {{"id", "n"}}, opHit(2, "op5.srt", 9.9)});
        f.os.route("/api/v1/subtitles", jsonResponse({{"total_pages", 1}, {"data", data}}));
        f.finder->search("k", subtitleLanguageIdChi());
        ASSERT_TRUE(f.recorder->waitReports(1));
        ASSERT_EQ(f.recorder->results.size(), 1u);
        std::vector<std::string> order;
        for (auto& item : f.recorder->results[0]) order.push_back(item.name);
        EXPECT_EQ(order, (std::vector<std::string>{"op5.srt", "as4", "op4.srt"}));
        EXPECT_EQ(f.recorder->results[0][0].index, 2) << "a hit without attributes still counts";
        // Ranking sorts what is reported, while ardoSubtitles() still begins with the assrt hit.
        EXPECT_EQ(f.finder->ardoSubtitles()[0].name, "as4") << "the kept list is in service order";
    }
}

TEST(SubtitleFinder, ConversionsOfRatingsAndFormats) {
    // The expected values fit a score out of 100 divided by 20, with halves rounded up: 50 gives
    // 2.5 and so 3, 30 gives 1.5 and so 2, 10 gives 0.5 and so 1.
    for (auto [score, stars] : std::vector<std::pair<int64_t, int64_t>>{{50, 3}, {30, 2}, {10, 1}, {0, 0}})
        EXPECT_EQ(ArdoSubtitleFinder::starsFromVoteScore(score), stars) << score;
    EXPECT_EQ(ArdoSubtitleFinder::starsFromVoteScore(std::nullopt), 0);
    // Here the scale is 10, so the values fit a division by 2: 7.0 gives 3.5 and so 4, 9.9 gives
    // 4.95 and so 5, 0.9 gives 0.45 and so 0.
    for (auto [ratings, stars] : std::vector<std::pair<double, int64_t>>{{7.0, 4}, {5.0, 3}, {9.9, 5}, {0.9, 0}})
        EXPECT_EQ(ArdoSubtitleFinder::starsFromRatings(ratings), stars) << ratings;
    struct Case {
        std::optional<std::string> format, name;
        std::string subtype, shown;
    };
    // A format that is given wins over the file's extension. An absent one is read from the name,
    // so title.ass gives "ass", with "srt" when there is no extension. An empty format differs
    // from an absent one: title.en.ass then gives "srt", as the name is not consulted.
    for (auto& c : std::vector<Case>{{std::nullopt, "title.ass", "ass", "title.ass"},
                                     {"", "title.en.ass", "srt", "title.en.ass"},
                                     {std::nullopt, "noext", "srt", "noext"},
                                     {"webvtt", "a.srt", "webvtt", "a.srt"},
                                     {std::nullopt, std::nullopt, "srt", "unknown"}}) {
        OPSubtitleItem hit;
        hit.attributes.emplace();
        hit.attributes->format = c.format;
        hit.attributes->files = std::vector<OPSubtitleItemFileInfo>{{1, c.name}};
        auto item = ArdoSubtitleFinder::item(hit, 0, subtitleLanguageIdEng());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->subtype, c.subtype);
        EXPECT_EQ(item->name, c.shown);
    }
    // An assrt hit with no fields set still makes an item, where an OpenSubtitles hit may make
    // none; that is why the result above is tested before use and this one is not.
    ASSearchResult bare;
    auto item = ArdoSubtitleFinder::item(bare, 4, subtitleLanguageIdChi());
    EXPECT_EQ(item.subtype, "unknown");
    EXPECT_FALSE(item.assrtLangDes);
}

TEST(SubtitleFinder, DownloadsReportTheirOwnItemAndBadIndexesFailAtOnce) {
    FinderFixture f;
    f.os.route("/api/v1/subtitles", jsonResponse({{"total_pages", 1}, {"data", json::array({opHit(11, "a.srt"), opHit(12, "b.srt")})}}));
    // The link is built from the requested id, so the body that arrives shows which hit was really
    // asked for.
    f.os.route("/api/v1/download", [&](const HttpFake::Request& r) {
        auto id = json::parse(r.body)["file_id"].get<int>();
        return jsonResponse({{"link", f.os.url("/f/" + std::to_string(id) + ".srt")}});
    });
    auto slow = HttpFake::Response::text("slow");
    // Holds the first download back so that the second can finish before it. A finder that
    // remembered just one current item would then report the wrong one.
    slow.stall = std::chrono::milliseconds(300);
    f.os.route("/f/11.srt", slow);
    f.os.route("/f/12.srt", HttpFake::Response::text("fast"));
    f.finder->search("k", subtitleLanguageIdEng());
    ASSERT_TRUE(f.recorder->waitReports(1));
    auto items = f.recorder->results.at(0);
    ASSERT_EQ(items.size(), 2u);
    auto folder = freshFolder("finder");
    f.finder->download(items[0], folder);
    f.finder->download(items[1], folder);
    // The search's report and two downloads.
    ASSERT_TRUE(f.recorder->waitReports(3));
    ASSERT_EQ(f.recorder->downloads.size(), 2u);
    for (auto& [item, files] : f.recorder->downloads) {
        ASSERT_EQ(files.size(), 1u);
        // Index 0 is file 11 with the body "slow", index 1 is file 12 with "fast", so item and
        // content must match whatever order the reports came in.
        EXPECT_EQ(readText(files[0].path()), item.index == 0 ? "slow" : "fast") << "each report carries its own item";
    }

    auto outside = items[0];
    // Two hits make 0 and 1 the valid indexes; 2 is the first past the end and -1 the first below.
    for (int64_t index : {int64_t(2), int64_t(-1)}) {
        outside.index = index;
        f.finder->download(outside, folder);
    }
    // Two more on top of the three already counted.
    ASSERT_TRUE(f.recorder->waitReports(5));
    ASSERT_EQ(f.recorder->downloadErrors.size(), 2u);
    EXPECT_EQ(f.recorder->downloadErrors[0].first.index, 2);
    EXPECT_EQ(f.recorder->downloadErrors[0].second, SubtitleLoadError::NoResult);
    EXPECT_EQ(f.os.requestCount("/api/v1/download"), 2u) << "no request for a bad index";
}

// The fake holds back the answer to the first search while a second one replaces it, then lets it
// go. The late answer must reach neither the results nor the errors. The order of the steps below
// is what makes the answer late, so none of them can be moved.
TEST(SubtitleFinder, TheReportsOfAReplacedSearchAreDropped) {
    FinderFixture f;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Atomic because the route's handler sets it and the main loop's condition reads it without
    // taking the mutex.
    std::atomic<bool> oldAnswered{false};
    f.os.route("/api/v1/subtitles", [&](const HttpFake::Request& r) {
        auto query = queryItems(r)["query"];
        if (query == "old") {
            std::unique_lock lock(mutex);
            // Parks this one request until the test opens the gate; the condition is checked again
            // after each wake-up, so a spurious one does no harm. Requests with another query skip
            // the gate.
            released.wait(lock, [&] { return release; });
            oldAnswered = true;
        }
        // The file is named after the query, so each result shows which search it belongs to.
        return jsonResponse({{"total_pages", 1}, {"data", json::array({opHit(2, query + ".srt")})}});
    });
    f.finder->search("old", subtitleLanguageIdEng());
    // Makes sure the old request has reached the service. Otherwise the new search could replace
    // it before it was sent, and there would be no late answer to drop.
    ASSERT_TRUE(f.os.waitForRequests("/api/v1/subtitles", 1));
    f.finder->search("new", subtitleLanguageIdEng());
    // Kept in a variable and asserted only after the gate is open: an ASSERT failing here would
    // leave the test with the handler still waiting.
    bool reported = f.recorder->waitReports(1);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(reported);
    // The old request's handler is past the gate, so its answer is about to go out.
    ASSERT_TRUE(MainLoop::runUntil([&] { return oldAnswered.load(); }, 30));
    // A third search answered after the old one: the old report, dropped, never shows.
    f.finder->search("third", subtitleLanguageIdEng());
    // The second report must be the third search's. Had the old answer been reported in between,
    // it would stand in this place or make the list longer.
    ASSERT_TRUE(f.recorder->waitReports(2));
    ASSERT_EQ(f.recorder->results.size(), 2u);
    EXPECT_EQ(f.recorder->results[0].at(0).name, "new.srt");
    EXPECT_EQ(f.recorder->results[1].at(0).name, "third.srt");
    EXPECT_TRUE(f.recorder->searchErrors.empty());
}

// Checks the language list read from the resource against what the code relies on: the ids used in
// the routing test above have to be present.
TEST(SubtitleFinder, TheLanguageResourceLoads) {
    auto all = ArdoSubtitleFinder::loadLanguages();
    ASSERT_FALSE(all.empty());
    for (auto& id : {"eng", "chi", "zht", "por"})
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](auto& l) { return l.id == id; })) << id;
    auto chi = std::find_if(all.begin(), all.end(), [](auto& l) { return l.id == "chi"; });
    // The whole entry is compared, so the resource and the built-in constant have to change
    // together.
    EXPECT_EQ(*chi, subtitleLanguageIdChi());
}

} // namespace
