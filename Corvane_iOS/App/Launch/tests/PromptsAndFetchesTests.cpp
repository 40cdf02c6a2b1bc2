#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Type = NWInterface::InterfaceType;

NWPath pathOver(Type type) {
    NWPath path;
    path.status = NWPath::Status::satisfied;
    path.availableInterfaces = {NWInterface{"if0", type, 2}};
    return path;
}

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
    auto member = [](const std::string& fields) {
        return R"({"Lumora": {"languages": [{"en": {)" + fields + "}}]}}";
    };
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
    bool gotImage = true;
    // Nothing listens on port 9 of loopback: the transfer fails at once.
    CXUtils::fetchData(*URL::string("http://127.0.0.1:9/poster.png"), [&](std::shared_ptr<UIImage> i) {
        gotImage = i != nullptr;
        ++calls;
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return calls.load() == 1; }, 10));
    EXPECT_FALSE(gotImage);
}

class CellularCheckTests : public ::testing::Test {
protected:
    void SetUp() override {
        registerKitInterfaceFiles();
        UIApplication::shared().resetForTesting();
        delegate = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = delegate;
        scene = UIWindowScene::make({390, 844});
        delegate->connectedWindowScene = scene;
        UIApplication::shared().connect(scene);
        window = UIWindow::make(scene);
        window->setRootViewController(std::make_shared<UIViewController>());
        window->makeKeyAndVisible();
        CXDefaults::set(std::nullopt, "allowsCellularAccess");
    }
    void TearDown() override {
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
    EXPECT_TRUE(ran);
}

TEST_F(CellularCheckTests, OnMobileDataTheUserDecides) {
    NetworkInfoDetector::shared().handlePathUpdate(pathOver(Type::cellular));
    std::optional<bool> answer;
    CXUtils::checkCellularAccessBeforeDownloadAsync([&](bool a) { answer = a; });
    MainLoop::drain();
    EXPECT_FALSE(answer);
    CXAlert::shared()->cancelAction();
    ASSERT_EQ(answer, false);
    EXPECT_FALSE(CXDefaults::boolForKey("allowsCellularAccess", false));

    answer.reset();
    CXUtils::checkCellularAccessBeforeDownloadAsync([&](bool a) { answer = a; });
    MainLoop::drain();
    CXAlert::shared()->confirmAction();
    ASSERT_EQ(answer, true);
    EXPECT_TRUE(CXDefaults::boolForKey("allowsCellularAccess", false));

    // Confirmed once: no more questions.
    bool ran = false;
    CXUtils::checkCellularAccessBeforeDownload([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ScreenSleep, StaysAwakeWhileSomethingIsBusy) {
    UIApplication::shared().resetForTesting();
    CXUtils::keepScreenAwake();
    MainLoop::drain();
    ASSERT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    BusyFlagsStandIn::shared().syncingItemCount = 1;
    CXUtils::allowScreenSleepIfIdle();
    MainLoop::drain();
    EXPECT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    BusyFlagsStandIn::shared().syncingItemCount = 0;
    CXUtils::allowScreenSleepIfIdle();
    MainLoop::drain();
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
}

} // namespace
