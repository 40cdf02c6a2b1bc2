#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Subtitles/DirectorySubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/DiskCachedSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "KZPlayerCore/Subtitles/tests/SubtitleTestSupport.h"
#include "Platform/Foundation/FileManager.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::string freshFolder(const std::string& name) {
    std::string dir = FileManager::defaultManager().temporaryDirectory() + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Status enableAndWait(const std::shared_ptr<URLSubtitleInfo>& info) {
    auto promise = std::make_shared<std::promise<Status>>();
    auto future = promise->get_future();
    info->onParseFinished = [promise](Status status) { promise->set_value(status); };
    info->setIsEnabled(true);
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        throw std::runtime_error("no parse");
    return future.get();
}

} // namespace

TEST(URLSubtitleInfo, MadeFromAURL) {
    auto info = std::make_shared<URLSubtitleInfo>(URL::fileURLWithPath("/x/Movie.en.srt"));
    EXPECT_EQ(info->subtitleID(), "file:///x/Movie.en.srt");
    EXPECT_EQ(info->name(), "Movie.en.srt");
    EXPECT_EQ(info->voteScore(), 0);
    EXPECT_EQ(info->sizeDesc(), "");
    EXPECT_EQ(info->vendor(), "");
    EXPECT_EQ(info->site(), "");
    EXPECT_FALSE(info->isEnabled());
    EXPECT_EQ(info->delay(), 0);
    EXPECT_FALSE(info->userInfo);
    EXPECT_TRUE(searchNow(*info, 1, CGSize{100, 100}).empty());

    auto a = std::make_shared<URLSubtitleInfo>(URL::fileURLWithPath("/x/a.srt"));
    EXPECT_EQ(a->description(),
              "Subtitle Info:\nName: a.srt\nSubtitle ID: file:///x/a.srt\nSize: \nVote Score: 0\n"
              "Download URL: file:///x/a.srt\nDelay: 0.0 seconds");
    a->setDelay(1.5);
    EXPECT_NE(a->description().find("Delay: 1.5 seconds"), std::string::npos);
}

TEST(URLSubtitleInfo, EnablingParsesOnceAndKeepsTheResult) {
    auto info = std::make_shared<URLSubtitleInfo>(URL::fileURLWithPath(MediaFixtures::srtFile()));
    info->setIsEnabled(false); // starts nothing
    EXPECT_FALSE(info->searchProtocol());
    ASSERT_FALSE(enableAndWait(info));
    auto parsed = info->searchProtocol();
    ASSERT_TRUE(parsed);
    auto shown = searchNow(*info, 1.0, CGSize{640, 360});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0]->render.isLeft());

    bool parsedAgain = false;
    info->onParseFinished = [&](Status) { parsedAgain = true; };
    info->setIsEnabled(false);
    info->setIsEnabled(true);
    EXPECT_EQ(info->searchProtocol(), parsed);
    EXPECT_FALSE(parsedAgain);
}

TEST(URLSubtitleInfo, AFileNoParserTakesIsReported) {
    auto info = std::make_shared<URLSubtitleInfo>(
        URL::fileURLWithPath(MediaFixtures::textFile("just words, no cues\n", "srt", "not-subtitles")));
    Status status = enableAndWait(info);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, long(KZErrorCode::unsupportSubtitleFmt));
    ASSERT_TRUE(info->loadError.get());
    EXPECT_EQ(info->loadError.get()->code, long(KZErrorCode::unsupportSubtitleFmt));
    EXPECT_TRUE(searchNow(*info, 1, CGSize{100, 100}).empty());
}

TEST(URLSubtitleInfo, ByteOrderMarkAndBlankLinesBeforeTheFirstCue) {
    auto info = std::make_shared<URLSubtitleInfo>(URL::fileURLWithPath(MediaFixtures::textFile(
        "\xEF\xBB\xBF\r\n\r\n1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n", "srt", "bom-blank")));
    ASSERT_FALSE(enableAndWait(info));
    EXPECT_EQ(searchNow(*info, 1.5, CGSize{640, 360}).size(), 1u);
}

