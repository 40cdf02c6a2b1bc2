/*
 * Exercises helpers that decide on a prompt or fetch something: the choice of a what's-new notice
 * from JSON, an image download, the question before using mobile data, the screen's idle timer and
 * the saving of cloud thumbnails. Many results arrive through the main loop or a queue, so the
 * tests drain or wait before they check. The mobile data tests feed paths straight into the shared
 * NetworkInfoDetector and answer the shared CXAlert in code. The thumbnail tests serve pictures
 * from a local HttpFake, wait for the save queue and read the file back.
 */
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Type = NWInterface::InterfaceType;

// A usable path with a single interface, so that its type alone tells Wi-Fi from mobile data.
NWPath pathOver(Type type) {
    NWPath path;
    path.status = NWPath::Status::satisfied;
    path.availableInterfaces = {NWInterface{"if0", type, 2}};
    return path;
}

// The wanted entries are deliberately not the first: another app comes before Lumora, and Chinese
// comes before English. Taking the first member at either level would give the wrong notice.
const char* document = R"({
  "Other": {"languages": [{"en": {"title": "x", "url": "https://x", "buttonTitle": "b"}}]},
  "Lumora": {"languages": [
    {"zh": {"title": "新", "content": "", "url": "https://lumora.example/zh", "buttonTitle": "看"}},
    {"en": {"title": "New", "content": "Things", "url": "https://lumora.example/en", "buttonTitle": "See"}}
  ]}
})";

TEST(WhatsNewNotice, PicksTheLanguageMemberAndAppliesTheShowRule) {
    auto en = CXUtils::whatsNewNotice(document, "Lumora", "fr"); // French reads the English member
    ASSERT_TRUE(en);
    EXPECT_EQ(en->title, "New");
    EXPECT_EQ(en->content, "Things");
    EXPECT_EQ(en->url, "https://lumora.example/en");
    auto zh = CXUtils::whatsNewNotice(document, "Lumora", "zh");
    ASSERT_TRUE(zh); // a title without content is shown
    EXPECT_EQ(zh->buttonTitle, "看");
    EXPECT_FALSE(CXUtils::whatsNewNotice(document, "Missing", "en"));
}

