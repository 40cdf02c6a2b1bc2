/*
 * Reads the text of link files through different file providers and picks the stream that stands
 * for a disc folder, with checks on what happens when reading or listing fails. Both lookups
 * answer through a callback; the helpers strm and find turn that into a plain return value by way
 * of a promise. Link tests pass a path or drive id with a provider and compare the text. Disc
 * tests lay out a BDMV/STREAM folder, pass one of its streams and compare the name and file that
 * come back. Handled disc folders are remembered for the process, so the disc tests need folders
 * that were not used before.
 */
#include "Corvane_iOS/Accounts/tests/PlayRoadFixture.h"

#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"

#include <fcntl.h>
#include <unistd.h>

using json = nlohmann::json;
using T = FileSourceProviderType;

namespace {

class LinkFiles : public PlayRoadTest {
protected:
    // Blocks until the callback answers and returns its text. The counter and the promise are held
    // by shared pointers, because a callback may come after this function has given up.
    std::optional<std::string> strm(const std::string& path, std::shared_ptr<FileProviderBasic> provider) {
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto got = std::make_shared<std::promise<std::optional<std::string>>>();
        SharedUtils::getStrmContentOf(path, provider, [calls, got](std::optional<std::string> text) {
            // Only the first call fills the promise. A second set_value would throw inside the
            // callback, whereas the counter lets the check below report it as a plain failure.
            if (++*calls == 1) got->set_value(std::move(text));
        });
        auto future = got->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        auto text = future.get();
        EXPECT_EQ(calls->load(), 1);
        return text;
    }
};

class DiscFolders : public PlayRoadTest {
protected:
    struct Found {
        std::optional<std::string> name;
        std::shared_ptr<FileObject> file;
    };
    // Works like strm, for a callback with two values. The stream passed in is the one a scan came
    // across, which need not be the one that comes back.
    Found find(const std::string& folder, T kind, std::shared_ptr<FileProviderBasic> provider,
               std::shared_ptr<FileObject> stream) {
        auto got = std::make_shared<std::promise<Found>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        SharedUtils::findDiscMainStream(
            folder, kind, provider, stream,
            [got, calls](std::optional<std::string> name, std::shared_ptr<FileObject> file) {
                if (++*calls == 1) got->set_value({std::move(name), std::move(file)});
            });
        auto future = got->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return future.get();
    }
    // A sparse file of the given size: the disc's streams without their bytes.
    static void sparse(const std::string& path, off_t size) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
};

} // namespace

TEST_F(LinkFiles, SMBAndLocalLinkFilesComeBackAsRead) {
    auto provider = smbProvider();
    auto folder = SmbPeer::makeFolder();
    writeFile(folder.local + "/movie.strm", "https://media.example/movie.mkv\n");
    // The line break at the end is kept: reading does not trim, and the playability check copes
    // with such white space later.
    EXPECT_EQ(strm(folder.path + "/movie.strm", provider), "https://media.example/movie.mkv\n");
    EXPECT_EQ(strm(folder.path + "/missing.strm", provider), std::nullopt);

    auto local = LocalFileProvider::makeForDocuments();
    std::string docs = FileManager::defaultManager().documentsDirectory();
    writeFile(docs + "/links/ok.strm", "http://host/a.mp4");
    // The single byte 0xE9 is an accented e in Latin-1. In UTF-8 it would open a three-byte
    // sequence, and the full stop after it cannot continue one.
    writeFile(docs + "/links/latin1.strm", std::string("http://host/caf\xe9.mp4"));
    EXPECT_EQ(strm("/links/ok.strm", local), "http://host/a.mp4");
    EXPECT_EQ(strm("/links/latin1.strm", local), std::nullopt) << "not UTF-8: nothing";
}

