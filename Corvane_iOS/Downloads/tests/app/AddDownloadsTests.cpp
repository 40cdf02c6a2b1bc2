// Adding downloads of library items, browser files and media-server versions: the refusals, the
// records made, the batch orders, and names from servers kept inside the downloads folder.
#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/DriveFakeAliyun.h"
#include "ArdoFileProvider/MediaServer/MediaServerMediaSource.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/SecretStore.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <limits>

namespace downloadtests {
namespace {

class AddDownloads : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        CXDefaults::set(std::nullopt, "isRemindAliyunDriveDownload");
        CXDefaults::set(std::nullopt, "allowsCellularAccess");
        auto stored = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::WebDAV, "Files " + sessionName,
                                                                     std::nullopt, std::nullopt);
        ASSERT_TRUE(stored.ok());
        provider = *stored;
        auto folder = LocalDBManager::shared().addFileSource("Films " + sessionName, "/films", provider, std::nullopt);
        ASSERT_TRUE(folder.ok());
        source = *folder;
    }
    MediaItem item(const std::string& name, FileSourceProviderType type = FileSourceProviderType::WebDAV) {
        MediaItem m;
        m.id = UUID();
        m.path = "/films/" + name;
        m.realPath = m.path;
        m.fileSourceID = source.id;
        m.fileSourceProviderID = provider.id;
        m.fileSourceProviderType = type;
        m.progress = 0.25;
        return m;
    }
    // The app's window, over which the gates' alerts are shown.
    void openAppWindow() {
        registerAppInterfaceFiles();
        UIApplication::shared().resetForTesting();
        appDelegate = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = appDelegate;
        auto scene = UIWindowScene::make({390, 844});
        appDelegate->connectedWindowScene = scene;
        UIApplication::shared().connect(scene);
        window = UIWindow::make(scene);
        window->setRootViewController(std::make_shared<UIViewController>());
        window->makeKeyAndVisible();
    }
    std::vector<std::string> addedNames() {
        std::vector<std::string> names;
        for (const auto& info : manager->taskInfos()) names.push_back(info.fileName);
        return names;
    }
    // A batch entry's answer, taken on the main queue where it arrives.
    template <class Added> struct Answer {
        std::optional<Added> added;
        std::optional<std::string> message;
    };

    FileSourceProvider provider;
    FileSource source;
    std::shared_ptr<AppDelegate> appDelegate;
    std::shared_ptr<UIWindow> window;
};

TEST_F(AddDownloads, ALibraryItemIsRefusedOrRecordedAsTheStoreSays) {
    struct Case {
        std::string name;
        std::function<void(MediaItem&)> change;
        bool added;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"on a drive", [](MediaItem&) {}, true, std::nullopt},
        {"of the app's own storage", [](MediaItem& m) { m.fileSourceProviderType = FileSourceProviderType::Local; },
         false, localized("DownloadManager.UI.alert.FileExist")},
        {"without a provider type", [](MediaItem& m) { m.fileSourceProviderType.reset(); }, false,
         localized("DownloadManager.UI.alert.FileExist")},
        {"whose account is gone", [](MediaItem& m) { m.fileSourceProviderID = UUID(); }, false, std::nullopt},
        {"without a file source", [](MediaItem& m) { m.fileSourceID.reset(); }, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->deleteTasks(manager->downloadTasks(), true);
        auto m = item("Dune.mkv");
        c.change(m);
        std::optional<std::pair<bool, std::optional<std::string>>> answer;
        manager->addDownloadTask(m, [&](bool added, std::optional<std::string> message) { answer = {added, message}; });
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->first, c.added);
        EXPECT_EQ(answer->second, c.message);
        EXPECT_EQ(manager->taskInfos().size(), c.added ? 1u : 0u);
    }

    // The record of an added item, with and without a known size.
    manager->deleteTasks(manager->downloadTasks(), true);
    auto sized = item("Sized.mkv");
    sized.localInfo = MediaItemLocalInfo{};
    sized.localInfo->fileSize = 1234;
    auto unsized = item("Unsized.mkv");
    unsized.cloudDriveFileID = "drive-id-7";
    for (const auto& m : {sized, unsized}) {
        bool done = false;
        manager->addDownloadTask(m, [&](bool, std::optional<std::string>) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }
    auto infos = manager->taskInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].fileName, "Sized.mkv");
    EXPECT_EQ(infos[0].sourcePath, "/films/Sized.mkv");
    EXPECT_EQ(infos[0].fileSize, 1234);
    EXPECT_EQ(infos[0].driverType, CXBackgroundTaskDriverType::WebDAV);
    EXPECT_EQ(infos[0].mediaItemId, sized.id);
    EXPECT_EQ(infos[0].fileSourceProviderId, provider.id);
    EXPECT_EQ(infos[0].fileSourceId, source.id);
    EXPECT_EQ(infos[0].originalMediaItemProgress, 0.25);
    EXPECT_EQ(infos[0].downloadUrl, "");
    EXPECT_EQ(infos[1].fileSize, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(infos[1].cloudDriveFileID, "drive-id-7");
    EXPECT_EQ(loadDownloadTaskInfos().size(), 2u) << "the list is saved";
}

