/*
 * Tests which subtitle files are offered with a video and how they reach the device. Playback
 * information is requested through a helper that waits for the completion and checks that it came
 * once with its context. Remote sources (an SMB share and fake cloud drives) have their subtitles
 * copied into a folder derived from the record and the video's folder, while local files are
 * returned by path. The autoload setting is global to a test, so it has to be set before the
 * playback information is requested.
 */
#include "Corvane_iOS/Accounts/tests/PlayRoadFixture.h"

#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"

using json = nlohmann::json;
using T = FileSourceProviderType;

namespace {

class SubtitlesBesideVideo : public PlayRoadTest {
protected:
    static std::shared_ptr<FileObject> named(const std::string& name) {
        return std::make_shared<FileObject>(std::nullopt, name, "/" + name);
    }
    static std::vector<std::string> namesOf(const std::vector<std::shared_ptr<FileObject>>& files) {
        std::vector<std::string> out;
        for (const auto& f : files)
            out.push_back(f->name());
        return out;
    }

    // The playback information, asked on a thread of its own; waits for the one completion.
    SharedUtils::PlaybackInfo playbackInfo(std::shared_ptr<FileObject> video,
                                           std::vector<std::shared_ptr<FileObject>> subs,
                                           std::shared_ptr<FileProviderBasic> provider,
                                           std::optional<FileSourceProvider> record) {
        // The counter and the promise are shared with the callback, because the detached thread
        // may still hold them after this function has returned.
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto got = std::make_shared<std::promise<SharedUtils::PlaybackInfo>>();
        // Captures by value, so the thread owns its own copies of the arguments.
        std::thread([=] {
            SharedUtils::getPlaybackInfo(video, std::string("ctx"), subs, provider, record,
                                         [calls, got](SharedUtils::PlaybackInfo info) {
                                             // Setting a promise twice throws, so just the first
                                             // call delivers the value. Later calls are still
                                             // counted and fail the check below.
                                             if (++*calls == 1) got->set_value(std::move(info));
                                         });
        }).detach();
        auto future = got->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        auto info = future.get();
        // any_cast needs the exact type, which is why the context is passed as a std::string and
        // not as a literal.
        EXPECT_EQ(std::any_cast<std::string>(info.context), "ctx");
        EXPECT_EQ(calls->load(), 1);
        return info;
    }
};

} // namespace

TEST_F(SubtitlesBesideVideo, SameNameMatchingFollowsTheNameRule) {
    // The pairs show the edges of the rule: letter case is ignored, and an episode tag such as
    // S01E02 is enough when the rest of the name is written differently. "Episode 1" must not
    // match "Episode 10", so a shared beginning alone doesn't count.
    struct Case {
        const char* video;
        const char* subtitle;
        bool match;
    } cases[] = {
        {"Movie.2020.mkv", "Movie.2020.en.srt", true},        {"movie.2020.mkv", "MOVIE.2020.srt", true},
        {"show.s01e02.mkv", "Show - S01E02 [chs].ass", true}, {"show.s01e02.mkv", "Show - S01E03.ass", false},
        {"Episode 1.mkv", "Episode 10.en.srt", false},        {"Movie.mkv", "Other.srt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.video) + " / " + c.subtitle);
        // With one candidate in the list, the result has size 1 for a match and 0 otherwise.
        auto matched = SharedUtils::sameNameSubtitleFiles({named(c.subtitle)}, named(c.video));
        EXPECT_EQ(matched.size(), c.match ? 1u : 0u);
    }
    // "b.Movie.srt" contains the video's name but doesn't start with it, so it is left out like
    // "x.srt".
    auto kept = SharedUtils::sameNameSubtitleFiles(
        {named("b.Movie.srt"), named("Movie.zh.srt"), named("x.srt"), named("Movie.en.srt")},
        named("Movie.mkv"));
    EXPECT_EQ(namesOf(kept), (std::vector<std::string>{"Movie.zh.srt", "Movie.en.srt"}))
        << "given order kept";
}

TEST_F(SubtitlesBesideVideo, TheListToCopyFollowsTheSettingAndThe115Limit) {
    auto files = [](int n) {
        std::vector<std::shared_ptr<FileObject>> list;
        for (int i = 0; i < n; ++i)
            list.push_back(named("s" + std::to_string(i) + ".srt"));
        return list;
    };
    // Setting 2 takes the whole folder, while 0 and 1 keep the same-name files. For 115 the whole
    // folder is taken up to 5 files: with 6 the choice falls back to the same-name ones, whereas
    // Aliyun still gets its 9.
    struct Case {
        T kind;
        int64_t setting;
        int all;
        bool expectAll;
    } cases[] = {
        {T::SMB, 2, 4, true},       {T::WebDAV, 1, 4, false},  {T::SMB, 0, 4, false},
        {T::Drive115, 2, 6, false}, {T::Drive115, 2, 5, true}, {T::AliyunDrive, 2, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind) + " setting " + std::to_string(c.setting) + " files " +
                     std::to_string(c.all));
        auto all = files(c.all);
        // One same-name file against at least four in total, so the size alone tells which list
        // was chosen.
        std::vector<std::shared_ptr<FileObject>> same{all.front()};
        auto chosen = SharedUtils::subtitlesToCopy(c.kind, c.setting, all, same);
        EXPECT_EQ(chosen.size(), c.expectAll ? all.size() : same.size());
    }
    EXPECT_TRUE(SharedUtils::copiesSubtitles(T::SMB));
    EXPECT_TRUE(SharedUtils::copiesSubtitles(T::Premiumize));
    // Local files can be read where they are, and without a known source kind there is nothing to
    // copy from.
    EXPECT_FALSE(SharedUtils::copiesSubtitles(T::Local));
    EXPECT_FALSE(SharedUtils::copiesSubtitles(T::otherDrives));
    EXPECT_FALSE(SharedUtils::copiesSubtitles(std::nullopt));
}

