// Which drive source plays and what the options publish; a library item's failure alerts; the
// drives' notices (Baidu once, Aliyun by the membership answer and the do-not-remind toggle).

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/DriveFakeAliyun.h"

#include <fstream>

namespace {

// The address an item holds before a source is chosen. Tests compare against it to see whether the
// choice replaced the item's url or left it alone.
const URL kResolved = *URL::string("https://drive.invalid/original.mkv");

CloudDriveMediaSource transcoded(const std::string& id, bool needsMembership = false) {
    std::optional<URL> url;
    std::optional<std::string> description;
    if (needsMembership)
        description = "membership needed";
    else
        url = URL::string("https://drive.invalid/" + id + ".m3u8");
    return CloudDriveMediaSource(id, url, id, 1280, 720, CloudDriveStatus::finished, CloudDriveMediaSourceDrive::aliyun,
                                 description, false);
}

// Stands for the user's pick of the original in the version menu. It carries no address of its
// own, so choosing it has to leave the item's url as it was resolved.
CloudDriveMediaSource originalMarker() {
    CloudDriveMediaSource s("Original", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            CloudDriveStatus::finished, CloudDriveMediaSourceDrive::aliyun, std::nullopt, false);
    // The constructor takes no such flag, so it is set afterwards.
    s.isOriginal = true;
    return s;
}

// Fixture for launches into the core screen. The test and the launcher hold the same options
// object, so what a launch hands over can be read from options without going through the screen.
class SourceChoice : public LauncherTest {
protected:
    std::shared_ptr<CXOptions> options = std::make_shared<CXOptions>();
    // Filled by the handler set in SetUp. It starts empty for each test, so a count of one means
    // that a single tap opened a single page.
    std::vector<URL> opened;

    void SetUp() override {
        LauncherTest::SetUp();
        // These defaults outlive a test. A reminder flag left set would silence the notice a later
        // test waits for, and a left playback type would change which source is chosen.
        for (const char* key : {"defaultCloudDrivePlaybackType", "isRemindBaiduDrive", "isRemindAliyunDrivePlay"})
            CXDefaults::set(std::nullopt, key);
        // Records the address in place of opening it, and answers true as if the page had opened.
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url);
            return true;
        };
        UIApplication::shared().canOpenURLHandler = [](const URL&) { return true; };
    }
    void TearDown() override {
        // The notice is one shared object, so one still on screen would be seen by the next test.
        CXNoReminderAlert::shared()->dismiss();
        for (const char* key : {"defaultCloudDrivePlaybackType", "isRemindBaiduDrive", "isRemindAliyunDrivePlay"})
            CXDefaults::set(std::nullopt, key);
        LauncherTest::TearDown();
    }
    // Presents the core screen with this test's options, as an entry does.
    void presentScreen() {
        // Set before presenting, so that the launcher and the screen work on the same object the
        // test reads.
        launcher().currentCXOptions = options;
        launcher().presentCoreScreen(from, "", options);
        ASSERT_TRUE(waitFor([&] { return coreScreenUp(); }));
    }
    // Both checks are needed: the superview tells that the shared notice is on screen, and the
    // text tells that it is the one about playing the original rather than another message.
    static bool noticeShowing() {
        auto notice = CXNoReminderAlert::shared();
        return notice->superview() && notice->msgLabel->text() == localized("Aliyun.ThirdParty.Alert.OriginalPlay.Msg");
    }
};

