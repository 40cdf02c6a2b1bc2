// Screenshots of the list for review: rows and tiles on a phone and a tablet, the loading and
// empty views, and edit mode with a selection.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include <condition_variable>
#include <mutex>

namespace {

using ListScreenshots = ListScreenTest;

// One device to photograph. `name` goes into the trace and the file names, so two entries with the
// same name would overwrite each other's pictures.
struct Device {
    const char* name;
    bool pad;
    CGSize size;
};
const Device kDevices[] = {{"phone", false, {390, 844}}, {"tablet", true, {1180, 820}}};

// The old host is destroyed before the new one is built, so two never exist at once. The phone's
// size reaches only the screen: its host is built without arguments and keeps its own default
// size, so a new phone size in the table would not resize the window.
void useDevice(std::unique_ptr<HeadlessHost>& host, const Device& d) {
    host.reset();
    host = d.pad ? std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, d.size) : std::make_unique<HeadlessHost>();
    UIScreen::main()->setBounds(d.size);
}

TEST_F(ListScreenshots, RowsTilesAndEditModeOnPhoneAndTablet) {
    for (const auto& d : kDevices) {
        for (bool grid : {true, false}) {
            SCOPED_TRACE(std::string(d.name) + (grid ? " grid" : " list"));
            list.reset();
            nav.reset();
            useDevice(host, d);
            // Stored before the list opens, so that it comes up in the wanted view: 0 gives the
            // tiles of the collection view, 1 the rows of the table.
            writeListSettings({.mediaListDisplayType = int64_t{grid ? 0 : 1}});
            open(MediaDisplayType::recentlyAdd);
            host->advance(0.5);
            ASSERT_FALSE(grid ? list->listCollectionView->visibleCells().empty() : list->listTableView->visibleCells().empty());
            const std::string base = std::string("list-") + d.name + (grid ? "-grid" : "-rows");
            ASSERT_FALSE(host->saveSnapshot(screenshotPath(base)).has_value());
            list->beginEditingMode();
            if (grid) {
                list->listCollectionView->selectItem(IndexPath(1, 0), false, {});
                list->listCollectionView->selectItem(IndexPath(2, 0), false, {});
            } else {
                list->listTableView->selectRow(IndexPath(1, 0), false, UITableView::ScrollPosition::none);
                list->listTableView->selectRow(IndexPath(2, 0), false, UITableView::ScrollPosition::none);
            }
            // Selecting from code does not call the delegate in UIKit, so the toolbar is brought
            // up to date by hand before the picture.
            list->updateSelectionToolbar();
            host->advance(0.5);
            EXPECT_EQ(list->selectedDisplayMediaItems().size(), 2u);
            ASSERT_FALSE(host->saveSnapshot(screenshotPath(base + "-editing")).has_value());
            list->doneEditingAction();
        }
    }
}

TEST_F(ListScreenshots, LoadingAndEmpty) {
    for (const auto& d : kDevices) {
        SCOPED_TRACE(d.name);
        list.reset();
        nav.reset();
        useDevice(host, d);
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        // Holds the load before it reads, so the loading view stays up for as long as the picture
        // needs. The wait must not be on the main thread, or `advance` below would never return.
        MediaListVC::loadWillRead() = [&](uint64_t) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
        };
        auto root = std::make_shared<UIViewController>();
        nav = std::make_shared<UINavigationController>(root);
        host->setRoot(nav);
        list = std::make_shared<MediaListVC>(MediaDisplayType::favorite, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt);
        nav->pushViewController(list, false);
        host->advance(0.5);
        EXPECT_TRUE(list->isLoading);
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(std::string("list-") + d.name + "-loading")).has_value());
        {
            // The flag changes under the mutex, so a waiting load cannot miss it between its check
            // and its sleep. Loads are then waited for before the hook goes, because it refers to
            // locals of this pass.
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        waitForLoads();
        MediaListVC::loadWillRead() = nullptr;
    }
    ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
    for (const auto& d : kDevices) {
        SCOPED_TRACE(d.name);
        list.reset();
        nav.reset();
        useDevice(host, d);
        open(MediaDisplayType::favorite);
        host->advance(0.5);
        EXPECT_TRUE(list->listCollectionView->isShowingEmptyState());
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(std::string("list-") + d.name + "-empty")).has_value());
    }
}

} // namespace
