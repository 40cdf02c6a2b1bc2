#include "KZPlayerCore/Core/URLHelpers.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLError.h"
#include "tests/support/HttpFake.h"
#include "tests/support/RefusingPort.h"

#include "Platform/Foundation/StringCompare.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

URL url(const std::string& text) {
    auto u = URL::string(text);
    EXPECT_TRUE(u) << text;
    return u ? *u : URL::fileURLWithPath("/");
}

// Waits for a completion; a fetch that never completes fails the test instead of hanging it.
template <class T>
T await(const std::function<void(std::function<void(T)>)>& start) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    auto calls = std::make_shared<std::atomic<int>>(0);
    start([promise, calls](T value) {
        if ((*calls)++ == 0) promise->set_value(std::move(value));
    });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the completion was never called";
        std::abort();
    }
    return future.get();
}

std::string bytesOf(const Data& d) {
    return std::string(reinterpret_cast<const char*>(d.bytes().data()), d.size());
}

std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(URLClassification, Table) {
    struct Row {
        std::string url;
        bool iso, smb, http, hls, subtitle, preload;
    };
    const Row rows[] = {
        {"file:///media/Movie.ISO", true, false, false, false, false, false},
        {"http://h/x/disc.iso/stream", true, false, true, false, false, true},
        {"http://h/x/DISC.ISO.m2ts", false, false, true, false, false, true},
        {"https://h/a.M3U8", false, false, true, true, false, false},
        {"HTTP://h/a.m3u8", false, false, false, false, false, false},
        {"smb://nas/share/a.mkv", false, true, false, false, false, true},
        {"https://h/list.m3u", false, false, true, false, false, false},
        {"file:///subs/a.SRT", false, false, false, false, true, false},
        {"ftp://h/a.vtt", false, false, false, false, true, true},
        {"relative/a.ssa", false, false, false, false, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        URL u = url(r.url);
        EXPECT_EQ(isPossibleISO(u), r.iso);
        EXPECT_EQ(isSMB(u), r.smb);
        EXPECT_EQ(isHTTP(u), r.http);
        EXPECT_EQ(isHLS(u), r.hls);
        EXPECT_EQ(isSubtitle(u), r.subtitle);
        EXPECT_EQ(supportsPreload(u), r.preload);
    }
}

TEST(URLClassification, MovieAndAudioAreLocalFilesOnly) {
    std::string dir = FileManager::defaultManager().temporaryDirectory();
    std::ofstream(dir + "/clip.mkv") << "x";
    std::ofstream(dir + "/song.flac") << "x";
    EXPECT_TRUE(isMovie(URL::fileURLWithPath(dir + "/clip.mkv")));
    EXPECT_FALSE(isAudio(URL::fileURLWithPath(dir + "/clip.mkv")));
    EXPECT_TRUE(isAudio(URL::fileURLWithPath(dir + "/song.flac")));
    EXPECT_FALSE(isMovie(URL::fileURLWithPath(dir + "/missing.mkv")));
    EXPECT_FALSE(isMovie(url("http://h/clip.mkv")));
}

TEST(URLForms, CStringIsThePathForFilesAndTheTextOtherwise) {
    std::string dir = FileManager::defaultManager().temporaryDirectory();
    EXPECT_EQ(cString(URL::fileURLWithPath(dir + "/a b.mkv", false)), dir + "/a b.mkv");
    EXPECT_EQ(cString(url("http://h/a%20b.mkv?x=1")), "http://h/a%20b.mkv?x=1");
    auto c = components(url("https://user@h:8080/p?q=1"));
    ASSERT_TRUE(c);
}

TEST(URLFetch, DataSendsHeadersAndFailsOnErrorStatus) {
    HttpFake fake;
    fake.route("/ok", HttpFake::Response::bytes("payload"));
    fake.route("/missing", HttpFake::Response::withStatus(404, "<html>not here</html>"));

    auto ok = await<Result<Data>>([&](auto done) { urlData(url(fake.url("/ok")), HTTPHeaders{{"X-Token", "t1"}}, done); });
    ASSERT_TRUE(ok) << ok.error().localizedDescription();
    EXPECT_EQ(bytesOf(*ok), "payload");
    ASSERT_EQ(fake.requests("/ok").size(), 1u);
    EXPECT_EQ(fake.requests("/ok")[0].header("X-Token"), "t1");

    auto missing = await<Result<Data>>([&](auto done) { urlData(url(fake.url("/missing")), std::nullopt, done); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, NSURLErrorDomain);
    EXPECT_EQ(missing.error().code, NSURLErrorBadServerResponse);
}

namespace {

// One loopback connection answered by hand: the HTTP fake drops header fields with an empty
// value, which is exactly what this case must see.
class RawHeaderServer {
public:
    RawHeaderServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            while (request_.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request_.append(buf, static_cast<size_t>(n));
            }
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx";
            ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~RawHeaderServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ua"; }
    // Complete once the completion ran: the server thread has finished reading.
    std::string request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

}  // namespace

TEST(URLFetch, UserAgentFormSendsAnEmptyFieldWhenNoneIsGiven) {
    RawHeaderServer server;
    auto r = await<Result<Data>>([&](auto done) { urlData(url(server.url()), std::nullopt, done); });
    ASSERT_TRUE(r);
    std::string request = lowercased(server.request());
    EXPECT_NE(request.find("\r\nuser-agent:\r\n"), std::string::npos) << request;

    HttpFake fake;
    fake.route("/ua", HttpFake::Response::bytes("x"));
    await<Result<Data>>([&](auto done) { urlData(url(fake.url("/ua")), std::optional<std::string>("Lumora/1"), done); });
    ASSERT_EQ(fake.requests("/ua").size(), 1u);
    EXPECT_EQ(fake.requests("/ua")[0].header("User-Agent"), "Lumora/1");
}

TEST(URLFetch, DataFromFilesAndUnsupportedSchemes) {
    std::string path = FileManager::defaultManager().temporaryDirectory() + "/local.srt";
    std::ofstream(path) << "1\n";
    auto local = await<Result<Data>>([&](auto done) { urlData(URL::fileURLWithPath(path), HTTPHeaders{}, done); });
    ASSERT_TRUE(local);
    EXPECT_EQ(bytesOf(*local), "1\n");

    auto gone = await<Result<Data>>(
        [&](auto done) { urlData(URL::fileURLWithPath(path + ".missing"), HTTPHeaders{}, done); });
    EXPECT_FALSE(gone);
    auto ftp = await<Result<Data>>([&](auto done) { urlData(url("ftp://h/x.srt"), HTTPHeaders{}, done); });
    ASSERT_FALSE(ftp);
    EXPECT_EQ(ftp.error().code, NSURLErrorUnsupportedURL);
}

TEST(URLFetch, StringFallsBackThroughTheSubtitleEncodings) {
    const std::string utf8 = "这是中文字幕";
    const Data big5 = *encode("繁體中文字幕", StringEncoding::big5);
    // Valid GBK that is not valid Big5 ("丂" starts with 0x81).
    const Data gbk = *encode("丂这是中文字幕", StringEncoding::gb18030);
    ASSERT_FALSE(decode(gbk, StringEncoding::big5));
    ASSERT_FALSE(decode(gbk, StringEncoding::utf8));
    const std::string utf16 = std::string("\xFF\xFEH\0i\0", 6);

    HttpFake fake;
    fake.route("/utf8.srt", HttpFake::Response::bytes(utf8));
    fake.route("/big5.srt", HttpFake::Response::bytes(bytesOf(big5)));
    fake.route("/gbk.srt", HttpFake::Response::bytes(bytesOf(gbk)));
    fake.route("/utf16.srt", HttpFake::Response::bytes(utf16));
    fake.route("/missing.srt", HttpFake::Response::withStatus(404, "nope"));

    struct Row {
        const char* path;
        std::optional<StringEncoding> encoding;
        std::string expected;
    };
    const Row rows[] = {
        {"/utf8.srt", std::nullopt, utf8},
        {"/big5.srt", std::nullopt, "繁體中文字幕"},
        {"/gbk.srt", std::nullopt, "丂这是中文字幕"},
        {"/gbk.srt", StringEncoding::gb18030, "丂这是中文字幕"},
        {"/utf16.srt", std::nullopt, "Hi"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        auto text = await<Result<std::optional<std::string>>>(
            [&](auto done) { urlString(url(fake.url(r.path)), HTTPHeaders{}, r.encoding, done); });
        ASSERT_TRUE(text);
        ASSERT_TRUE(*text);
        EXPECT_EQ(**text, r.expected);
    }
    auto missing = await<Result<std::optional<std::string>>>(
        [&](auto done) { urlString(url(fake.url("/missing.srt")), std::nullopt, std::nullopt, done); });
    EXPECT_FALSE(missing);
}

TEST(URLDownload, KeepsTheFileUnderASafeName) {
    HttpFake fake;
    auto named = [](std::string disposition) {
        auto r = HttpFake::Response::bytes("subtitle body");
        r.headers.push_back({"Content-Disposition", std::move(disposition)});
        return r;
    };
    fake.route("/plain", named("attachment; filename=\"movie.en.srt\""));
    fake.route("/escape", named("attachment; filename=\"../../.bashrc\""));
    fake.route("/nested", named("attachment; filename=\"a/b/../sub.ass\""));
    fake.route("/dots", named("attachment; filename=\"..\""));
    fake.route("/hidden", named("attachment; filename=\".profile\""));

    struct Row {
        const char* path;
        std::optional<std::string> name;  // none: the temporary file's own name
    };
    const Row rows[] = {{"/plain", "movie.en.srt"}, {"/escape", std::nullopt}, {"/nested", "sub.ass"},
                        {"/dots", std::nullopt}, {"/hidden", std::nullopt}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        auto result = await<Result<DownloadedFile>>(
            [&](auto done) { urlDownload(url(fake.url(r.path)), HTTPHeaders{{"Referer", "x"}}, done); });
        ASSERT_TRUE(result) << result.error().localizedDescription();
        if (r.name) {
            EXPECT_EQ(result->fileName, *r.name);
        } else {
            EXPECT_EQ(result->fileName, result->fileURL.lastPathComponent());
        }
        EXPECT_EQ(result->fileName.find('/'), std::string::npos);
        EXPECT_NE(result->fileName.front(), '.');
        // The file outlives the completion and now belongs to the caller.
        EXPECT_EQ(fileContents(result->fileURL.path()), "subtitle body");
        std::filesystem::remove(result->fileURL.path());
    }
    EXPECT_EQ(safeFileName("ok.srt"), "ok.srt");
    EXPECT_EQ(safeFileName("C:\\x\\y.srt"), "y.srt");
    EXPECT_FALSE(safeFileName(""));
    EXPECT_FALSE(safeFileName("a/"));
    EXPECT_FALSE(safeFileName(std::string("bad\x01name", 8)));
}

TEST(URLDownload, EveryFailureCompletes) {
    HttpFake fake;
    fake.route("/missing", HttpFake::Response::withStatus(404, "error page"));
    RefusingPort gone;
    const std::string refused = gone.url("/x");

    auto notFound = await<Result<DownloadedFile>>(
        [&](auto done) { urlDownload(url(fake.url("/missing")), std::nullopt, done); });
    ASSERT_FALSE(notFound);
    EXPECT_EQ(notFound.error().code, NSURLErrorBadServerResponse);

    auto temporarily404 = await<Result<DownloadedFile>>(
        [&](auto done) { urlDownloadTemporarily(url(fake.url("/missing")), std::nullopt, done); });
    ASSERT_FALSE(temporarily404);
    EXPECT_EQ(temporarily404.error().code, NSURLErrorBadServerResponse);

    auto unreachable = await<Result<DownloadedFile>>(
        [&](auto done) { urlDownloadTemporarily(url(refused), std::string("UA"), done); });
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().domain, NSURLErrorDomain);
}

TEST(URLDownload, TemporaryFormHandsTheFileToTheCompletionAndSetsOnlyAGivenUserAgent) {
    HttpFake fake;
    fake.route("/f", HttpFake::Response::bytes("abc"));
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    urlDownloadTemporarily(url(fake.url("/f")), std::nullopt, [promise](Result<DownloadedFile> r) {
        promise->set_value(r ? fileContents(r->fileURL.path()) : std::string("error"));
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(future.get(), "abc");
    ASSERT_EQ(fake.requests("/f").size(), 1u);
    EXPECT_NE(fake.requests("/f")[0].header("User-Agent"), "");
}