TEST_F(AddDownloads, LibraryBatchesKeepTheirOrderAndTheFirstItemDecides) {
    using Items = std::vector<MediaItem>;
    auto orphan = item("B.mkv");
    orphan.fileSourceProviderID = UUID();
    auto local = item("L.mkv", FileSourceProviderType::Local);
    auto aliyunWithoutAccount = item("Y.mkv", FileSourceProviderType::AliyunDrive);
    aliyunWithoutAccount.fileSourceProviderID.reset();
    struct Case {
        std::string name;
        Items items;
        std::vector<std::string> added;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"skips what cannot be made", {item("A.mkv"), orphan, item("C.mkv")}, {"A.mkv", "C.mkv"}, std::nullopt},
        {"a first local item refuses all", {local, item("D.mkv")}, {}, localized("DownloadManager.UI.alert.FileExist")},
        {"an Aliyun item without its account stops all", {item("E.mkv"), aliyunWithoutAccount}, {}, std::nullopt},
        {"an empty batch", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->deleteTasks(manager->downloadTasks(), true);
        Answer<Items> answer;
        bool onMain = false;
        manager->addDownloadTasks(c.items, [&](Items added, std::optional<std::string> message) {
            onMain = DispatchQueue::isMainThread();
            answer = {std::move(added), std::move(message)};
        });
        ASSERT_TRUE(waitFor([&] { return answer.added.has_value(); }));
        EXPECT_TRUE(onMain);
        std::vector<std::string> names;
        for (const auto& m : *answer.added) names.push_back(m.path.substr(m.path.rfind('/') + 1));
        EXPECT_EQ(names, c.added);
        EXPECT_EQ(answer.message, c.message);
        EXPECT_EQ(addedNames(), c.added);
    }
}