TEST_F(LinkFiles, WebDAVLinkFilesAreReadThroughTheProvider) {
    Peers::requireNginx();
    std::string dir = Peers::publishDirectory();
    writeFile(dir + "/strm/a.strm", "https://media.example/a.mkv\r\n");
    // Cutting the server's root off the directory leaves its path on the server: with a root of
    // /srv/www, /srv/www/x becomes /x. The provider then sees "/a.strm" relative to the strm
    // folder.
    std::string base = Peers::nginxAuthURL() + dir.substr(Peers::nginxRoot().size()) + "/strm/";
    auto provider =
        WebDAVFileProvider::make(*URL::string(base), URLCredential(Peers::davUser(), Peers::davPassword()));
    EXPECT_EQ(strm("/a.strm", provider), "https://media.example/a.mkv\r\n");
    EXPECT_EQ(strm("/gone.strm", provider), std::nullopt) << "nginx's 404 page is no link";
}

TEST_F(LinkFiles, DriveLinkFilesAreFetchedWithTheDrivesHeadersAndOnlyA2xxCounts) {
    // The item's record, and its bytes at the download address built on the API host.
    fake().route("GET", "/drive/v3/files/g1", [](const DriveFake::Request& r) {
        if (r.queryItem("alt") == std::optional<std::string>("media"))
            return DriveFake::Response::text("https://media.example/g.mkv\n");
        return DriveFake::Response::json(R"({"id":"g1","name":"a.strm","mimeType":"text/plain"})");
    });
    EXPECT_EQ(strm("g1", drive<GoogleDriveFileProvider>("/gd/", "g-token")), "https://media.example/g.mkv\n");
    auto fetched = fake().requests("/drive/v3/files/g1");
    // Reading takes two requests to the same address, first the record and then the bytes, so the
    // second entry is the download.
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[1].queryItem("alt"), "media");
    EXPECT_EQ(fetched[1].header("Authorization"), "Bearer g-token");

    // The 115 item's details, and its link answer keyed by its id.
    auto details = [](json extra) {
        // The base fields are shared and the caller adds the rest, so one helper yields an item
        // with a pick code and, further down, one without.
        json data{{"file_id", "f"}, {"file_name", "b.strm"}, {"file_category", "1"}};
        data.update(extra);
        return DriveFake::Response::json(json{{"code", 0}, {"data", data}}.dump());
    };
    fake().route("GET", "/115/open/folder/get_info", details({{"pick_code", "pc"}}));
    // The download link is built when the request comes in and points back at the fake itself, so
    // the fetch that follows shows up in the same request log.
    fake().route("POST", "/115/open/ufile/downurl", [this](const DriveFake::Request&) {
        return DriveFake::Response::json(
            json{{"code", 0}, {"data", {{"f", {{"url", {{"url", fake().url("/files/b.strm")}}}}}}}}.dump());
    });
    fake().route("GET", "/files/b.strm", DriveFake::Response::text("https://media.example/b.mkv"));
    EXPECT_EQ(strm("f", drive<Drive115FileProvider>("/115")), "https://media.example/b.mkv");
    auto fetch = fake().requests("/files/b.strm");
    ASSERT_EQ(fetch.size(), 1u);
    EXPECT_EQ(fetch[0].header("User-Agent"), "Lumora/" + SharedUtils::appVersion());
    // The link was handed out by the drive and is fetched without the account's token, unlike the
    // Google download above, which needs it.
    EXPECT_EQ(fetch[0].header("Authorization"), "");

    // An error page is not the link file's text.
    fake().route("GET", "/files/b.strm", DriveFake::Response::withStatus(404, "<html>404 Not Found</html>"));
    EXPECT_EQ(strm("f", drive<Drive115FileProvider>("/115")), std::nullopt);
    EXPECT_TRUE(loggedStarting("Failed to get cloud drive strm data"));

    // No access URL: nothing, and no fetch.
    fake().route("GET", "/115/open/folder/get_info", details(json::object()));
    // Earlier reads did fetch this file, so the log is cleared before counting. Without a pick
    // code no link is obtained, and nothing may be downloaded.
    fake().clearLog();
    EXPECT_EQ(strm("f", drive<Drive115FileProvider>("/115")), std::nullopt);
    EXPECT_EQ(fake().requestCount("/files/b.strm"), 0u);
    // No item at all.
    fake().route("GET", "/115/open/folder/get_info",
                 DriveFake::Response::json(R"({"state":false,"code":70005,"message":"file not found"})"));
    EXPECT_EQ(strm("f", drive<Drive115FileProvider>("/115")), std::nullopt);
}