TEST(URLSubtitleInfo, CacheToDiskKeepsAPlainNameOnlyWhenTheFileIsInPlace) {
    HttpFake fake;
    std::string body = "1\n00:00:01,000 --> 00:00:02,000\nremote\n";
    auto named = [&](const std::string& disposition) {
        auto r = HttpFake::Response::bytes(body);
        r.headers.push_back({"Content-Disposition", disposition});
        return r;
    };
    std::string unique = std::to_string(::getpid());
    fake.route("/one", named("attachment; filename=\"../../evil-" + unique + ".srt\""));
    fake.route("/two", named("attachment; filename=\"evil-" + unique + ".srt\""));
    auto& files = FileManager::defaultManager();
    std::filesystem::remove(files.temporaryDirectory() + "/evil-" + unique + ".srt");

    auto first = std::make_shared<URLSubtitleInfo>("a", "", *URL::string(fake.url("/one")), HTTPHeaders{}, "",
                                                   0, "", "");
    Status status = awaitValue<Status>([&](auto done) { first->cacheToDisk(done); });
    ASSERT_FALSE(status);
    EXPECT_EQ(first->name(), "evil-" + unique + ".srt");
    EXPECT_TRUE(first->downloadURL().isFileURL());
    EXPECT_EQ(first->downloadURL().path(), files.temporaryDirectory() + "/evil-" + unique + ".srt");
    EXPECT_EQ(readFile(first->downloadURL().path()), body);

    // The same name again: the move fails, and the record keeps pointing at the service.
    auto second = std::make_shared<URLSubtitleInfo>("b", "", *URL::string(fake.url("/two")), HTTPHeaders{},
                                                    "", 0, "", "");
    status = awaitValue<Status>([&](auto done) { second->cacheToDisk(done); });
    EXPECT_FALSE(status);
    EXPECT_FALSE(second->downloadURL().isFileURL());
    EXPECT_EQ(second->name(), "");

    // Files and named records are left alone.
    auto local = std::make_shared<URLSubtitleInfo>(URL::fileURLWithPath("/x/a.srt"));
    EXPECT_FALSE(awaitValue<Status>([&](auto done) { local->cacheToDisk(done); }));
    auto namedRemote = std::make_shared<URLSubtitleInfo>("c", "keep.srt", *URL::string(fake.url("/one")),
                                                         HTTPHeaders{}, "", 0, "", "");
    fake.clearLog();
    EXPECT_FALSE(awaitValue<Status>([&](auto done) { namedRemote->cacheToDisk(done); }));
    EXPECT_EQ(fake.requestCount("/one"), 0u);

    auto missing = std::make_shared<URLSubtitleInfo>("d", "", *URL::string(fake.url("/none")), HTTPHeaders{},
                                                     "", 0, "", "");
    EXPECT_TRUE(awaitValue<Status>([&](auto done) { missing->cacheToDisk(done); }));
}

// A media server's subtitle link may redirect to a file host: the server's token goes no further.
TEST(URLSubtitleInfo, AServersTokenStaysOnItWhenTheSubtitleIsRedirected) {
    HttpFake server;
    HttpFake fileHost("127.0.0.2");
    std::string name = "redirected-" + std::to_string(::getpid()) + ".srt";
    std::string body = "1\n00:00:01,000 --> 00:00:02,000\nfrom the file host\n";
    fileHost.route("/" + name, HttpFake::Response::bytes(body));
    server.route("/Videos/1/Subtitles/0/Stream.srt", HttpFake::Response::redirect(fileHost.url("/" + name)));
    const HTTPHeaders headers{{"X-Emby-Token", "emby-secret"}, {"User-Agent", "Lumora-test"}};
    auto link = *URL::string(server.url("/Videos/1/Subtitles/0/Stream.srt"));

    auto parsed = std::make_shared<URLSubtitleInfo>("p", "Stream.srt", link, headers, "", 0, "", "");
    ASSERT_FALSE(enableAndWait(parsed));
    EXPECT_TRUE(parsed->searchProtocol());

    auto cached = std::make_shared<URLSubtitleInfo>("c", "", link, headers, "", 0, "", "");
    ASSERT_FALSE(awaitValue<Status>([&](auto done) { cached->cacheToDisk(done); }));
    ASSERT_TRUE(cached->downloadURL().isFileURL());
    EXPECT_EQ(readFile(cached->downloadURL().path()), body);
    std::filesystem::remove(cached->downloadURL().path());

    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("X-Emby-Token"), "emby-secret");
    auto fetched = fileHost.requests();
    ASSERT_EQ(fetched.size(), 2u) << "the parse and the download";
    for (const auto& request : fetched) {
        EXPECT_EQ(request.header("X-Emby-Token"), "") << "the file host got the server's token";
        EXPECT_EQ(request.header("User-Agent"), "Lumora-test");
    }
}

TEST(DirectorySubtitleDataSource, FindsEverySubtitleFileOfTheFolder) {
    std::string dir = freshFolder("folder-source");
    for (const char* name : {"Movie.mkv", "Movie.SRT", "Movie.en.ass", "a.ssa", "b.vtt", "movie.srt.bak",
                             "movie.sub", "movie.txt", "Other.srt", ".x.srt", "B.srt"})
        std::ofstream(dir + "/" + name) << "x";
    std::filesystem::create_directories(dir + "/extras.srt");
    DirectorySubtitleDataSource source;
    bool done = false;
    source.locateSubtitles(URL::fileURLWithPath(dir + "/Movie.mkv"), [&] { done = true; });
    EXPECT_TRUE(done);
    std::vector<std::string> names;
    for (const auto& info : source.infos)
        names.push_back(info->name());
    EXPECT_EQ(names, (std::vector<std::string>{".x.srt", "B.srt", "Movie.SRT", "Movie.en.ass", "Other.srt",
                                               "a.ssa", "b.vtt", "extras.srt"}));
    EXPECT_EQ(source.infos[1]->subtitleID(), URL::fileURLWithPath(dir + "/B.srt").absoluteString());

    source.locateSubtitles(*URL::string("https://example.com/Movie.mkv"), nullptr);
    EXPECT_TRUE(source.infos.empty());
    source.locateSubtitles(URL::fileURLWithPath(dir + "/Movie.mkv"), nullptr);
    source.locateSubtitles(std::nullopt, nullptr);
    EXPECT_TRUE(source.infos.empty());
}

