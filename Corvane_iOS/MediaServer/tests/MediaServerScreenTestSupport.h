/*
 * Builds the screen under test and gives tests the means to drive and inspect it. A test stores
 * its servers first and then calls show(), which creates the host and puts the list in it. From
 * then on settle() runs pending work and layout, and waitFor() also moves the clock for changes
 * that arrive later. One group of helpers reads the store and another reads what the list shows,
 * so a test can check saving and display apart. The store, the defaults and the alert are shared
 * by the whole process, so they are reset around each test.
 */
#pragma once
// The media-server tab on the headless host, over the app's shared store emptied of servers
// for each test.

#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerAddVC.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"
#include "Corvane_iOS/MediaServer/MediaServerListSortVC.h"
#include "Corvane_iOS/MediaServer/MediaServerListVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/MediaServer/PlexServerListVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/FailOnUIKitErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The limit in seconds for a wait. A condition that comes true earlier ends the wait at once, so a
// large value costs time only when a test fails.
inline constexpr double kServerWait = 30;

class MediaServerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        clearServers();
        // An empty optional clears the key, so a test can tell whether a selection was stored
        // during its own run.
        CXDefaults::set(std::optional<std::string>(), "selectedMediaServerId");
        UserDefaults::standard()->removeObject("showMediaServerDetailInfo");
        // A sort chosen in one test (the window test flips Name to descending) is not the next one's.
        CXDefaults::set(std::optional<PropertyListValue>(), "embyDefaultSortDict");
        PlexServerFileProvider::isPinSignInActive = false;
    }
    // The order matters: presented screens are dismissed while the navigation controller and the
    // host still exist, the host then runs what is left, and only after that are the list, the
    // controller and the host released. The null checks cover tests that never call show() or
    // create a host.
    void TearDown() override {
        PlexServerFileProvider::isPinSignInActive = false;
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        if (nav && nav->presentedViewController()) nav->dismiss(false);
        if (host) host->drain();
        list.reset();
        nav.reset();
        host.reset();
        UIApplication::shared().openURLHandler = nullptr;
        UserDefaults::standard()->removeObject("showMediaServerDetailInfo");
        clearServers();
    }

    // The loop runs over the listing taken beforehand, so removing records does not disturb it. If
    // the listing fails, nothing is removed.
    static void clearServers() {
        auto& store = LocalDBManager::shared();
        if (auto stored = store.listAllMediaServers())
            for (const auto& s : *stored)
                store.removeMediaServer(s.id);
    }
    // Reads the store anew at each call. A failed read gives an empty vector, the same as a store
    // without servers.
    static std::vector<MediaServer> stored() {
        auto servers = LocalDBManager::shared().listAllMediaServers();
        return servers ? *servers : std::vector<MediaServer>{};
    }
    // Joins the name and the sequence, as in Loft@1, so that one comparison checks both the order
    // and the numbers. A server without a sequence is written with a dash, as in Loft@-.
    static std::vector<std::string> storedNames() {
        std::vector<std::string> out;
        for (const auto& s : stored())
            out.push_back(s.name + "@" + (s.sequence ? std::to_string(*s.sequence) : "-"));
        return out;
    }
    // An Emby-type server stored as the add form stores it.
    static MediaServer addServer(MediaServerType type, const std::string& name, const std::string& host, int64_t port,
                                 const std::string& user = "ann", const std::string& password = "pw",
                                 const std::string& token = "tok-1", const std::string& userId = "u1") {
        MediaServerConfig config;
        config.name = name;
        // An FNOS server is marked twice, by its type and by this flag in its configuration.
        config.isFunOS = type == MediaServerType::FNOS;
        config.server = host;
        config.httpScheme = SchemaType::http;
        config.httpPort = port;
        config.user = user;
        config.password = password;
        config.token = token;
        config.userId = userId;
        config.path = "/emby";
        auto added = LocalDBManager::shared().addMediaServer(type, name, CloudFileConfig(config));
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns one. On failure the caller gets a default server.
        EXPECT_TRUE(added);
        return added ? *added : MediaServer();
    }
    // Identifies the server by its Plex id and two tokens and sets no host, port or user, so its
    // row has no address to show.
    static MediaServer addPlex(const std::string& name, const std::string& serverId) {
        MediaServerConfig config;
        config.name = name;
        config.plexServerId = serverId;
        config.plexAccessToken = "account-token";
        config.token = "server-token";
        auto added = LocalDBManager::shared().addMediaServer(MediaServerType::Plex, name, CloudFileConfig(config));
        EXPECT_TRUE(added);
        return added ? *added : MediaServer();
    }

    // Created on first use. A host that a test has already set is kept.
    HeadlessHost& hostOrPhone() {
        if (!host) host = std::make_unique<HeadlessHost>();
        return *host;
    }
    // The tab's navigation controller with the list on screen and its first load shown.
    std::shared_ptr<MediaServerListVC> show() {
        auto& h = hostOrPhone();
        nav = MediaServerNC::make();
        list = std::dynamic_pointer_cast<MediaServerListVC>(nav->viewControllers().front());
        EXPECT_TRUE(list);
        h.setRoot(nav);
        settle();
        return list;
    }
    void settle() {
        // Work is drained before layout, because it may change the data that the layout then
        // shows. The list's table is laid out last, and only once the list and its view exist.
        hostOrPhone().drain();
        hostOrPhone().window()->layoutIfNeeded();
        if (list && list->listTableView) list->listTableView->layoutIfNeeded();
    }
    // The host's clock is manual: it is moved on a little each round, so that the PIN checks,
    // which come a second apart, fall due.
    bool waitFor(const std::function<bool()>& condition, double seconds = kServerWait) {
        return MainLoop::runUntil(
            [&] {
                // Twenty rounds move the host's clock by one second. The condition is checked
                // after each advance.
                hostOrPhone().advance(0.05);
                return condition();
            },
            seconds);
    }
    // The names shown in the saved-server section, in order.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        // With fewer than two groups only the add section is there, and its rows are not servers.
        // Otherwise the saved servers are the first group.
        if (!list || list->groups.size() < 2) return out;
        for (const auto& item : list->groups.front().items)
            if (auto s = std::get_if<MediaServer>(&item)) out.push_back(s->name);
        return out;
    }
    // Settles first, so the cell reflects the latest data. The result is null when the table has
    // no such cell there, and a pointer kept across a reload may no longer belong to that row.
    std::shared_ptr<MediaServerCell> cell(int row, int section) {
        settle();
        return std::dynamic_pointer_cast<MediaServerCell>(list->listTableView->cellForRow(IndexPath(row, section)));
    }
    // The bar's menu as it is built now.
    std::shared_ptr<UIMenu> barMenu() const {
        if (list->navigationItem.rightBarButtonItems.empty()) return nullptr;
        return list->navigationItem.rightBarButtonItems.front()->menu;
    }
    // Includes the actions inside submenus, in the menu's order.
    static std::vector<std::string> titles(const UIMenu& menu) {
        std::vector<std::string> out;
        for (const auto& a : menu.allActions())
            out.push_back(a->title);
        return out;
    }
    // The first action with that title, or null if there is none. Titles are compared as shown, so
    // callers pass the localized text.
    static std::shared_ptr<UIAction> action(const UIMenu& menu, const std::string& title) {
        for (const auto& a : menu.allActions())
            if (a->title == title) return a;
        return nullptr;
    }
    // Needs the alert to be on screen as well as to carry the text, since the shared alert object
    // exists even when nothing is shown.
    static bool alertShows(const std::string& key) {
        auto alert = CXAlert::shared();
        return alert->superview() && alert->messageLabel && alert->messageLabel->text() == localized(key);
    }
    static std::string screenshotPath(const std::string& name) {
        // When the variable is not set, the path starts at the working directory, as in
        // ./screenshots/mediaserver-order.png.
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    // Declared first and so destroyed last, after the controllers shown in it, which matches the
    // order in TearDown.
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<MediaServerListVC> list;
};