// White space around the address is allowed, but a line break inside it is not, so a file with two
// addresses is refused as a whole. A scheme with no host behind it is refused too, as are local
// paths and local pseudo-devices.
TEST_F(LinkFiles, ThePlayersCheckAcceptsOnlyNetworkAndSourceAddresses) {
    struct Case {
        const char* text;
        bool playable;
    } cases[] = {
        {"https://media.example/a.mkv\n", true},
        {"  http://127.0.0.1:8096/v.mp4\r\n", true},
        {"file:///etc/passwd", false},
        {"/home/user/video.mkv", false},
        {"av://lavfi:testsrc", false},
        {"lavfi://sine", false},
        {"https://a.example/x.mkv\nhttps://b.example/y.mkv", false},
        {"", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SharedUtils::isPlayableStrmAddress(c.text), c.playable);
    }
}

TEST_F(DiscFolders, TheLargestStreamStandsForTheDiscOncePerRun) {
    auto provider = smbProvider();
    auto folder = SmbPeer::makeFolder();
    std::string stream = folder.local + "/Films/Heat/BDMV/STREAM";
    sparse(stream + "/00000.m2ts", 2LL << 30);
    // The LL suffix matters: 25 << 30 does not fit in a 32-bit int, while as a long long it gives
    // 25 GiB.
    sparse(stream + "/00001.m2ts", 25LL << 30);
    sparse(stream + "/00002.m2ts", 1LL << 30);
    std::string streamPath = folder.path + "/Films/Heat/BDMV/STREAM";
    // The lookup starts from the smallest stream, 1 GiB. Getting 00001.m2ts back therefore shows
    // that the folder is listed and sizes are compared, not that the input is returned.
    auto file = itemOf(provider, streamPath + "/00002.m2ts");
    ASSERT_TRUE(file);
    auto found = find(streamPath, T::SMB, provider, file);
    // The name is that of the folder above BDMV, in lower case: ".../Films/Heat/BDMV/STREAM" gives
    // "heat".
    EXPECT_EQ(found.name, "heat");
    ASSERT_TRUE(found.file);
    EXPECT_EQ(found.file->name(), "00001.m2ts");
    EXPECT_TRUE(SharedUtils::handledDiscFolders()->contains(SharedUtils::discFolderKey(*provider, streamPath)));

    // A scan meets the other streams of the same disc as well. The folder is marked by now, so
    // they give neither a name nor a file, and the disc is not listed twice.
    auto again = find(streamPath, T::SMB, provider, itemOf(provider, streamPath + "/00000.m2ts"));
    EXPECT_FALSE(again.name);
    EXPECT_FALSE(again.file);
}

// Two sources holding a disc under the same path each give their disc: the mark is per provider.
TEST_F(DiscFolders, TheSamePathInTwoSourcesIsTwoDiscs) {
    std::vector<std::shared_ptr<LocalFileProvider>> providers;
    for (const char* name : {"first", "second"}) {
        auto root = std::filesystem::path(std::getenv("LUMORA_HOME")) / ("DiscSources-" + UUID().uuidString()) / name;
        sparse((root / "Heat/BDMV/STREAM/00001.m2ts").string(), 4LL << 20);
        // The root is the folder that holds Heat, so both providers know the disc under the very
        // same path and only the provider can tell the two marks apart.
        auto provider = LocalFileProvider::make(URL::fileURLWithPath(root.string()));
        ASSERT_TRUE(provider.ok());
        providers.push_back(*provider);
    }
    for (const auto& provider : providers) {
        SCOPED_TRACE(provider->baseURL()->absoluteString());
        auto found = find("/Heat/BDMV/STREAM", T::Local, provider,
                          std::make_shared<FileObject>(std::nullopt, "00001.m2ts", "/Heat/BDMV/STREAM/00001.m2ts"));
        EXPECT_EQ(found.name, "heat");
        ASSERT_TRUE(found.file);
        EXPECT_EQ(found.file->name(), "00001.m2ts");
    }
}