TEST_F(SubtitlesBesideVideo, SMBSubtitlesAreCopiedOnceIntoTheFoldersCopyFolderAndReused) {
    auto provider = smbProvider();
    auto folder = SmbPeer::makeFolder();
    writeFile(folder.local + "/Movie.2020.mkv", "video");
    writeFile(folder.local + "/Second.mkv", "video");
    // Deliberately unsorted, so the sorted result below cannot come from the input order.
    const std::vector<std::string> subs{"Movie.2020.en.srt", "Other.srt", "a.ass", "Movie.2020.zh.ass"};
    // The text contains the file's own name, so a copy filled from the wrong file would be
    // noticed.
    for (const auto& s : subs)
        writeFile(folder.local + "/" + s, "1\n00:00:01,000 --> 00:00:02,000\n" + s + "\n");
    std::vector<std::shared_ptr<FileObject>> subtitleFiles;
    for (const auto& s : subs)
        subtitleFiles.push_back(itemOf(provider, folder.path + "/" + s));
    FileSourceProvider record(UUID(), "nas", T::SMB);
    setAutoload(2);

    auto first =
        playbackInfo(itemOf(provider, folder.path + "/Movie.2020.mkv"), subtitleFiles, provider, record);
    ASSERT_TRUE(first.url);
    EXPECT_TRUE(first.url->absoluteString().starts_with("smb://"));
    // The order is by character code, which puts capitals before small letters: "Other.srt" comes
    // before "a.ass". Setting 2 is why files that don't match the video are included.
    EXPECT_EQ(names(first.subtitlePaths),
              (std::vector<std::string>{"Movie.2020.en.srt", "Movie.2020.zh.ass", "Other.srt", "a.ass"}))
        << "every file of the folder, sorted";
    std::string copyFolder = std::filesystem::path(first.subtitlePaths.front()).parent_path().string();
    // The folder name is a hash of the record id and the path of the video's folder. Two videos in
    // one folder therefore share the copies, and the same path on another account gets a separate
    // folder.
    EXPECT_EQ(copyFolder, FileManager::defaultManager().documentsDirectory() + "/SMB_Subs/" +
                              sha256String(record.id.uuidString() + folder.path));
    EXPECT_EQ(readText(first.subtitlePaths.front()), readText(folder.local + "/Movie.2020.en.srt"));

    // Changed on the server: the copy made for the first video is what the second one gets.
    writeFile(folder.local + "/Other.srt", "changed");
    auto second =
        playbackInfo(itemOf(provider, folder.path + "/Second.mkv"), subtitleFiles, provider, record);
    // The video is a different one but the folder is the same, so the paths have to be identical.
    EXPECT_EQ(second.subtitlePaths, first.subtitlePaths);
    // The old text proves that the existing copy was used without a new download.
    EXPECT_NE(readText(copyFolder + "/Other.srt"), "changed");

    // Setting 1 and no same-name file: nothing to copy, the URL still comes.
    setAutoload(1);
    // No subtitle is named like "Second", so the list stays empty even though copies from the
    // earlier calls are in the folder.
    auto none = playbackInfo(itemOf(provider, folder.path + "/Second.mkv"), subtitleFiles, provider, record);
    EXPECT_TRUE(none.url);
    EXPECT_TRUE(none.subtitlePaths.empty());
}