TEST(DiskCachedSubtitleDataSource, LinksSurviveARestartWithoutCredentialsOnDisk) {
    std::string dir = freshFolder("link-cache");
    std::string path = dir + "/sub-caches/subtitle.plist";
    URL media = *URL::string("https://user:secret@media.example/movie.mkv?token=abc123");
    URL other = *URL::string("https://media.example/other.mkv");
    URL subtitle = *URL::string("https://subs.example/a.srt");
    {
        auto cache = DiskCachedSubtitleDataSource::make(path);
        awaitValue<bool>([&](auto done) { cache->addCache(media, subtitle, [done] { done(true); }); });
        auto written = std::filesystem::last_write_time(path);
        awaitValue<bool>([&](auto done) { cache->addCache(media, subtitle, [done] { done(true); }); });
        EXPECT_EQ(std::filesystem::last_write_time(path), written); // a known link writes nothing
        awaitValue<bool>([&](auto done) { cache->addCache(other, subtitle, [done] { done(true); }); });
    }
    std::string onDisk = readFile(path);
    EXPECT_EQ(onDisk.find("secret"), std::string::npos);
    EXPECT_EQ(onDisk.find("abc123"), std::string::npos);
    EXPECT_NE(onDisk.find(DiskCachedSubtitleDataSource::mediaKey(media)), std::string::npos);

    auto restarted = DiskCachedSubtitleDataSource::make(path);
    awaitValue<bool>([&](auto done) { restarted->searchSubtitle(media, [done] { done(true); }); });
    ASSERT_EQ(restarted->infos.size(), 1u);
    EXPECT_EQ(restarted->infos[0]->subtitleID(), subtitle.absoluteString());
    EXPECT_EQ(restarted->infos[0]->name(), "a.srt");
    awaitValue<bool>([&](auto done) { restarted->searchSubtitle(other, [done] { done(true); }); });
    EXPECT_EQ(restarted->infos.size(), 1u);
    // Two spellings of one file are two entries.
    awaitValue<bool>([&](auto done) {
        restarted->searchSubtitle(*URL::string("https://media.example/./other.mkv"), [done] { done(true); });
    });
    EXPECT_TRUE(restarted->infos.empty());
    awaitValue<bool>([&](auto done) { restarted->searchSubtitle(std::nullopt, [done] { done(true); }); });
    EXPECT_TRUE(restarted->infos.empty());
}

TEST(DiskCachedSubtitleDataSource, ATornIndexIsReadAsEmptyAndReplacedWhole) {
    std::string dir = freshFolder("link-cache-torn");
    std::filesystem::create_directories(dir + "/sub-caches");
    std::string path = dir + "/sub-caches/subtitle.plist";
    std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>x</key><array><str";
    auto cache = DiskCachedSubtitleDataSource::make(path);
    URL media = *URL::string("file:///m.mkv");
    awaitValue<bool>([&](auto done) { cache->searchSubtitle(media, [done] { done(true); }); });
    EXPECT_TRUE(cache->infos.empty());
    awaitValue<bool>(
        [&](auto done) { cache->addCache(media, *URL::string("file:///m.srt"), [done] { done(true); }); });
    auto reloaded = DiskCachedSubtitleDataSource::make(path);
    awaitValue<bool>([&](auto done) { reloaded->searchSubtitle(media, [done] { done(true); }); });
    ASSERT_EQ(reloaded->infos.size(), 1u);
    // No temporary file is left beside the index.
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir + "/sub-caches"))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);
}

TEST(DiskCachedSubtitleDataSource, AnIndexOfTheWrongShapeIsEmpty) {
    std::string dir = freshFolder("link-cache-shape");
    std::filesystem::create_directories(dir + "/sub-caches");
    std::string path = dir + "/sub-caches/subtitle.plist";
    std::ofstream(path)
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><string>no list</string>"
           "</dict></plist>";
    auto cache = DiskCachedSubtitleDataSource::make(path);
    cache->waitUntilIdle();
    awaitValue<bool>(
        [&](auto done) { cache->searchSubtitle(*URL::string("file:///k"), [done] { done(true); }); });
    EXPECT_TRUE(cache->infos.empty());
}