TEST_F(SourceChoice, TheSettingAVersionSwitchAndTheDriveDecideWhichSourcePlays) {
    // One row of input and the expected result. A selected source stands for a version switch and
    // goes before the setting. The provider decides whether there is a choice at all and which
    // stream flag is set, while the item's own kind can force the original.
    struct Case {
        const char* name;
        FileSourceProviderType provider;
        std::optional<FileSourceProviderType> itemSource; // the playable item's own source kind
        std::vector<CloudDriveMediaSource> sources;
        int64_t setting;
        std::optional<CloudDriveMediaSource> selected;
        std::optional<std::string> chosen; // none: no choice made
        std::string url;
        bool aliyunStream, baiduStream;
    };
    const std::string original = kResolved.absoluteString();
    const std::string hd = "https://drive.invalid/HD.m3u8";
    const std::string sd = "https://drive.invalid/SD.m3u8";
    // With setting 0 and FHD, HD, SD listed, FHD has no address because it needs the membership,
    // so HD plays. If FHD is the only one, the original plays. A pick of SD wins over setting 1,
    // but a pick of GONE, which is not in the list, falls back to the setting and gives HD. The
    // row with provider Baidu and an Aliyun item gets HD with the Baidu flag; once the item itself
    // is of the Baidu kind, even a picked HD gives way to the original.
    const Case cases[] = {
        {"original by default", FileSourceProviderType::AliyunDrive, {}, {transcoded("HD")}, 1, {}, "Original",
         original, false, false},
        {"setting 0 takes the first open source", FileSourceProviderType::AliyunDrive, {},
         {transcoded("FHD", true), transcoded("HD"), transcoded("SD")}, 0, {}, "HD", hd, true, false},
        {"setting 0, every source needs the membership", FileSourceProviderType::AliyunDrive, {},
         {transcoded("FHD", true)}, 0, {}, "Original", original, false, false},
        {"a switch to a listed source", FileSourceProviderType::AliyunDrive, {}, {transcoded("HD"), transcoded("SD")},
         1, transcoded("SD"), "SD", sd, true, false},
        {"a switch back to the original", FileSourceProviderType::AliyunDrive, {}, {transcoded("HD")}, 0,
         originalMarker(), "Original", original, false, false},
        {"a switch to a source no longer listed", FileSourceProviderType::AliyunDrive, {}, {transcoded("HD")}, 0,
         transcoded("GONE"), "HD", hd, true, false},
        {"a source without a link leaves the url", FileSourceProviderType::Drive123, {}, {transcoded("FHD", true)}, 1,
         transcoded("FHD", true), "FHD", original, false, false},
        {"Baidu streams are flagged", FileSourceProviderType::BaiduDrive, FileSourceProviderType::AliyunDrive,
         {transcoded("HD")}, 0, {}, "HD", hd, false, true},
        {"a Baidu item always plays its original", FileSourceProviderType::BaiduDrive,
         FileSourceProviderType::BaiduDrive, {transcoded("HD")}, 0, transcoded("HD"), "Original", original, false,
         false},
        {"a 115 item always plays its original", FileSourceProviderType::Drive115, FileSourceProviderType::Drive115,
         {transcoded("HD")}, 0, {}, "Original", original, false, false},
        {"no sources: no choice", FileSourceProviderType::AliyunDrive, {}, {}, 0, {}, {}, original, false, false},
        {"another kind of source: no choice", FileSourceProviderType::WebDAV, {}, {transcoded("HD")}, 0, {}, {},
         original, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New options for each row, or the list published by an earlier row would still be there
        // when a later one expects it empty.
        auto fresh = std::make_shared<CXOptions>();
        launcher().currentCXOptions = fresh;
        CXDefaults::set(c.setting, "defaultCloudDrivePlaybackType");
        PlayableMediaItem item(kResolved);
        item.fileSourceType = c.itemSource;
        // The item is changed in place: its url and stream flags carry the outcome, while the
        // returned source only names it. That is why both are checked.
        auto choice = launcher().chooseCloudMediaSource(item, c.provider, c.sources, c.selected);
        EXPECT_EQ(choice ? std::optional<std::string>(choice->id) : std::nullopt, c.chosen);
        EXPECT_EQ(item.url.absoluteString(), c.url);
        EXPECT_EQ(item.isAliyunStream, c.aliyunStream);
        EXPECT_EQ(item.isBaiduStream, c.baiduStream);
        if (c.chosen) {
            // The original is put in front of the drive's sources, so HD and SD give a list of
            // three.
            ASSERT_EQ(fresh->cloudMediaSourceList.size(), c.sources.size() + 1);
            auto& first = fresh->cloudMediaSourceList.front();
            EXPECT_TRUE(first.isOriginal);
            EXPECT_EQ(first.id, "Original");
            EXPECT_EQ(first.name, localized("MediaSource.Name.Original"));
            // The original's entry keeps the address the item had before the choice, even in rows
            // where item.url now points to HD. Without it there would be no way back to the
            // original.
            EXPECT_EQ(first.url, std::optional<URL>(kResolved));
            EXPECT_FALSE(first.isNeedThirdPartyVIP);
            ASSERT_TRUE(fresh->selectedCloudMediaSource);
            EXPECT_EQ(fresh->selectedCloudMediaSource->id, *c.chosen);
        } else {
            // No choice means that the options stay untouched: not even the entry for the original
            // is added.
            EXPECT_TRUE(fresh->cloudMediaSourceList.empty());
            EXPECT_FALSE(fresh->selectedCloudMediaSource);
        }
    }
    // With the screen closed the choice still applies; nothing is published.
    launcher().currentCXOptions.reset();
    PlayableMediaItem item(kResolved);
    auto choice = launcher().chooseCloudMediaSource(item, FileSourceProviderType::AliyunDrive, {transcoded("HD")},
                                                    transcoded("HD"));
    ASSERT_TRUE(choice);
    EXPECT_EQ(item.url.absoluteString(), "https://drive.invalid/HD.m3u8");
}

// Adds launches of library items, which bring their address, error, sources and membership record
// with them in a LibraryItemLaunch.
class LibraryItemAlerts : public SourceChoice {
protected:
    // Gives a launch without address, error or sources; each test adds what its case needs. The
    // item and the index are held by shared pointers, so copies of the launch refer to the same
    // ones.
    LibraryItemLaunch launchFor(MediaItem item) {
        LibraryItemLaunch in;
        in.from = from;
        in.mediaItem = std::make_shared<MediaItem>(std::move(item));
        in.index = std::make_shared<int>(-1);
        return in;
    }
    // The expiry is stored in the account's database record and not in the item, which only refers
    // to the account by its id. The record therefore has to be updated before the launch.
    MediaItem yun139Item(std::optional<Date> expiry) {
        // The random part of the name keeps the accounts apart when one test calls this several
        // times.
        auto account = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::Yun139,
                                                                      "139-" + UUID().uuidString(), "13900000000",
                                                                      std::nullopt);
        EXPECT_TRUE(account.ok());
        auto record = *account;
        record.tokenExpireDate = expiry;
        EXPECT_TRUE(LocalDBManager::shared().updateFileSourceProvider(record));
        MediaItem item;
        item.fileSourceID = UUID();
        item.fileSourceProviderID = record.id;
        item.fileSourceProviderType = FileSourceProviderType::Yun139;
        item.path = "/a.mkv";
        return item;
    }
    // Shows the launch's alert and closes the player with its OK.
    void expectAlertClosingThePlayer(LibraryItemLaunch in, const std::string& message) {
        // Presents a new screen on each call. The OK at the end closes it again, so calls can
        // follow one another in one test.
        presentScreen();
        launcher().launchLibraryItem(std::move(in));
        // The alert's actual text is printed on failure, which shows at once when another message
        // came up.
        ASSERT_TRUE(waitFor([&] { return alertShowing(message); })) << CXAlert::shared()->messageLabel->text();
        EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Error"));
        // With no cancel button, OK is the one answer offered, and it closes the player.
        EXPECT_TRUE(CXAlert::shared()->cancelBtn->isHidden());
        EXPECT_TRUE(coreScreenUp()) << "the player stays behind the alert";
        tap(*CXAlert::shared()->confirmBtn);
        EXPECT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
        EXPECT_FALSE(isPlayerPresented);
        EXPECT_FALSE(options->playableMediaItem) << "nothing was handed over";
    }
};