TEST(WhatsNewNotice, DocumentsThatShowNothing) {
    // Wraps the given fields as the English member of Lumora, so those cases differ in their
    // fields alone. For example, "title": "t" becomes {"Lumora": {"languages": [{"en": {"title":
    // "t"}}]}}.
    auto member = [](const std::string& fields) {
        return R"({"Lumora": {"languages": [{"en": {)" + fields + "}}]}}";
    };
    // The last three entries bypass the helper and break the structure itself: languages is an
    // object and not a list, the root is a list, and the text is not JSON. Each must give no
    // notice rather than an exception.
    const std::string cases[] = {
        member(R"("title": "", "content": "", "url": "https://a", "buttonTitle": "b")"), // nothing to say
        member(R"("title": "t", "url": "", "buttonTitle": "b")"),                       // no link
        member(R"("title": "t", "url": "https://a")"),                                  // no button
        member(R"("title": 3, "url": "https://a", "buttonTitle": "b")"),                // wrong type
        member(R"("title": "t", "url": "http://a", "buttonTitle": "b")"),               // not https
        member(R"x("title": "t", "url": "javascript:alert(1)", "buttonTitle": "b")x"),    // not a web page
        R"({"Lumora": {"languages": {}}})",
        R"([1, 2])",
        "not json",
    };
    for (auto& json : cases) EXPECT_FALSE(CXUtils::whatsNewNotice(json, "Lumora", "en")) << json;
}

TEST(FetchData, CompletesWithNoImageWhenNothingArrives) {
    std::atomic<int> calls{0};
    // Starts as true, so the final false shows that the callback ran and was given no image.
    bool gotImage = true;
    // Nothing listens on port 9 of loopback: the transfer fails at once.
    CXUtils::fetchData(*URL::string("http://127.0.0.1:9/poster.png"), [&](std::shared_ptr<UIImage> i) {
        gotImage = i != nullptr;
        ++calls;
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return calls.load() == 1; }, 10));
    EXPECT_FALSE(gotImage);
}

// Supplies a connected scene with a visible window for the question to appear in, and starts
// without a stored consent.
class CellularCheckTests : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        UIApplication::shared().resetForTesting();
        delegate = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = delegate;
        scene = UIWindowScene::make({390, 844});
        delegate->connectedWindowScene = scene;
        UIApplication::shared().connect(scene);
        window = UIWindow::make(scene);
        window->setRootViewController(std::make_shared<UIViewController>());
        window->makeKeyAndVisible();
        // A consent left by an earlier test would let the download go ahead without a question.
        CXDefaults::set(std::nullopt, "allowsCellularAccess");
    }
    void TearDown() override {
        // The detector is shared, so leaving it on mobile data would change the result of later
        // tests.
        NetworkInfoDetector::shared().handlePathUpdate(pathOver(Type::wifi));
        MainLoop::drain();
        UIApplication::shared().resetForTesting();
    }
    bool alertShowing() { return CXAlert::shared()->superview() != nullptr && !CXAlert::shared()->isHidden(); }
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UIWindow> window;
};

TEST_F(CellularCheckTests, OnWifiTheDownloadProceedsAtOnce) {
    NetworkInfoDetector::shared().handlePathUpdate(pathOver(Type::wifi));
    bool ran = false;
    CXUtils::checkCellularAccessBeforeDownload([&] { ran = true; });
    // Checked without draining the main loop: on Wi-Fi the callback runs before the call returns.
    EXPECT_TRUE(ran);
}

TEST_F(CellularCheckTests, OnMobileDataTheUserDecides) {
    NetworkInfoDetector::shared().handlePathUpdate(pathOver(Type::cellular));
    std::optional<bool> answer;
    CXUtils::checkCellularAccessBeforeDownloadAsync([&](bool a) { answer = a; });
    // Lets the alert come up before it is answered.
    MainLoop::drain();
    // This asks whether the optional is empty, meaning that no answer has come yet. After the
    // cancel it holds false, which is why the check there compares the value instead.
    EXPECT_FALSE(answer);
    CXAlert::shared()->cancelAction();
    ASSERT_EQ(answer, false);
    // A refusal is not remembered, so the next download asks again.
    EXPECT_FALSE(CXDefaults::boolForKey("allowsCellularAccess", false));

    // Emptied so that the earlier refusal cannot be taken for the answer to the second question.
    answer.reset();
    CXUtils::checkCellularAccessBeforeDownloadAsync([&](bool a) { answer = a; });
    MainLoop::drain();
    CXAlert::shared()->confirmAction();
    ASSERT_EQ(answer, true);
    EXPECT_TRUE(CXDefaults::boolForKey("allowsCellularAccess", false));

    // Confirmed once: no more questions.
    bool ran = false;
    // The path is still mobile data. The stored consent alone lets the callback run, and it does
    // so within the call.
    CXUtils::checkCellularAccessBeforeDownload([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ScreenSleep, StaysAwakeWhileSomethingIsBusy) {
    UIApplication::shared().resetForTesting();
    CXUtils::keepScreenAwake();
    MainLoop::drain();
    ASSERT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    // One item still syncing counts as busy, so the request below to allow sleep must leave the
    // idle timer disabled.
    SyncEngine::shared().syncingItemCount_ = 1;
    CXUtils::allowScreenSleepIfIdle();
    MainLoop::drain();
    EXPECT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    // With nothing left to sync, the same request now succeeds. It is made again, as the earlier
    // one had no effect.
    SyncEngine::shared().syncingItemCount_ = 0;
    CXUtils::allowScreenSleepIfIdle();
    MainLoop::drain();
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
}

} // namespace

#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "tests/support/HttpFake.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>

namespace {

// A cloud-drive file as the library scan records it (the launch code and the model share
// this one type).
VideoFileObject cloudFile(std::optional<std::string> id, std::string path, std::optional<std::string> link) {
    VideoFileObject file;
    file.id = std::move(id);
    file.path = std::move(path);
    file.thumbnailLink = std::move(link);
    file.isFromCloudDrive = true;
    return file;
}

// A small picture encoded as `format` ("png" or "jpeg").
std::string encodedPicture(const char* format, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height);
    // A new pixbuf has undefined pixels, so it is filled to give the encoder known content.
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
    // Copied with its explicit size, because encoded pictures contain zero bytes, and copied
    // before the buffer is released with g_free.
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

struct SavedPicture {
    std::string format;
    int width = 0, height = 0;
};

// The format comes from the file's content and not from its name, so a PNG merely stored as ".jpg"
// would be noticed. A missing or unreadable file gives no value.
std::optional<SavedPicture> readPicture(const std::string& path) {
    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
    if (!format) return std::nullopt;
    return SavedPicture{gdk_pixbuf_format_get_name(format), width, height};
}

TEST(CloudThumbnail, TheLinkIsKeptAsAJPEGUnderTheDigestOfIdAndPath) {
    HttpFake server;
    server.route("/p.png", HttpFake::Response::bytes(encodedPicture("png", 8, 6), "image/png"));
    server.route("/p.jpg", HttpFake::Response::bytes(encodedPicture("jpeg", 5, 4), "image/jpeg"));
    server.route("/page", HttpFake::Response::text("<html>not a picture</html>", "text/html"));
    // The body is a valid picture, so the error status alone must be what prevents the save.
    server.route("/gone", HttpFake::Response::withStatus(404, encodedPicture("png", 2, 2)));
    auto folder = FFmpegThumbnailManager::shared().thumbnailDirectory().path();
    // The file name is the digest of the id followed directly by the path, plus ".jpg": "f1" and
    // "/Movies/a.mkv" give the digest of "f1/Movies/a.mkv". Without an id the path alone is used.
    struct Case {
        const char* name;
        std::optional<std::string> id;
        std::string path;
        std::optional<std::string> link;
        std::string expectedName; // empty: nothing is written
        int width, height;
    } cases[] = {
        {"png with id", std::string("f1"), "/Movies/a.mkv", server.url("/p.png"),
         sha256String("f1/Movies/a.mkv") + ".jpg", 8, 6},
        {"jpeg without id", std::nullopt, "/Movies/b.mkv", server.url("/p.jpg"),
         sha256String("/Movies/b.mkv") + ".jpg", 5, 4},
        {"no link", std::string("f3"), "/c.mkv", std::nullopt, "", 0, 0},
        {"link is no URL", std::string("f4"), "/d.mkv", std::string(""), "", 0, 0},
        {"not a picture", std::string("f5"), "/e.mkv", server.url("/page"), "", 0, 0},
        {"not found", std::string("f6"), "/f.mkv", server.url("/gone"), "", 0, 0},
        {"nothing listening", std::string("f7"), "/g.mkv", std::string("http://127.0.0.1:9/x.png"), "", 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Worked out for the failing cases too, so there is a definite place where no file may
        // appear.
        auto target = folder + "/" + sha256String(c.id.value_or("") + c.path) + ".jpg";
        // The thumbnail folder may hold a file from an earlier run. After the removal, an existing
        // file must come from this save.
        FileManager::defaultManager().removeItem(target);
        CXUtils::saveCloudThumbnail(cloudFile(c.id, c.path, c.link));
        CXUtils::saveCloudThumbnailQueue()->sync([] {}); // the save has run
        if (c.expectedName.empty()) {
            EXPECT_FALSE(FileManager::defaultManager().fileExists(target));
            continue;
        }
        EXPECT_EQ(target, folder + "/" + c.expectedName);
        auto saved = readPicture(target);
        ASSERT_TRUE(saved);
        // Holds for the PNG source as well: it is encoded again as JPEG and keeps its size of 8 by
        // 6.
        EXPECT_EQ(saved->format, "jpeg");
        EXPECT_EQ(saved->width, c.width);
        EXPECT_EQ(saved->height, c.height);
    }
}

TEST(CloudThumbnail, ASuccessfulSaveReplacesTheOldFileAndAFailedOneKeepsIt) {
    HttpFake server;
    server.route("/p.png", HttpFake::Response::bytes(encodedPicture("png", 7, 3), "image/png"));
    server.route("/page", HttpFake::Response::text("not a picture"));
    // Both saves below use the same id and path and therefore aim at this one file.
    auto target = FFmpegThumbnailManager::shared().thumbnailDirectory().path() + "/" +
                  sha256String("r1/r.mkv") + ".jpg";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the save begins.
    std::ofstream(target) << "old";
    CXUtils::saveCloudThumbnail(cloudFile(std::string("r1"), "/r.mkv", server.url("/page")));
    CXUtils::saveCloudThumbnailQueue()->sync([] {});
    std::ifstream old(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old)), {}), "old");

    CXUtils::saveCloudThumbnail(cloudFile(std::string("r1"), "/r.mkv", server.url("/p.png")));
    CXUtils::saveCloudThumbnailQueue()->sync([] {});
    auto saved = readPicture(target);
    // The text "old" cannot be read as a picture, so a JPEG 7 pixels wide proves that the second
    // save replaced the file.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->format, "jpeg");
    EXPECT_EQ(saved->width, 7);
}

} // namespace