TEST_F(SubtitlesBesideVideo, LocalSourcesGetThePathsOfEveryFileWhateverTheSetting) {
    auto local = LocalFileProvider::makeForDocuments();
    std::string docs = FileManager::defaultManager().documentsDirectory();
    for (const char* name : {"v.mkv", "v.srt", "x.srt", "y.ass"})
        writeFile(docs + "/Local/" + name, "x");
    std::vector<std::shared_ptr<FileObject>> subs;
    for (const char* name : {"v.srt", "x.srt", "y.ass"})
        subs.push_back(std::make_shared<FileObject>(std::nullopt, name, std::string("/Local/") + name));
    // Setting 0 would limit a remote source to same-name files; here "x.srt" and "y.ass" must
    // still come back.
    setAutoload(0);
    auto info = playbackInfo(std::make_shared<FileObject>(std::nullopt, "v.mkv", "/Local/v.mkv"), subs, local,
                             FileSourceProvider(UUID(), "Local", T::Local));
    // The paths point at the original files under Documents, which shows that nothing was copied.
    EXPECT_EQ(info.subtitlePaths, (std::vector<std::string>{docs + "/Local/v.srt", docs + "/Local/x.srt",
                                                            docs + "/Local/y.ass"}));
    // No source record: the same local rule, whatever the provider.
    auto bare = playbackInfo(std::make_shared<FileObject>(std::nullopt, "v.mkv", "/Local/v.mkv"), subs, local,
                             std::nullopt);
    EXPECT_EQ(bare.subtitlePaths.size(), 3u);
}

TEST_F(SubtitlesBesideVideo, AnErrorPageNeverBecomesASubtitleAndServerNamesStayInTheCopyFolder) {
    // The drive hands out links to its own subtitle files; one of them answers with an error page.
    fake().route("POST", "/2/files/get_temporary_link", [this](const DriveFake::Request& r) {
        // The requested path is built into the link, so "/Films/good.srt" leads to the route
        // "/files/Films/good.srt" and each file can get its own answer.
        auto path = json::parse(r.body)["path"].get<std::string>();
        return DriveFake::Response::json(json{{"link", fake().url("/files" + path)}}.dump());
    });
    fake().route("GET", "/files/Films/good.srt",
                 DriveFake::Response::text("1\n00:00:01,000 --> 00:00:02,000\nok\n"));
    fake().route("GET", "/files/Films/broken.srt",
                 DriveFake::Response::withStatus(404, "<html>Not Found</html>"));
    fake().route("GET", "/files/Films/escape.srt", DriveFake::Response::text("outside"));
    auto provider = drive<DropboxFileProvider>("/dbx/");
    FileSourceProvider record(UUID(), "box", T::Dropbox);
    auto video = driveFile<DropboxFileObject>("/Films/movie.mkv", "movie.mkv", "/Films/movie.mkv");
    // The display name tries to climb two folders up, while the path used for the download is an
    // ordinary one.
    auto escaping =
        driveFile<DropboxFileObject>("/Films/escape.srt", "../../escape.srt", "/Films/escape.srt");
    std::vector<std::shared_ptr<FileObject>> subs{
        driveFile<DropboxFileObject>("/Films/good.srt", "good.srt"),
        driveFile<DropboxFileObject>("/Films/broken.srt", "broken.srt"), escaping};
    setAutoload(2);
    auto info = playbackInfo(video, subs, provider, record);
    // The name is cut down to its last part, "escape.srt". The file that answered 404 is left out
    // without spoiling the other two.
    ASSERT_EQ(names(info.subtitlePaths), (std::vector<std::string>{"escape.srt", "good.srt"}));
    // Asks the app for the folder instead of taking it from a result, so the check doesn't depend
    // on the paths being tested.
    auto folder = SharedUtils::subtitleCopyFolder(record, *video);
    ASSERT_TRUE(folder);
    for (const auto& path : info.subtitlePaths)
        EXPECT_EQ(std::filesystem::path(path).parent_path().string(), *folder)
            << "copies stay in the copy folder";
    EXPECT_FALSE(std::filesystem::exists(*folder + "/broken.srt")) << "no copy of an error page";
    EXPECT_TRUE(loggedStarting("Failed to get cloud drive subtitle data"));
    // Counts the entries in the folder, including ones the result list would not mention.
    auto leftovers =
        std::distance(std::filesystem::directory_iterator(*folder), std::filesystem::directory_iterator());
    // The two are the good copy and the renamed one; a partly written file from the failed
    // download would make it three.
    EXPECT_EQ(leftovers, 2) << "no temporary file left behind";

    // Once served properly, the missing subtitle is fetched: nothing wrong was kept for good.
    fake().route("GET", "/files/Films/broken.srt", DriveFake::Response::text("fixed"));
    // The same call with the same record and video uses the same folder, where the missing file is
    // looked for again.
    auto again = playbackInfo(video, subs, provider, record);
    EXPECT_EQ(names(again.subtitlePaths), (std::vector<std::string>{"broken.srt", "escape.srt", "good.srt"}));
}