TEST_F(LibraryItemAlerts, AnExpiredCloud139TokenIsNamedOnlyWhenItHasExpired) {
    // An expiry of this very moment counts as expired: by the time the launch compares it, the
    // clock stands at or past it.
    expectAlertClosingThePlayer(launchFor(yun139Item(Date::now())), localized("Player.Playback.Failed.TokenExpired"));
    // An account without a stored expiry is treated like an expired one.
    expectAlertClosingThePlayer(launchFor(yun139Item(std::nullopt)), localized("Player.Playback.Failed.TokenExpired"));
    // Still valid: the resolver's error, else "not found".
    auto valid = launchFor(yun139Item(Date(Date::now().timeIntervalSince1970() + 3600)));
    // With the token good for another hour, the resolver's own text is shown unchanged. The launch
    // after this one has no error either and ends in the general message.
    valid.error = NSError("139 resolver failed", 7);
    expectAlertClosingThePlayer(valid, "139 resolver failed");
    expectAlertClosingThePlayer(launchFor(yun139Item(Date(Date::now().timeIntervalSince1970() + 3600))),
                                localized("Player.Playback.Failed.NotExist"));
}

TEST_F(LibraryItemAlerts, AMissingDownloadIsReportedAndAPresentOneIsFoundInTheCurrentContainer) {
    std::string documents = FileManager::defaultManager().documentsDirectory();
    MediaItem download;
    download.path = "/gone.mkv";
    // Unlike the drive items in the other tests, a download has no fileSourceID. Its stored
    // address points into a folder that does not exist.
    auto gone = launchFor(download);
    gone.url = URL::fileURLWithPath("/old/container/Documents/Lumora_Downloads/gone.mkv");
    expectAlertClosingThePlayer(gone, localized("DownloadManager.UI.alert.FileNotExist"));

    std::string folder = documents + "/Lumora_Downloads";
    FileManager::defaultManager().createDirectory(folder, true);
    std::string name = "kept-" + UUID().uuidString() + ".mkv";
    std::string kept = folder + "/" + name;
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the launch looks for it.
    std::ofstream(kept) << "video";
    // Removes the file when the test ends, also when a failed ASSERT returns early.
    struct Cleanup {
        std::string path;
        ~Cleanup() { std::remove(path.c_str()); }
    } cleanup{kept};
    presentScreen();
    // The item's path still says /gone.mkv, so the file can only be found through the name at the
    // end of the stored address.
    auto present = launchFor(download);
    // A stored URL of an earlier container: the file is looked for under today's Documents.
    present.url = URL::fileURLWithPath("/old/container/Documents/Lumora_Downloads/" + name);
    launcher().launchLibraryItem(std::move(present));
    ASSERT_TRUE(waitFor([&] { return options->playableMediaItem.has_value(); }));
    EXPECT_EQ(options->playableMediaItem->url.path(), kept);
}