TEST_F(AddDownloads, AnAliyunItemWhoseReminderIsOffIsAddedWithoutAsking) {
    CXDefaults::set(true, "isRemindAliyunDriveDownload");
    std::optional<bool> answer;
    manager->addDownloadTask(item("Aliyun.mkv", FileSourceProviderType::AliyunDrive),
                             [&](bool added, std::optional<std::string>) { answer = added; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_FALSE(CXAlert::shared()->superview()) << "no dialog";
}

TEST_F(AddDownloads, TheAliyunReminderAsksOnlyWhenTheDriveRefusesAndTheUsersChoiceDecides) {
    static const bool trusted = URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
    ASSERT_TRUE(trusted);
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    UserDefaults::standard()->set(fake.baseURL().c_str(), AliyunDriveFileProvider::hostSettingKey);
    AliyunDriveFakeAPI drive(fake, "aliyun-token");
    openAppWindow();
    std::vector<std::string> opened;
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    FileSourceProvider aliyun(UUID(), "Aliyun " + sessionName, FileSourceProviderType::AliyunDrive);
    aliyun.username = "aliyun-user";
    aliyun.token = aesEncrypted("aliyun-token");
    auto& store = LocalDBManager::shared();
    store.managedContext()->performAndWait([&] {
        store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(aliyun);
        ASSERT_TRUE(store.coreDataStack().saveContext());
    });
    auto folder = store.addFileSource("Aliyun films " + sessionName, "/films", aliyun, std::nullopt);
    ASSERT_TRUE(folder.ok());
    auto aliyunItem = [&](const std::string& name) {
        auto made = item(name, FileSourceProviderType::AliyunDrive);
        made.fileSourceProviderID = aliyun.id;
        made.fileSourceID = folder->id;
        return made;
    };
    auto reminder = CXNoReminderAlert::shared();
    auto asking = [&] {
        return reminder->superview() && reminder->msgLabel->text() == localized("Aliyun.ThirdParty.Alert.Download.Msg");
    };
    // A chosen button closes the reminder with a short fade; the next question is a new one.
    auto choose = [&](std::shared_ptr<UIButton> CXNoReminderAlert::*button,
                      void (CXNoReminderAlert::*action)(UIButton&)) {
        ((*reminder).*action)(*((*reminder).*button));
        EXPECT_TRUE(waitFor([&] { return !reminder->superview(); }));
    };
    auto continueDownload = [&] { choose(&CXNoReminderAlert::cancelBtn, &CXNoReminderAlert::cancelAction); };
    auto purchase = [&] { choose(&CXNoReminderAlert::confirmBtn, &CXNoReminderAlert::confirmAction); };

    // The drive grants downloads to third-party apps: no question.
    drive.setVipInfo({{"identity", "member"}, {"thirdPartyVip", true}});
    std::optional<bool> answer;
    manager->addDownloadTask(aliyunItem("Granted.mkv"), [&](bool added, std::optional<std::string>) { answer = added; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_FALSE(asking());
    EXPECT_EQ(fake.requestCount(AliyunDriveFakeAPI::vipInfoPath), 1u) << "the drive is asked";

    // It does not: the reminder asks, and continuing adds the download.
    drive.setVipInfo({{"identity", "member"}, {"thirdPartyVip", false}});
    answer.reset();
    manager->addDownloadTask(aliyunItem("Asked.mkv"), [&](bool added, std::optional<std::string>) { answer = added; });
    ASSERT_TRUE(waitFor(asking));
    EXPECT_FALSE(answer) << "nothing is added while the question is open";
    continueDownload();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);

    // Choosing the purchase page ends the entry silently; the batch answers an empty list.
    bool called = false;
    manager->addDownloadTask(aliyunItem("Bought.mkv"), [&](bool, std::optional<std::string>) { called = true; });
    ASSERT_TRUE(waitFor(asking));
    purchase();
    MainLoop::drain();
    EXPECT_FALSE(called);
    EXPECT_EQ(opened.size(), 1u) << "the purchase page opens";
    Answer<std::vector<MediaItem>> batch;
    manager->addDownloadTasks({item("Other.mkv"), aliyunItem("Batch.mkv")},
                              [&](std::vector<MediaItem> added, std::optional<std::string> message) {
                                  batch = {std::move(added), std::move(message)};
                              });
    ASSERT_TRUE(waitFor(asking));
    purchase();
    ASSERT_TRUE(waitFor([&] { return batch.added.has_value(); }));
    EXPECT_TRUE(batch.added->empty()) << "not even the other drive's item";
    EXPECT_FALSE(batch.message);
    EXPECT_EQ(addedNames(), (std::vector<std::string>{"Granted.mkv", "Asked.mkv"}));

    // "Do not remind me" is kept: the next refused item is added without asking.
    manager->addDownloadTask(aliyunItem("Silenced.mkv"), [](bool, std::optional<std::string>) {});
    ASSERT_TRUE(waitFor(asking));
    reminder->reminderBtnAction(*reminder->reminderBtn);
    continueDownload();
    ASSERT_TRUE(waitFor([&] { return addedNames().size() == 3; }));
    EXPECT_TRUE(CXDefaults::boolForKey("isRemindAliyunDriveDownload", false));
    answer.reset();
    manager->addDownloadTask(aliyunItem("Quiet.mkv"), [&](bool added, std::optional<std::string>) { answer = added; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_FALSE(asking());

    UIApplication::shared().openURLHandler = nullptr;
    UserDefaults::standard()->set(std::nullopt, AliyunDriveFileProvider::hostSettingKey);
    for (auto& task : manager->downloadTasks()) task->cancel();
    UIApplication::shared().resetForTesting();
}

TEST_F(AddDownloads, OnMobileDataARefusedQuestionEndsTheEntrySilently) {
    // The question is an alert of the app's window.
    registerAppInterfaceFiles();
    UIApplication::shared().resetForTesting();
    auto delegate = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = delegate;
    auto scene = UIWindowScene::make({390, 844});
    delegate->connectedWindowScene = scene;
    UIApplication::shared().connect(scene);
    auto window = UIWindow::make(scene);
    window->setRootViewController(std::make_shared<UIViewController>());
    window->makeKeyAndVisible();
    NWPath path;
    path.status = NWPath::Status::satisfied;
    path.availableInterfaces = {NWInterface{"if0", NWInterface::InterfaceType::cellular, 2}};
    NetworkInfoDetector::shared().handlePathUpdate(path);
    bool called = false;
    manager->addDownloadTask(item("Mobile.mkv"), [&](bool, std::optional<std::string>) { called = true; });
    ASSERT_TRUE(waitFor([] { return CXAlert::shared()->superview() != nullptr; }));
    CXAlert::shared()->cancelAction();
    MainLoop::drain();
    EXPECT_FALSE(called);
    EXPECT_TRUE(manager->taskInfos().empty());
    // Confirmed, the download is added and mobile data stays allowed.
    manager->addDownloadTask(item("Mobile.mkv"), [&](bool, std::optional<std::string>) { called = true; });
    ASSERT_TRUE(waitFor([] { return CXAlert::shared()->superview() != nullptr; }));
    CXAlert::shared()->confirmAction();
    ASSERT_TRUE(waitFor([&] { return called; }));
    EXPECT_EQ(manager->taskInfos().size(), 1u);
    EXPECT_TRUE(CXDefaults::boolForKey("allowsCellularAccess", false));
    path.availableInterfaces = {NWInterface{"if0", NWInterface::InterfaceType::wifi, 2}};
    NetworkInfoDetector::shared().handlePathUpdate(path);
    MainLoop::drain();
    UIApplication::shared().resetForTesting();
}

TEST_F(AddDownloads, BrowserFilesCarryTheLibraryProgressAndPickCodeAndLocalOnesAreRefused) {
    auto stored = item("Known.mkv");
    stored.progress = 0.5;
    ASSERT_TRUE(LocalDBManager::shared().saveNewMediaItem(stored, std::nullopt, std::nullopt, true).ok());
    auto known = std::make_shared<FileObject>(std::nullopt, "Known.mkv", "/films/Known.mkv");
    known->setSize(4096);
    known->setPickCode115("pc-1");
    auto other = std::make_shared<FileObject>(std::nullopt, "Other.mkv", "/films/Other.mkv");
    using Files = std::vector<std::shared_ptr<FileObject>>;
    Answer<Files> answer;
    manager->addDownloadTasks(Files{known, other, known}, nullptr, source, provider,
                              [&](Files added, std::optional<std::string> message) { answer = {added, message}; });
    ASSERT_TRUE(waitFor([&] { return answer.added.has_value(); }));
    EXPECT_EQ(answer.added->size(), 3u);
    EXPECT_FALSE(answer.message);
    auto infos = manager->taskInfos();
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].originalMediaItemProgress, 0.5);
    EXPECT_EQ(infos[0].pickCode115, "pc-1");
    EXPECT_EQ(infos[0].fileSize, 4096);
    EXPECT_EQ(infos[0].mediaItemId, std::nullopt);
    EXPECT_EQ(infos[1].originalMediaItemProgress, std::nullopt);
    // Both are added; the second takes a free name when it is moved in.
    EXPECT_EQ(infos[2].sourcePath, infos[0].sourcePath);

    auto local = provider;
    local.type = FileSourceProviderType::Local;
    std::optional<std::pair<bool, std::optional<std::string>>> single;
    manager->addDownloadTask(known, nullptr, source, local,
                             [&](bool added, std::optional<std::string> message) { single = {added, message}; });
    ASSERT_TRUE(waitFor([&] { return single.has_value(); }));
    EXPECT_FALSE(single->first);
    EXPECT_EQ(single->second, std::string()) << "present, but empty";
    answer = {};
    manager->addDownloadTasks(Files{known}, nullptr, source, local,
                              [&](Files added, std::optional<std::string> message) { answer = {added, message}; });
    ASSERT_TRUE(waitFor([&] { return answer.added.has_value(); }));
    EXPECT_TRUE(answer.added->empty());
    EXPECT_EQ(answer.message, std::string());
    EXPECT_EQ(manager->taskInfos().size(), 3u);
}

MediaServerMediaSource version(std::string id, std::optional<std::string> path, bool link = true) {
    MediaServerMediaSource v;
    v.id = std::move(id);
    v.path = std::move(path);
    if (link) v.downloadURL = URL::string("http://127.0.0.1:9/Items/" + *v.id + "/Download");
    return v;
}

TEST_F(AddDownloads, ServerVersionsKeepTheirOrderAndNamesStayInTheDownloadsFolder) {
    std::vector<MediaServerMediaSource> versions = {version("v1", "/media/One%20Film.mkv"),
                                                    version("v2", "/media/Two.mkv", false),
                                                    version("v3", "/media/%zz.mkv"),
                                                    version("v4", std::nullopt),
                                                    version("v5", "/media/Five.mkv")};
    versions[4].size = 777;
    std::optional<std::vector<MediaServerMediaSource>> added;
    manager->append(versions, [&](std::vector<MediaServerMediaSource> answer) { added = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return added.has_value(); }));
    std::vector<std::string> ids;
    for (const auto& v : *added) ids.push_back(*v.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"v1", "v5"}));
    auto infos = manager->taskInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].fileName, "One Film.mkv");
    EXPECT_EQ(infos[0].sourcePath, "/media/One Film.mkv");
    EXPECT_EQ(infos[0].driverType, CXBackgroundTaskDriverType::MediaServer);
    EXPECT_EQ(infos[0].fileSize, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(infos[0].fileSourceProviderId && infos[0].fileSourceId);
    EXPECT_EQ(infos[1].fileSize, 777);

    // A decoded path that ends in "..", holds a separator or control characters.
    struct Case {
        std::string path;
        std::string name;
    };
    for (const auto& c : {Case{"/media/..", "download"}, Case{"/media/%2E%2E", "download"},
                          Case{"/media/a%2F..%2F..%2Fescape.mkv", "escape.mkv"},
                          Case{"/media/bad%0Aname%00.mkv", "bad_name_.mkv"}, Case{"/media/back%5C..", "back_.."}}) {
        SCOPED_TRACE(c.path);
        std::optional<bool> answer;
        manager->addDownloadTask(version("x", c.path), [&](bool ok) { answer = ok; });
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        ASSERT_TRUE(*answer);
        EXPECT_EQ(manager->taskInfos().back().fileName, c.name);
    }
}

