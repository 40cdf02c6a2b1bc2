#pragma once
// A headless main window for the kit's tests, with the kit's interface files registered and
// the kit's user-defaults keys cleared and the shared alert as a new app has it.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerKitInterfaceFiles();
        for (const char* key : {"selectedTabIndex", "selectedMediaServerId", "playedMediaCount", "nextShowRatingCount",
                                "ratingWithLike", "enableDefaultLandscapeDisplay"})
            CXDefaults::set(std::nullopt, key);
        // The Files tab's first-run tutorial would cover the screens under test.
        CXDefaults::set(true, "hasShowTutorialAlert");
        // So would the home tab's player-engine introduction.
        CXDefaults::set(true, "show20CoreIntroAlert");
        freshSharedAlert();
    }

    // The shared alert lives as long as the program: an earlier test leaves it mid pop-in (its
    // scale on, in that test's window) or with its row stacked for good. Each test starts with
    // it as a new app has it: hidden, unplaced, its row as the interface file builds it.
    static void freshSharedAlert() {
        auto alert = CXAlert::shared();
        alert->layer().removeAllAnimations();
        alert->setTransform(CGAffineTransform::identity());
        alert->setAlpha(0);
        alert->removeFromSuperview();
        alert->buttonStackView->setAxis(UIStackView::Axis::horizontal);
        alert->buttonStackView->setDistribution(UIStackView::Distribution::fillEqually);
        alert->buttonStackView->setSpacing(12);
    }

    // Where screenshots go: build/<dir>/screenshots (LUMORA_BUILD_DIR from CTest), else the
    // working directory's screenshots folder.
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    // The visible button with this accessibility identifier under `root`.
    static std::shared_ptr<UIButton> button(UIView& root, const std::string& id) {
        return std::dynamic_pointer_cast<UIButton>(root.viewWithIdentifier(id));
    }
};
