// Every interface file is registered at start-up, in one place: each registered nib and screen
// builds an object of the class it is named after, and every view class the app loads from a
// nib finds its nib without any screen having been opened first. Each test runs in a fresh
// process under CTest, so "at start-up" means only registerAppInterfaceFiles() ran.
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/AliyunUpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Cloud189UpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Drive115UpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/RenameFileObjectAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Sources/CloudDriveVIPPromoteAlert.h"
#include "Corvane_iOS/Files/Sources/RenameFileSourceAlert.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/OpenVideoLinkAlert.h"
#include "Corvane_iOS/SharedUI/PlaylistAddCell.h"
#include "Corvane_iOS/SharedUI/RatingAlert.h"
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIViewController.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <memory>
#include <map>
#include <set>

namespace {

// The unqualified class name of an object, as the interface file is named after it.
template <class T> std::string className(const T& object) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status), std::free);
    std::string full = status == 0 && name ? name.get() : typeid(object).name();
    auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

TEST(InterfaceFiles, EveryRegisteredNibAndScreenBuildsTheClassItIsNamedAfter) {
    HeadlessHost host;
    registerAppInterfaceFiles();
    const auto nibs = UINib::registeredNames();
    ASSERT_FALSE(nibs.empty());
    // Their owner (a controller, the header menu) takes these nibs' top view: a plain one, or
    // the view that lays out the editor.
    const std::map<std::string, std::string> ownedNibs = {{"AddToPlaylistVC", "UIView"},
                                                          {"CXDownloadFloatingVC", "FloatingContent"},
                                                          {"EditCorvaneVC", "UIView"},
                                                          {"EditMediaInfoVC", "EditorRoot"},
                                                          {"HeaderMenu", "UIView"},
                                                          {"MediaTypeListVC", "UIView"},
                                                          {"PlexServerListVC", "UIView"}};
    for (const auto& name : nibs) {
        SCOPED_TRACE(name);
        auto objects = UINib::instantiate(name);
        ASSERT_FALSE(objects.empty());
        ASSERT_TRUE(objects.front());
        auto owned = ownedNibs.find(name);
        EXPECT_EQ(className(*objects.front()), owned != ownedNibs.end() ? owned->second : name);
    }
    const auto screens = UIStoryboard::registeredIdentifiers();
    ASSERT_FALSE(screens.empty());
    for (const auto& [storyboard, identifier] : screens) {
        SCOPED_TRACE(storyboard + "/" + identifier);
        auto board = UIStoryboard::named(storyboard);
        ASSERT_TRUE(board);
        auto screen = board->instantiateViewController(identifier);
        ASSERT_TRUE(screen);
        EXPECT_EQ(className(*screen), identifier);
        EXPECT_EQ(screen->storyboardIdentifier, identifier);
    }
    // The storyboards the app opens by name have their first screens.
    for (const char* storyboard : {"Main", "Files"}) {
        auto board = UIStoryboard::named(storyboard);
        ASSERT_TRUE(board) << storyboard;
        EXPECT_TRUE(board->instantiateInitialViewController()) << storyboard;
    }
    MainLoop::drain();
}

template <class View> void expectRegistered() {
    EXPECT_TRUE(UINib::exists(View::nibName())) << View::nibName();
}
template <class View> void expectLoadable() {
    EXPECT_TRUE(loadFromNib<View>()) << View::nibName();
}
template <class... Views> void expectRegisteredAndLoadable() {
    // Asked before any load, which would register on its own.
    (expectRegistered<Views>(), ...);
    (expectLoadable<Views>(), ...);
}

TEST(InterfaceFiles, EveryViewTheAppLoadsFromANibFindsItAtStartUp) {
    HeadlessHost host;
    registerAppInterfaceFiles();
    expectRegisteredAndLoadable<CXAlert, CXNoReminderAlert, CXLoadingView, CXDataLoadingView, RatingAlert,
                                AddNewPlaylistAlert, OpenVideoLinkAlert, RenamePlaylistAlert, PlaylistAddCell,
                                RenameFileSourceAlert, CloudDriveVIPPromoteAlert, RenameFileObjectAlert,
                                AliyunUpgradeBottomView, Cloud189UpgradeBottomView, Drive115UpgradeBottomView,
                                AddFileSourceAlert>();
    EXPECT_FALSE(CXAlert::shared()->superview()) << "no load failed";
    MainLoop::drain();
}

} // namespace