TEST_F(AddDownloads, ServerVersionsWhoseBuildersFinishThirdFirstAreAddedInTheirOwnOrder) {
    // Each builder waits for its turn once it has built: the third finishes first, then the
    // first, then the second.
    const std::vector<size_t> finishOrder = {2, 0, 1};
    std::vector<std::shared_ptr<DispatchSemaphore>> turns;
    for (size_t i = 0; i < finishOrder.size(); ++i) turns.push_back(std::make_shared<DispatchSemaphore>(0));
    std::mutex mutex;
    std::vector<size_t> finished;
    CXDataTaskManager::Options options{"org.lumora.tests." + sessionName + ".order", {}};
    options.serverVersionBuilt = [&](size_t position) {
        EXPECT_TRUE(turns[position]->wait(60)) << position;
        std::lock_guard lock(mutex);
        finished.push_back(position);
        auto next = std::find(finishOrder.begin(), finishOrder.end(), position) + 1;
        if (next != finishOrder.end()) turns[*next]->signal();
    };
    manager = CXDataTaskManager::make(options);
    CXDataTaskManager::replaceShared(manager);
    manager->downloadTaskQueue()->setSuspended(true);  // the records are what is looked at
    turns[finishOrder[0]]->signal();

    std::optional<std::vector<MediaServerMediaSource>> added;
    manager->append({version("v1", "/media/One.mkv"), version("v2", "/media/Two.mkv"), version("v3", "/media/Three.mkv")},
                    [&](std::vector<MediaServerMediaSource> answer) { added = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return added.has_value(); }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(finished, finishOrder) << "the builders finished in the order 3, 1, 2";
    }
    std::vector<std::string> ids;
    for (const auto& v : *added) ids.push_back(*v.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"v1", "v2", "v3"}));
    EXPECT_EQ(addedNames(), (std::vector<std::string>{"One.mkv", "Two.mkv", "Three.mkv"}));
}