TEST_F(DiscFolders, AFailedListingLeavesTheFolderForALaterScanAndAnEmptyOneGivesTheNameOnly) {
    auto provider = smbProvider();
    auto folder = SmbPeer::makeFolder();
    std::string streamPath = folder.path + "/Later/BDMV/STREAM";
    // Built by hand, because the folder does not exist yet and there is nothing on the share to
    // look up.
    auto stream = std::make_shared<FileObject>(std::nullopt, "00001.m2ts", streamPath + "/00001.m2ts");
    auto failed = find(streamPath, T::SMB, provider, stream);
    EXPECT_FALSE(failed.name || failed.file);
    EXPECT_TRUE(loggedStarting("Failed to get file contents for bdmv stream "));
    EXPECT_FALSE(SharedUtils::handledDiscFolders()->contains(SharedUtils::discFolderKey(*provider, streamPath)));

    std::filesystem::create_directories(folder.local + "/Later/BDMV/STREAM");
    // The same folder and stream as before, which works only because the failed listing left no
    // mark. The name comes from the path, so an empty folder can still give it, but there is no
    // file to choose.
    auto empty = find(streamPath, T::SMB, provider, stream);
    EXPECT_EQ(empty.name, "later");
    EXPECT_FALSE(empty.file);
}

TEST_F(DiscFolders, ADriveDiscIsListedByItsFolderIdAndGetsItsReadablePath) {
    using Stream = std::tuple<std::string, std::string, int>;
    for (const auto& [id, name, size] :
         std::vector<Stream>{{"disc-s0", "00000.m2ts", 100}, {"disc-s1", "00001.m2ts", 900}})
        if (!aliyunAPI().contains("d1", id))
            aliyunAPI().add({{"file_id", id},
                             {"drive_id", "d1"},
                             {"parent_file_id", "disc-stream-folder"},
                             {"name", name},
                             {"type", "file"},
                             {"file_extension", "m2ts"},
                             {"size", size}});
    auto provider = aliyunDrive();
    // Disc folders are remembered for the process: a folder of its own keeps the test repeatable.
    std::string readable = "/Discs/" + UUID().uuidString() + "/Movie (2019)/BDMV/STREAM";
    auto stream = aliyunFile("disc-s0", "00000.m2ts", readable + "/00000.m2ts",
                             {{"parent_file_id", "disc-stream-folder"}, {"size", 100}});
    // The parent is the folder's id joined to the drive's id. It is what the drive can be asked to
    // list, as the readable path passed to find is no address there.
    ASSERT_EQ(stream->parent(), "disc-stream-folder@d1");
    auto found = find(readable, T::AliyunDrive, provider, stream);
    EXPECT_EQ(found.name, "movie (2019)");
    ASSERT_TRUE(found.file);
    // Of the two streams the one with 900 bytes wins over the one with 100, and its path is again
    // an id with its drive.
    EXPECT_EQ(found.file->path(), "disc-s1@d1");
    // A listing by id does not tell where the folder lies, so the readable path is put together
    // from the folder passed in and the name of the chosen file.
    EXPECT_EQ(found.file->realPath(), readable + "/00001.m2ts");

    // An empty folder on a drive: nothing, and the folder stays unhandled.
    // (The stream is gone from the drive by the time its folder is listed.)
    auto other = AliyunDriveFileObject::make({{"file_id", "disc-e0"},
                                              {"drive_id", "d1"},
                                              {"parent_file_id", "disc-empty-folder"},
                                              {"name", "00000.m2ts"},
                                              {"type", "file"}},
                                             std::string("/Discs/Empty/BDMV/STREAM"));
    ASSERT_TRUE(other);
    auto none = find("/Discs/Empty/BDMV/STREAM", T::AliyunDrive, provider, other);
    // Unlike the share above, where an empty listing still gives the name, a drive folder without
    // entries gives nothing and is left unmarked, so a later scan can try it again.
    EXPECT_FALSE(none.name || none.file);
    EXPECT_FALSE(SharedUtils::handledDiscFolders()->contains(
        SharedUtils::discFolderKey(*provider, "/Discs/Empty/BDMV/STREAM")));
}