TEST_F(LibraryItemAlerts, TheUpNextEntryNamesTheEpisodeAndTheListKeepsItsLength) {
    presentScreen();
    MediaItem item;
    item.id = UUID();
    item.fileSourceID = UUID();
    item.fileName = "Show.S01E02.mkv";
    auto in = launchFor(item);
    in.url = URL::string("https://host.invalid/Show.S01E02.mkv");
    in.basicAccessToken = "dXNlcjpwdw==";
    PlaylistPlayableMediaItem other;
    other.mediaItemId = UUID();
    other.title = "Other";
    PlaylistPlayableMediaItem mine;
    mine.mediaItemId = item.id;
    mine.title = "Show";
    mine.episodeName = "The Second";
    // A second entry with the same item id but another episode name: the first match has to supply
    // the name.
    PlaylistPlayableMediaItem laterSame = mine;
    laterSame.episodeName = "Not looked at";
    in.playlist = {other, mine, laterSame};
    *in.index = 1;
    // Worked out before the launch is moved from, since it reads in.url. It is the title without
    // the episode, to which " - The Second" is expected to be added.
    std::string built = PlayableMediaItem::fromMediaItem(item, *in.url).title;
    launcher().launchLibraryItem(std::move(in));
    ASSERT_TRUE(waitFor([&] { return options->playableMediaItem.has_value(); }));
    EXPECT_EQ(options->playableMediaItem->title, built + " - The Second");
    EXPECT_EQ(options->playableMediaItem->episodeName, std::optional<std::string>("The Second"));
    EXPECT_EQ(options->playableMediaItem->basicAccessToken, std::optional<std::string>("dXNlcjpwdw=="));
    // The launcher's reference to the model is weak, so it is locked and checked before use.
    auto model = launcher().playViewModel.lock();
    ASSERT_TRUE(model);
    // All three entries stay, also the two that share an id, and the index still points at the
    // second one.
    EXPECT_EQ(model->playlistItems.get().size(), 3u);
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 1);
}