TEST_F(AddDownloads, TheStoredListHoldsNoTokenPasswordOrServerKeyAndAServerLinkComesBack) {
    struct Case {
        CXBackgroundTaskDriverType driver;
        std::string link, stored, loaded;
    };
    const std::string server = "http://127.0.0.1:8096/Items/1/Download?api_key=SECRETKEY&mediaSourceId=m1";
    const std::vector<Case> cases = {
        {CXBackgroundTaskDriverType::BaiduDrive, "https://127.0.0.1/file?fid=1&access_token=TOKEN1",
         "https://127.0.0.1/file?fid=1", "https://127.0.0.1/file?fid=1"},
        {CXBackgroundTaskDriverType::WebDAV, "http://user:PASSWORD@127.0.0.1:8080/dav/a.mkv",
         "http://127.0.0.1:8080/dav/a.mkv", "http://127.0.0.1:8080/dav/a.mkv"},
        {CXBackgroundTaskDriverType::MediaServer, server, "http://127.0.0.1:8096/Items/1/Download?mediaSourceId=m1", server},
        {CXBackgroundTaskDriverType::MediaServer,
         "http://127.0.0.1:32400/library/parts/1/file.mkv?download=1&X-Plex-Token=PLEXKEY#x",
         "http://127.0.0.1:32400/library/parts/1/file.mkv?download=1#x",
         "http://127.0.0.1:32400/library/parts/1/file.mkv?download=1&X-Plex-Token=PLEXKEY#x"},
    };
    std::vector<CXDownloadTaskInfo> infos;
    for (const auto& c : cases) {
        CXDownloadTaskInfo info;
        info.taskIdentifier = makeDownloadTaskIdentifier();
        info.fileName = "f.mkv";
        info.startTime = Date::now();
        info.sourcePath = "/f.mkv";
        info.driverType = c.driver;
        info.downloadUrl = c.link;
        infos.push_back(info);
        EXPECT_EQ(storedDownloadUrl(c.link), c.stored) << c.link;
    }
    saveDownloadTaskInfos(infos);
    auto bytes = UserDefaults::standard()->data(kDownloadTaskInfosKey);
    ASSERT_TRUE(bytes);
    const std::string written(bytes->bytes().begin(), bytes->bytes().end());
    for (const char* secret : {"TOKEN1", "PASSWORD", "SECRETKEY", "PLEXKEY"})
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    auto loaded = loadDownloadTaskInfos();
    ASSERT_EQ(loaded.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(loaded[i].downloadUrl, cases[i].loaded);

    // A deleted download takes its sealed link with it.
    auto task = std::make_shared<CXDownloadTask>();
    task->setTaskInfo(infos[2]);
    manager->deleteTask(task, false);
    auto kept = SecretStore::shared().get(downloadLinkSecretName(infos[2].taskIdentifier));
    ASSERT_TRUE(kept.ok());
    EXPECT_FALSE(*kept);
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(SafeDownloadFileName, ReducesAnyTextToOneNameInsideTheFolder) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c : {Case{"film.mkv", "film.mkv"}, Case{"", "download"}, Case{".", "download"},
                          Case{"..", "download"}, Case{"a/b", "a_b"}, Case{"a\\b", "a_b"},
                          Case{std::string("nul\0x", 5), "nul_x"}, Case{"tab\there\x7f", "tab_here_"},
                          Case{"...", "..."}, Case{"Ünïcode 映画.mkv", "Ünïcode 映画.mkv"},
                          // Past a file name's 255 bytes: cut on a character, the extension kept.
                          Case{repeated("映", 100) + ".mkv", repeated("映", 78) + ".mkv"},
                          Case{repeated("a", 300), repeated("a", 240)},
                          Case{repeated("b", 250) + "." + repeated("c", 30), repeated("b", 240)}})
        EXPECT_EQ(safeDownloadFileName(c.in), c.out) << c.in;
}

} // namespace
} // namespace downloadtests
