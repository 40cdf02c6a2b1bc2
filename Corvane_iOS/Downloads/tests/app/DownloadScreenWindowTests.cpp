// The downloads screen in the desktop window, used with the mouse as a person uses it: the
// finished segment clicked, a finished video clicked to play, a row dragged open to its swipe
// actions and deleted through the delete alert, and edit mode's Edit and select-all items clicked.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Downloads/DownloadDeleteAlert.h"
#include "Corvane_iOS/Downloads/tests/app/DownloadScreenTestSupport.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "tests/support/DesktopWindow.h"

using namespace desktop;
using namespace downloadtests;

namespace {

class DownloadScreenWindow : public DownloadScreenTest {};

TEST_F(DownloadScreenWindow, SegmentsAPlayASwipeDeleteAndSelectAllWithTheMouse) {
    auto video = seededRecord("Film.mkv", DownloadTaskStatus::finished);
    video.downloadedPath = downloaded("Film.mkv");
    auto tasks = seed({video, seededRecord("other.mkv", DownloadTaskStatus::finished),
                       seededRecord("paused.mkv", DownloadTaskStatus::suspended)});
    Window desktop(30);
    auto nav = std::make_shared<UINavigationController>(UIViewController::make());
    ASSERT_EQ(desktop.open({390, 844}, nav), std::nullopt);
    screen = std::dynamic_pointer_cast<DownloadCenterVC>(
        UIStoryboard::named("Settings")->instantiateViewController("DownloadCenterVC"));
    nav->pushViewController(screen, false);
    ASSERT_TRUE(desktop.pump([&] { return screen->isVisible(); }));
    ASSERT_EQ(table().numberOfRows(), 1);

    auto& segments = *screen->segmentControl;
    desktop.ui->layoutIfNeeded();
    const CGRect second = segments.convert(segments.frameForSegment(1), nullptr);
    click({second.midX(), second.midY()});
    ASSERT_TRUE(desktop.pump([&] { return table().numberOfRows() == 2; }));

    click(desktop.centre(*row(0)));
    ASSERT_TRUE(desktop.pump([&] { return !plays.empty(); }));
    EXPECT_EQ(plays[0], downloaded("Film.mkv"));

    // Dragged left, the row opens on its Delete action.
    const CGRect r = row(1)->convert(row(1)->bounds(), nullptr);
    button(SDL_MOUSEBUTTONDOWN, {r.maxX() - 20, r.midY()});
    for (int step = 1; step <= 8; ++step) desktop::drag({r.maxX() - 20 - 15.0 * step, r.midY()});
    button(SDL_MOUSEBUTTONUP, {r.maxX() - 140, r.midY()});
    ASSERT_TRUE(desktop.pump([&] { return table().swipeActionButtons().size() == 1; }));
    click(desktop.centre(*table().swipeActionButtons()[0]));
    std::shared_ptr<DownloadDeleteAlert> alert;
    ASSERT_TRUE(desktop.pump([&] {
        for (auto& view : desktop.ui->subviews())
            if ((alert = std::dynamic_pointer_cast<DownloadDeleteAlert>(view))) return alert->alpha() > 0.99;
        return false;
    }));
    click(desktop.centre(*alert->deleteTasksOnlyBtn));
    ASSERT_TRUE(desktop.pump([&] { return !manager->contains(tasks[1]) && table().numberOfRows() == 1; }));

    // Edit mode from the bar's Edit item, then select all from the toolbar's item.
    std::shared_ptr<UIView> edit;
    ASSERT_TRUE(desktop.pump([&] { return (edit = barItemView(*nav->navigationBar(), "Edit")) != nullptr; }));
    click(desktop.centre(*edit));
    std::shared_ptr<UIView> selectAll;
    ASSERT_TRUE(desktop.pump([&] {
        return table().isEditing() && !nav->isToolbarHidden() &&
               (selectAll = barItemView(*nav->toolbar(), localized("MenuEdit.SelectAll"))) != nullptr;
    }));
    click(desktop.centre(*selectAll));
    ASSERT_TRUE(desktop.pump([&] { return table().indexPathsForSelectedRows().size() == 1; }));
    EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.DeselectAll"));
    click(desktop.centre(*row(0)));
    ASSERT_TRUE(desktop.pump([&] { return table().indexPathsForSelectedRows().empty(); })) << "a click toggles the row";
    EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.SelectAll"));
}

} // namespace