TEST_F(LibraryItemAlerts, TheBaiduWarningAppearsOnceAndDoesNotHoldTheLaunch) {
    presentScreen();
    MediaItem item;
    item.fileSourceID = UUID();
    item.fileSourceProviderType = FileSourceProviderType::BaiduDrive;
    auto in = launchFor(item);
    in.url = URL::string("https://pan.invalid/a.mkv");
    // Passed as a copy, because the same launch is used again below.
    launcher().launchLibraryItem(in);
    ASSERT_TRUE(waitFor([&] { return alertShowing(localized("BaiduDrive.Warning.Msg")); }));
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Error"));
    // Checked before OK is tapped: showing the warning is enough to set the flag, no answer is
    // needed.
    EXPECT_TRUE(CXDefaults::boolForKey("isRemindBaiduDrive", false));
    // The item arrives while the alert still waits, so the warning does not block playback.
    ASSERT_TRUE(waitFor([&] { return options->playableMediaItem.has_value(); })) << "the launch went on";
    tap(*CXAlert::shared()->confirmBtn);
    EXPECT_TRUE(waitFor([&] { return !CXAlert::shared()->superview(); }));
    EXPECT_TRUE(coreScreenUp()) << "the warning's OK leaves the player open";

    // Cleared so that the wait below sees the second launch's item and not the first one's.
    options->playableMediaItem.reset();
    launcher().launchLibraryItem(in);
    ASSERT_TRUE(waitFor([&] { return options->playableMediaItem.has_value(); }));
    // Gives a second warning time to appear before the test states that there is none.
    MainLoop::runFor(0.3);
    EXPECT_FALSE(CXAlert::shared()->superview()) << "shown once per installation";
}

