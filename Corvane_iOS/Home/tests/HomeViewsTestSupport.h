#pragma once
// A headless window (manual clock) with the home section views' interface files registered,
// the scraper's and sync's busy state reset, and the URL opener recorded.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Home/HomeViewInterfaceFiles.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class HomeViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Before anything can make the shared proxy client: it reads its host once.
        sharedScrapperProxy();
        // The app's store as after the launch: its sources reach the sync engine's cached list,
        // which the scraper's walks read.
        SyncCloudPushes::installOn(LocalDBManager::shared());
        registerAppInterfaceFiles();
        registerHomeViewInterfaceFiles();
        CXDefaults::set(std::nullopt, "hasShowRescanFilesTutorialAlert");
        resetBusyState();
        SharedSettings::setLastCorvaneUpdateDate(std::nullopt);
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
        screen = std::make_shared<UIViewController>();
        host.setRoot(screen);
        host.drain();
    }
    void TearDown() override {
        UIApplication::shared().openURLHandler = nullptr;
        resetBusyState();
        CXDefaults::set(std::nullopt, "hasShowRescanFilesTutorialAlert");
        host.drain();
    }

    static void resetBusyState() {
        auto& scrapper = MediaScrapper::shared();
        scrapper.isScrapping = false;
        scrapper.foundFileCount = 0;
        scrapper.finishedFileCount = 0;
        SyncEngine::shared().syncingItemCount_ = 0;
    }

    // A fresh view from its interface file, placed in the window at `frame`.
    template <class View> std::shared_ptr<View> load(const CGRect& frame) {
        auto views = UINib::instantiate(View::className);
        auto view = views.empty() ? nullptr : std::dynamic_pointer_cast<View>(views.front());
        EXPECT_TRUE(view) << View::className;
        if (!view) return nullptr;
        view->setFrame(frame);
        screen->view()->addSubview(view);
        view->layoutIfNeeded();
        host.drain();
        return view;
    }

    // Where screenshots go: build/<dir>/screenshots (LUMORA_BUILD_DIR from CTest), else the
    // working directory's screenshots folder.
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    HeadlessHost host;
    std::shared_ptr<UIViewController> screen;
    std::vector<std::string> opened;
};
