#pragma once
// What the library list's and the search's screen tests share: the app's shared store seeded
// afresh for each test (the home library and its people), a headless host with a navigation
// controller, long presses on a row or tile of the two media views, menu look-ups, and store
// triggers that make a write fail.

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITableView.h"
#include "tests/support/seed/HomeLibrarySeed.h"
#include "tests/support/seed/ListLibrarySeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The first view of type T below `in`, depth first.
template <class T> std::shared_ptr<T> findView(UIView& in) {
    for (const auto& sub : in.subviews()) {
        if (auto hit = std::dynamic_pointer_cast<T>(sub)) return hit;
        if (auto deeper = findView<T>(*sub)) return deeper;
    }
    return nullptr;
}

// The visible button furthest right below `view`: a bar's menu button.
inline std::shared_ptr<UIButton> rightmostButton(UIView& view, std::shared_ptr<UIButton> best = nullptr) {
    for (const auto& sub : view.subviews()) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(sub); button && !button->isHidden())
            if (!best || button->convert(button->bounds().origin, nullptr).x > best->convert(best->bounds().origin, nullptr).x)
                best = button;
        best = rightmostButton(*sub, best);
    }
    return best;
}

class LibraryScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
        writeHomeSettings({.show20CoreIntroAlert = true, .hasShowRescanFilesTutorialAlert = true});
        writeListSettings({});
        library = seedHomeLibrary(LocalDBManager::shared());
        people = seedListPeople(LocalDBManager::shared());
    }
    // After the screen's own clean-up has let its work finish and dropped the screen.
    void TearDown() override {
        for (const char* trigger : {"refuse_UPDATE", "refuse_DELETE", "refuse_INSERT"})
            execOnStore(std::string("DROP TRIGGER IF EXISTS ") + trigger);
        nav.reset();
        host.reset();
        writeListSettings({});
        UIScreen::main()->setBounds({390, 844});
    }
    // Menus, alerts and presented screens a test left open.
    void closeOverlays() {
        if (auto menu = UIMenuView::current()) menu->dismiss();
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        if (nav && nav->presentedViewController()) nav->dismiss(false);
    }
    HeadlessHost& hostOrPhone() {
        if (!host) host = std::make_unique<HeadlessHost>();
        return *host;
    }
    // A navigation controller over a plain root page, on the host.
    void showRoot() {
        auto& h = hostOrPhone();
        auto root = std::make_shared<UIViewController>();
        root->title = "Root";
        nav = std::make_shared<UINavigationController>(root);
        h.setRoot(nav);
        h.drain();
    }

    // A long press on item `row` of the view shown, scrolled into sight: the menu it opens, or none.
    std::shared_ptr<UIMenu> pressItem(UITableView& table, UICollectionView& grid, bool showsGrid, size_t row) {
        if (auto shown = UIMenuView::current()) shown->dismiss();
        host->drain();
        const IndexPath at(static_cast<int>(row), 0);
        std::shared_ptr<UIView> target;
        if (showsGrid) {
            grid.scrollToItem(at, UICollectionView::ScrollPosition::centeredVertically, false);
            grid.layoutIfNeeded();
            if (auto tile = std::dynamic_pointer_cast<MediaGridCell>(grid.cellForItem(at)))
                target = tile->mediaCoverImgView.lock();
        } else {
            if (auto rect = table.rectForRow(at)) table.setContentOffset({0, std::max(0.0, rect->minY() - 100)});
            table.layoutIfNeeded();
            if (auto cell = table.cellForRow(at)) target = cell->contentView();
        }
        if (!target) {
            ADD_FAILURE() << "item " << row << " is not on screen";
            return nullptr;
        }
        const CGRect b = target->bounds();
        host->longPress(target->convert(CGPoint{b.midX(), b.midY()}, nullptr), 1.0);
        host->drain();
        auto shown = UIMenuView::current();
        return shown ? shown->menu() : nullptr;
    }
    // Runs the entry `key` of item `row`'s menu, the menu closed first.
    void chooseItemEntry(UITableView& table, UICollectionView& grid, bool showsGrid, size_t row, const char* key) {
        auto menu = pressItem(table, grid, showsGrid, row);
        ASSERT_TRUE(menu);
        auto entry = action(*menu, key);
        ASSERT_TRUE(entry) << key;
        if (auto shown = UIMenuView::current()) shown->dismiss();
        entry->perform();
    }
    static std::shared_ptr<UIAction> action(const UIMenu& menu, const std::string& key) {
        for (const auto& a : menu.allActions())
            if (a->title == localized(key)) return a;
        return nullptr;
    }
    static std::vector<std::string> actionTitles(const UIMenu& menu) {
        std::vector<std::string> out;
        for (const auto& a : menu.allActions()) out.push_back(a->title);
        return out;
    }
    static ::testing::AssertionResult execOnStore(const std::string& sql) {
        return ::execOnStore(storeFilePath(LocalDBManager::shared()), sql);
    }
    // Makes the store refuse every `what` (INSERT, UPDATE or DELETE) on `table`.
    static ::testing::AssertionResult refuse(const std::string& what, const std::string& table) {
        return refuseOnStore(storeFilePath(LocalDBManager::shared()), what, table);
    }
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    HomeLibrary library;
    ListPeople people;
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<UINavigationController> nav;
};