TEST_F(LibraryItemAlerts, TheAliyunNoticeFollowsTheMembershipAnswerAndItsToggle) {
    // The notice needs two things: a membership answer that says false outright, and sources to
    // choose from. An absent flag or record is not taken as a missing membership.
    struct Case {
        const char* name;
        std::optional<bool> thirdPartyVip;
        bool vipInfo;
        std::vector<CloudDriveMediaSource> sources;
        bool notice;
    };
    const Case cases[] = {
        {"outside-app membership missing", false, true, {transcoded("HD")}, true},
        {"outside-app membership held", true, true, {transcoded("HD")}, false},
        {"membership flag absent", std::nullopt, true, {transcoded("HD")}, false},
        {"no membership record", std::nullopt, false, {transcoded("HD")}, false},
        {"no sources, no choice", false, true, {}, false},
    };
    presentScreen();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the notice of the row before and lets the main loop finish with it, or it would
        // count for this row.
        CXNoReminderAlert::shared()->dismiss();
        MainLoop::runFor(0.3);
        MediaItem item;
        item.fileSourceID = UUID();
        item.fileSourceProviderType = FileSourceProviderType::AliyunDrive;
        auto in = launchFor(item);
        in.url = kResolved;
        in.sources = c.sources;
        if (c.vipInfo) in.aliyunVipInfo = AliyunVipInfo{AliyunVipType::Member, {}, {}, c.thirdPartyVip, {}};
        options->playableMediaItem.reset();
        launcher().launchLibraryItem(in);
        // The item is handed over with or without a notice. After that, rows that expect none
        // still watch for half a second, since a notice could come up late.
        ASSERT_TRUE(waitFor([&] { return options->playableMediaItem.has_value(); }));
        if (c.notice)
            EXPECT_TRUE(waitFor([&] { return noticeShowing(); }));
        else
            EXPECT_FALSE(waitFor([&] { return noticeShowing(); }, 0.5));
    }

    // The purchase button opens the membership page and leaves the player running.
    MediaItem item;
    item.fileSourceID = UUID();
    item.fileSourceProviderType = FileSourceProviderType::AliyunDrive;
    auto in = launchFor(item);
    in.url = kResolved;
    in.sources = {transcoded("HD")};
    in.aliyunVipInfo = AliyunVipInfo{AliyunVipType::Member, {}, {}, false, {}};
    launcher().launchLibraryItem(in);
    ASSERT_TRUE(waitFor([&] { return noticeShowing(); }));
    tap(*CXNoReminderAlert::shared()->confirmBtn);
    // The rows above tapped nothing, so this one address comes from the purchase button.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].absoluteString(), ServiceLinks::aliyunThirdPartyMembershipURL()->absoluteString());
    // Leaves time for a close to happen, so that finding the screen still up means something.
    MainLoop::runFor(0.3);
    EXPECT_TRUE(coreScreenUp());

    // The toggle silences later notices. The purchase's notice goes first, or it would be taken
    // for the next launch's.
    CXNoReminderAlert::shared()->dismiss();
    ASSERT_TRUE(waitFor([&] { return !noticeShowing(); }));
    launcher().launchLibraryItem(in);
    ASSERT_TRUE(waitFor([&] { return noticeShowing(); }));
    tap(*CXNoReminderAlert::shared()->reminderBtn);
    // The toggle is stored as soon as it is tapped; the cancel button after it only closes the
    // notice.
    EXPECT_TRUE(CXDefaults::boolForKey("isRemindAliyunDrivePlay", false));
    tap(*CXNoReminderAlert::shared()->cancelBtn);
    EXPECT_TRUE(waitFor([&] { return !noticeShowing(); }));
    launcher().launchLibraryItem(in);
    EXPECT_FALSE(waitFor([&] { return noticeShowing(); }, 0.5));
}