TEST_F(SubtitlesBesideVideo, The115FetchSendsItsUserAgentAndGoogleItsBearerToken) {
    // Answers with a link made from the pick code: "pc-sub" gives "/115files/pc-sub". The data is
    // keyed by an id, as in "id-pc-sub", so the reader cannot rely on a fixed key.
    fake().route("POST", "/115/open/ufile/downurl", [this](const DriveFake::Request& r) {
        auto code = *r.formField("pick_code");
        return DriveFake::Response::json(
            json{{"code", 0}, {"data", {{"id-" + code, {{"url", {{"url", fake().url("/115files/" + code)}}}}}}}}.dump());
    });
    fake().route("GET", "/115files/pc-sub", DriveFake::Response::text("sub"));
    fake().route("GET", "/115/open/user/info",
                 DriveFake::Response::json(R"({"code":0,"data":{"user_id":1}})"));
    // An empty list of streams, so the video has no streaming address to offer here and the test
    // can concentrate on the subtitle.
    fake().route("GET", "/115/open/video/play", DriveFake::Response::json(R"({"code":0,"data":{"video_url":[]}})"));
    auto video = driveFile<Drive115FileObject>("v", "movie.mkv", "/115/movie.mkv");
    // The pick codes of video and subtitle differ, which keeps their download links apart in the
    // request log.
    video->setPickCode115("pc-video");
    auto sub = driveFile<Drive115FileObject>("s", "movie.srt", "/115/movie.srt");
    sub->setPickCode115("pc-sub");
    auto info = playbackInfo(video, {sub}, drive<Drive115FileProvider>("/115"),
                             FileSourceProvider(UUID(), "115", T::Drive115));
    EXPECT_EQ(names(info.subtitlePaths), std::vector<std::string>{"movie.srt"});
    auto fetches = fake().requests("/115files/pc-sub");
    // Exactly one fetch, so the header checks cannot be satisfied by some other request.
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].header("User-Agent"), "Lumora/" + SharedUtils::appVersion());
    // The link is fetched without a bearer token; the user agent is what this drive needs.
    EXPECT_EQ(fetches[0].header("Authorization"), "");

    fake().route("GET", "/gfiles/sub.srt", DriveFake::Response::text("sub"));
    auto gvideo = driveFile<GoogleDriveFileObject>("gv", "g.mkv", "/G/g.mkv");
    gvideo->setDownloadURL(fake().url("/gfiles/g.mkv"));
    auto gsub = driveFile<GoogleDriveFileObject>("gs", "sub.srt", "/G/sub.srt");
    // Google files carry their download address themselves, so no request for a link has to be set
    // up first.
    gsub->setDownloadURL(fake().url("/gfiles/sub.srt"));
    auto ginfo = playbackInfo(gvideo, {gsub}, drive<GoogleDriveFileProvider>("/gd/", "google-access"),
                              FileSourceProvider(UUID(), "g", T::GoogleDrive));
    // The token is also handed out with the playback information, for whoever opens the video's
    // URL.
    EXPECT_EQ(ginfo.googleToken, "google-access");
    ASSERT_EQ(fake().requests("/gfiles/sub.srt").size(), 1u);
    // The subtitle download must carry the same token as the provider's credential.
    EXPECT_EQ(fake().requests("/gfiles/sub.srt")[0].header("Authorization"), "Bearer google-access");

    // A Google provider without a credential: no token, the URL still comes.
    auto bare = GoogleDriveFileProvider::make(std::nullopt);
    // An empty subtitle list keeps downloads out of this check, leaving the URL and the absent
    // token.
    auto none = playbackInfo(gvideo, {}, bare, FileSourceProvider(UUID(), "g", T::GoogleDrive));
    EXPECT_TRUE(none.url);
    EXPECT_FALSE(none.googleToken);
}
