#pragma once
// A window on the real clock (the player core plays in real time, so no manual clock), a
// presenting screen inside a navigation controller, and the launcher reset between tests.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Platform/Dispatch/Operation.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "KZPlayerUI/KZDefaults.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/VideoDisplaySink.h"

#include <gtest/gtest.h>

#include <mutex>

#include <functional>
#include <memory>

inline constexpr double kWait = 60;

inline bool waitFor(const std::function<bool()>& condition, double seconds = kWait) {
    return MainLoop::runUntil(condition, seconds);
}

// Notes the media time of the first frame each engine the core screen makes hands to its view,
// then lets the view draw it as usual.
class FirstFrameStamp : public VideoDisplaySink {
public:
    explicit FirstFrameStamp(std::weak_ptr<AVSampleBufferDisplayView> view) : view_(std::move(view)) {}
    void display(const DisplayedFrame& frame) override {
        {
            std::lock_guard lock(mutex_);
            if (!first_) first_ = frame.presentationTime.seconds();
        }
        if (auto view = view_.lock()) view->present(frame);
    }
    std::optional<double> first() const {
        std::lock_guard lock(mutex_);
        return first_;
    }

    // Makes every core-screen engine stamp its frames; the stamps of the latest engine.
    static std::shared_ptr<FirstFrameStamp>& latest() {
        static std::shared_ptr<FirstFrameStamp> stamp;
        return stamp;
    }
    static void install() {
        KZPlayerView::engineFactory = [](const URL& url, std::shared_ptr<KZOptions> options) {
            auto engine = KZPlayerLayer::makeDefaultEngine(url, std::move(options));
            if (auto player = std::dynamic_pointer_cast<KZPlayer>(engine)) {
                auto stamp = std::make_shared<FirstFrameStamp>(player->videoView()->displayView());
                player->videoView()->displayLayer()->setSink(stamp);
                latest() = stamp;
            }
            return engine;
        };
    }

private:
    std::weak_ptr<AVSampleBufferDisplayView> view_;
    mutable std::mutex mutex_;
    std::optional<double> first_;
};

// The layer the open core screen plays in, once it made one.
inline std::shared_ptr<KZPlayerLayer> layerOf(const std::shared_ptr<KZPlayerViewModel>& model) {
    auto coordinator = model ? model->coordinator.lock() : nullptr;
    return coordinator ? coordinator->playerLayer() : nullptr;
}

class LauncherTest : public ::testing::Test {
protected:
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> rootNav;
    std::shared_ptr<UIViewController> from;

    PlayLauncher& launcher() { return PlayLauncher::shared(); }

    void SetUp() override {
        registerAppInterfaceFiles();
        VideoPlayerVC::registerInterfaceFile();
        UIApplication::shared().resetForTesting();
        scene = UIWindowScene::make({390, 844});
        UIApplication::shared().connect(scene);
        window = UIWindow::make(scene);
        window->makeKeyAndVisible();
        from = UIViewController::make();
        rootNav = std::make_shared<UINavigationController>(from);
        window->setRootViewController(rootNav);
        for (const char* key : {"use2_0Core", "resumePlaySetType", "enableCellularSwitchoverAlert",
                                "enableResumeLastPlaybackPostion", "userInterfaceBrightness"})
            CXDefaults::set(std::nullopt, key);
        CXDefaults::set(true, "use2_0Core");
        FirstFrameStamp::install();
        FirstFrameStamp::latest().reset();
        launcher();
        MainLoop::drain();
    }

    void TearDown() override {
        if (auto model = launcher().playViewModel.lock()) model->dismissPlayer();
        CXAlert::shared()->dismiss();
        waitFor([&] { return !rootNav->presentedViewController(); }, 10);
        MainLoop::runFor(0.3);
        launcher().networkStatus = [] { return NetworkInfoDetector::shared().storedStatusType(); };
        launcher().cellularAlert.reset();
        // Thumbnails of items the library stored must not outlive the test (they log at exit).
        auto thumbnails = LocalDBManager::shared().getMediaThumbnailOperationQueue;
        thumbnails->cancelAllOperations();
        waitFor([&] { return thumbnails->operationCount() == 0; }, 30);
        CXDefaults::set(std::nullopt, "use2_0Core");
        window.reset();
        UIApplication::shared().resetForTesting();
        MainLoop::drain();
    }

    // The open core screen's view model, once an item was handed over (its url published).
    std::shared_ptr<KZPlayerViewModel> waitForPlayingModel() {
        std::shared_ptr<KZPlayerViewModel> model;
        waitFor([&] {
            model = launcher().playViewModel.lock();
            return model && model->url.get() && layerOf(model);
        });
        return model;
    }
    bool coreScreenUp() const {
        auto presented = rootNav->presentedViewController();
        return presented && !presented->isBeingDismissed();
    }
    // The shared alert while it is on screen.
    static bool alertShowing(const std::string& message) {
        auto alert = CXAlert::shared();
        return alert->superview() && alert->messageLabel->text() == message;
    }
    static void tap(UIButton& button) { button.sendActions(UIControlEvents::touchUpInside); }
};