// The file-source road asks the drive for the membership itself; the notice's purchase button
// there closes the player.
TEST_F(SourceChoice, ADriveFileAsksTheAliyunDriveAndThePurchaseClosesThePlayer) {
    // Static, so the test certificate authority is registered once per process, however often the
    // test is repeated.
    static const bool trusted = URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
    ASSERT_TRUE(trusted);
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    // Points the provider at the local fake drive. It is set before the provider is made.
    UserDefaults::standard()->set(fake.baseURL().c_str(), AliyunDriveFileProvider::hostSettingKey);
    // Takes the host setting away again on any way out of the test, so later tests do not talk to
    // a fake that is gone.
    struct Restore {
        ~Restore() { UserDefaults::standard()->removeObject(AliyunDriveFileProvider::hostSettingKey); }
    } restore;
    // The fake account and the provider's credential use the same token, which ties the membership
    // answer set here to the provider's question.
    AliyunDriveFakeAPI api(fake, "token-a");
    api.setVipInfo({{"identity", "member"}, {"thirdPartyVip", false}});
    auto provider = AliyunDriveFileProvider::make(URLCredential(std::string(), "token-a", URLCredential::Persistence::none),
                                                  std::string("launcher-notice"));

    presentScreen();
    URLPlayRequest request(kResolved);
    FileSource source;
    source.providerType = FileSourceProviderType::AliyunDrive;
    // On this road the sources and the provider travel in the request. No membership record is
    // passed along, so the answer has to come from the provider.
    request.fileSource = source;
    request.fileProvider = provider;
    request.cloudMediaSourceList = {transcoded("HD")};
    MediaItem item;
    item.fileSourceID = UUID();
    item.fileSourceProviderType = FileSourceProviderType::AliyunDrive;
    launcher().launchCloudDriveFile(from, request, item, CoreLaunch(PlayableMediaItem(kResolved)));
    ASSERT_TRUE(waitFor([&] { return noticeShowing(); }));
    ASSERT_TRUE(options->playableMediaItem);
    // SetUp cleared the playback setting, and without one the original is chosen although HD has
    // an address.
    EXPECT_EQ(options->playableMediaItem->url.absoluteString(), kResolved.absoluteString());
    // The original and HD.
    EXPECT_EQ(options->cloudMediaSourceList.size(), 2u);
    tap(*CXNoReminderAlert::shared()->confirmBtn);
    EXPECT_EQ(opened.size(), 1u);
    // Here the purchase closes the player, whereas the library item's notice leaves it open.
    EXPECT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
    EXPECT_FALSE(isPlayerPresented);

    // The membership held, or no answer: no notice.
    for (auto answer : {nlohmann::json{{"identity", "member"}, {"thirdPartyVip", true}},
                        nlohmann::json{{"identity", "member"}}}) {
        CXNoReminderAlert::shared()->dismiss();
        api.setVipInfo(answer);
        // A new screen for each answer, since the purchase above or the previous turn closed the
        // last one.
        presentScreen();
        // Counted before the launch, so that a higher number can only come from a request made
        // after this point.
        size_t asked = fake.requests().size();
        launcher().launchCloudDriveFile(from, request, item, CoreLaunch(PlayableMediaItem(kResolved)));
        // The half second without a notice starts only after the drive was asked; otherwise it
        // could run out before there was an answer to act on.
        ASSERT_TRUE(waitFor([&] { return fake.requests().size() > asked; })) << "the drive was asked";
        EXPECT_FALSE(waitFor([&] { return noticeShowing(); }, 0.5)) << answer.dump();
        if (auto model = launcher().playViewModel.lock()) model->dismissPlayer();
        // Waits until the screen is gone, so that the next turn presents over an empty navigation
        // controller.
        waitFor([&] { return !rootNav->presentedViewController(); });
    }
}

TEST_F(SourceChoice, TheBaiduWarningOnAFileOfTheDriveIsAWarningAndShownOnce) {
    presentScreen();
    URLPlayRequest request(kResolved);
    FileSource source;
    source.providerType = FileSourceProviderType::BaiduDrive;
    request.fileSource = source;
    MediaItem item;
    item.fileSourceID = UUID();
    item.fileSourceProviderType = FileSourceProviderType::BaiduDrive;
    launcher().launchCloudDriveFile(from, request, item, CoreLaunch(PlayableMediaItem(kResolved)));
    ASSERT_TRUE(waitFor([&] { return alertShowing(localized("BaiduDrive.Warning.Msg")); }));
    // The same message has the error title when it comes from a library item; on this road it is
    // titled as a warning.
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Warning"));
    ASSERT_TRUE(waitFor([&] { return options->playableMediaItem.has_value(); }));
    CXAlert::shared()->dismiss();
    // The first alert has to be off the screen, or the last check would find it and take it for a
    // second one.
    waitFor([&] { return !CXAlert::shared()->superview(); });
    options->playableMediaItem.reset();
    // The first launch set the reminder flag, so this one hands over its item without the warning.
    launcher().launchCloudDriveFile(from, request, item, CoreLaunch(PlayableMediaItem(kResolved)));
    ASSERT_TRUE(waitFor([&] { return options->playableMediaItem.has_value(); }));
    EXPECT_FALSE(CXAlert::shared()->superview());
}

} // namespace
