// The app's tab bar with its Home tab in a real X window that a window manager placed, used with
// the real pointer as a newcomer uses it: the Home tab tapped on a page of Home, the detail
// page's "..." menu and its removal, and the rescan's explanation with its three buttons.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Home/HomeRecentMediaCell.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/ManagedDisplay.h"

#include <filesystem>
#include <thread>

namespace {

class HomeNewcomerWindow : public HomeScreenTest {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        library = seedHomeLibrary(LocalDBManager::shared());
        ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::allMovies})));
        CXDefaults::set(int64_t(0), "selectedTabIndex");
        CXDefaults::set(std::nullopt, "useLocalScrapperNfoFirst");
    }
    void TearDown() override {
        if (auto menu = UIMenuView::current()) menu->dismiss();
        HomeScreenTest::TearDown();
        tabs.reset();
        // The window closes before its display goes.
        desk.reset();
        MainLoop::drain();
        CXDefaults::set(std::nullopt, "selectedTabIndex");
    }

    // The footer's rescan button brought on screen and clicked: its explanation shown.
    void clickRescan() {
        std::shared_ptr<UIView> rescan;
        ASSERT_TRUE(pump([&] {
            auto footer = home->bottomFooterView;
            rescan = footer ? footer->refreshBtn.lock() : nullptr;
            if (!rescan || rescan->isHidden() || !rescan->window()) return false;
            const CGRect box = rescan->convert(rescan->bounds(), nullptr);
            if (desk->window.ui->bounds().contains(CGPoint{box.midX(), box.midY()})) return true;
            // Below the rows: the list scrolled to its end, as the wheel would.
            auto& list = *home->mediaCollectionView;
            list.setContentOffset({0, std::max(0.0, list.contentSize().height - list.bounds().height())});
            return false;
        })) << "the footer's rescan button on screen";
        ASSERT_TRUE(desk->clickView(*rescan));
        auto alert = CXAlert::shared();
        ASSERT_TRUE(
            pump([&] { return alert->superview() && alert->alpha() > 0.99 && !alert->viewBtn->isHidden(); }));
    }

    // The tab bar in its window, on the Home tab, its first rebuild shown.
    void openHome() {
        tabs = std::dynamic_pointer_cast<MainTabVC>(
            UIStoryboard::named("Main")->instantiateInitialViewController());
        ASSERT_TRUE(tabs);
        desk = std::make_unique<desktop::ManagedWindow>(kHomeWait);
        if (auto failed = desk->open({1280, 800}, tabs)) FAIL() << *failed;
        recordOpenedURLs();
        ASSERT_TRUE(pump([&] {
            nav = std::dynamic_pointer_cast<HomeNC>(tabs->selectedViewController());
            home = nav ? std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front()) : nullptr;
            return home && home->isVisible() && !home->isRefreshingData &&
                   !home->displaySectionList().empty();
        })) << "Home shows its rows";
    }
    bool pump(const std::function<bool()>& done) { return desk->window.pump(done); }
    bool settled() { return !nav->transitionCoordinator(); }

    // A film's tile of the row whose files were never played: its menu has one mark to offer.
    int unplayedFilm() {
        const int section = sectionOf(MediaDisplayType::allMovies);
        if (section < 0) return -1;
        const auto tiles = home->displaySectionList()[size_t(section)].items;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const auto tile = std::any_cast<DisplayMediaItem>(tiles[i]);
            const auto marks = LocalDBManager::shared().watchMarksOf(tile);
            if (tile.type == MediaType::Movie && marks.canMarkWatched && !marks.canMarkUnwatched)
                return int(i);
        }
        return -1;
    }
    // The tile clicked with the real pointer: its detail page, once it stands.
    std::shared_ptr<MediaDetailVC> openTile(int row) {
        const int section = sectionOf(MediaDisplayType::allMovies);
        auto& collection = *home->mediaCollectionView;
        collection.scrollToItem(IndexPath(row, section),
                                UICollectionView::ScrollPosition::centeredHorizontally, false);
        desk->window.ui->layoutIfNeeded();
        auto frame = collection.frameForItem(IndexPath(row, section));
        EXPECT_TRUE(frame);
        if (!frame) return nullptr;
        EXPECT_TRUE(desk->clickAt(collection.convert(CGPoint{frame->midX(), frame->midY()}, nullptr)));
        std::shared_ptr<MediaDetailVC> page;
        pump([&] {
            page = std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController());
            return page && page->isVisible() && settled() && page->displayMediaItemDetail &&
                   !page->navigationItem.rightBarButtonItems.empty();
        });
        return page;
    }
    // The titles of the open menu's rows.
    static std::vector<std::string> menuRows() {
        std::vector<std::string> out;
        if (auto menu = UIMenuView::current())
            for (const auto& entry : menu->menu()->children)
                out.push_back(entry->title);
        return out;
    }

    HomeLibrary library;
    std::shared_ptr<MainTabVC> tabs;
    std::unique_ptr<desktop::ManagedWindow> desk;
};

bool has(const std::vector<std::string>& rows, const std::string& key) {
    return std::find(rows.begin(), rows.end(), localized(key)) != rows.end();
}

TEST_F(HomeNewcomerWindow, TheHomeTabClickedOnAPageOfHomeGoesBackToItsFirstPage) {
    ASSERT_NO_FATAL_FAILURE(openHome());
    auto page = openTile(0);
    ASSERT_TRUE(page) << "a film's tile opens its page";
    auto bar = tabs->tabBar();
    ASSERT_FALSE(bar->isHidden()) << "the tab bar shows on the page";
    const CGRect barBox = bar->convert(bar->bounds(), nullptr);
    const double tabWidth = barBox.width() / double(bar->items().size());
    ASSERT_TRUE(desk->clickAt({barBox.minX() + tabWidth / 2, barBox.midY()}));
    EXPECT_TRUE(pump([&] { return nav->topViewController() == home && settled() && home->isVisible(); }))
        << "the Home tab leaves its page on top";
    EXPECT_EQ(tabs->selectedIndex(), 0u);

    // Clicked again on its first page, it stays there.
    ASSERT_TRUE(desk->clickAt({barBox.minX() + tabWidth / 2, barBox.midY()}));
    pump([&] { return settled(); });
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), home);
}

// Its "..." menu offers only the mark that changes the film (as its tile's menu does), and its
// removal asks about the film, not about a source.
TEST_F(HomeNewcomerWindow, TheDetailPagesMenuOffersOneMarkAndItsRemovalNamesTheFilm) {
    ASSERT_NO_FATAL_FAILURE(openHome());
    const int film = unplayedFilm();
    ASSERT_GE(film, 0) << "the seeded row has a film never played";
    auto page = openTile(film);
    ASSERT_TRUE(page);
    std::shared_ptr<UIView> button;
    for (auto& view : nav->navigationBar()->subviews())
        if (!view->isHidden() && std::dynamic_pointer_cast<UIButton>(view) &&
            view->convert(view->bounds(), nullptr).minX() > desk->window.ui->bounds().width() / 2)
            button = view;
    ASSERT_TRUE(button) << "the page's \"...\" button at the bar's trailing side";
    ASSERT_TRUE(desk->clickView(*button));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; })) << "the click opens the menu";
    const auto rows = menuRows();
    EXPECT_TRUE(has(rows, "Menu.MarkAsWatched"));
    EXPECT_FALSE(has(rows, "Menu.MarkAsUnwatched")) << "a film never played has nothing to unmark";

    auto remove = UIMenuView::current()->row(localized("Menu.RemoveFromCorvane"));
    ASSERT_TRUE(remove);
    ASSERT_TRUE(desk->clickView(*remove));
    auto alert = CXAlert::shared();
    ASSERT_TRUE(pump([&] { return alert->superview() && alert->alpha() > 0.99; }));
    EXPECT_EQ(alert->messageLabel->text(), localized("Library.Remove.Movie.Msg"));
    ASSERT_TRUE(desk->clickView(*alert->cancelBtn));
    EXPECT_TRUE(pump([&] { return !alert->superview(); }));
    EXPECT_EQ(nav->topViewController(), page) << "cancelled, the film stays";
}

// The footer's rescan, the first time: the explanation's three buttons each show their whole
// title, and the third opens the tutorial.
TEST_F(HomeNewcomerWindow, TheRescansExplanationShowsEachButtonsWholeTitle) {
    writeHomeSettings({.show20CoreIntroAlert = true});
    ASSERT_NO_FATAL_FAILURE(openHome());
    ASSERT_NO_FATAL_FAILURE(clickRescan());
    auto alert = CXAlert::shared();
    desk->window.ui->layoutIfNeeded();
    EXPECT_EQ(alert->titleLabel->text(), localized("LumoraTurorial.RescanFile.Title"));
    const CGRect card = alert->alertView->convert(alert->alertView->bounds(), nullptr);
    for (const auto& button : {alert->confirmBtn, alert->cancelBtn, alert->viewBtn}) {
        const auto title = button->title(UIControlState::normal).value_or("");
        SCOPED_TRACE(title);
        auto& label = *button->titleLabel();
        EXPECT_GE(label.frame().width() + 0.5, label.intrinsicContentSize().width) << "the title is cut";
        const CGRect box = button->convert(button->bounds(), nullptr);
        EXPECT_TRUE(card.contains(CGPoint{box.minX(), box.minY()}) &&
                    card.contains(CGPoint{box.maxX(), box.maxY()}))
            << "the button leaves the card";
    }
    ASSERT_TRUE(desk->clickView(*alert->viewBtn));
    EXPECT_TRUE(pump([&] { return !opened.empty() && !alert->superview(); }));
    EXPECT_EQ(opened, std::vector<std::string>{localized("LumoraTurorial.FileSource.RescanURL")});
}

// On a desktop that opens no web page, the explanation's tutorial button says so and gives the
// address, as the app does for every page it cannot open, instead of closing on nothing.
TEST_F(HomeNewcomerWindow, TheRescansTutorialSaysWhenNothingOpensItsPage) {
    writeHomeSettings({.show20CoreIntroAlert = true});
    ASSERT_NO_FATAL_FAILURE(openHome());
    UIApplication::shared().openURLHandler = [this](const URL& url) {
        opened.push_back(url.absoluteString());
        return false;
    };
    UIApplication::shared().unopenedURLHandler = CXUtils::sayNoBrowserOpened;
    ASSERT_NO_FATAL_FAILURE(clickRescan());
    auto alert = CXAlert::shared();
    ASSERT_TRUE(desk->clickView(*alert->viewBtn));
    const std::string page = localized("LumoraTurorial.FileSource.RescanURL");
    EXPECT_TRUE(pump([&] {
        return alert->superview() && alert->alpha() > 0.99 &&
               alert->messageLabel->text() == localized("App.NoBrowser") + "\n" + page;
    })) << "the button closed on nothing; the alert says \"" << alert->messageLabel->text() << "\"";
    EXPECT_EQ(opened, std::vector<std::string>{page});
    if (alert->superview()) {
        ASSERT_TRUE(desk->clickView(*alert->confirmBtn));
        EXPECT_TRUE(pump([&] { return !alert->superview(); }));
    }
}

// A film of a source that came by sync, played and made a favourite before this device read its
// side files: its NFO's record and poster, read later, reach its Recently Played tile as they
// reach its Favorites tile, one title and one picture for one item.
TEST_F(HomeNewcomerWindow, ASideFileReadLaterGivesThePlayedAndTheFavouriteTileOneTitleAndPicture) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(),
                              onlyRows({MediaDisplayType::recentlyPlayed, MediaDisplayType::favorite})));
    auto& store = LocalDBManager::shared();
    const UUID id;
    store.managedContext()->performAndWait([&] {
        auto ctx = store.managedContext();
        auto row = ctx->insertNew<MediaItemEntity>();
        row->setId(id);
        row->setType(std::string("Video"));
        row->setFileName(std::string("Justice League (2017).mkv"));
        row->setPath(std::string("/films/Justice League (2017).mkv"));
        row->setFileSourceID(library.share.id);
        row->setFileSourceProviderType(std::string("WebDAV"));
        row->setIsEnable(true);
        row->setFileCreateDate(Date::now());
        row->setTmdbSearchYear(2017);
        row->setRelatedTmdbTVID(-1);
        row->setProgress(0.3);
        row->setDisplayableInRecently(true);
        row->setUpdateDate(Date::now());
        auto info = ctx->insertNew<MediaInfoEntity>();
        info->setId(UUID());
        info->setName(std::string("Justice League (2017)"));
        row->setLocalInfo(info);
    });
    ASSERT_TRUE(store.coreDataStack().saveContext());
    auto before = store.fetchDisplayMediaItem(id, false, MediaType::TV);
    ASSERT_TRUE(before.ok() && *before);
    ASSERT_TRUE(store.addFavorite({**before}));

    ASSERT_NO_FATAL_FAILURE(openHome());
    auto tileOf = [&](MediaDisplayType type) -> std::optional<DisplayMediaItem> {
        for (const auto& section : home->displaySectionList())
            if (section.displayType == type)
                for (const auto& any : section.items)
                    if (auto* tile = std::any_cast<DisplayMediaItem>(&any); tile && tile->mediaItemID == id)
                        return *tile;
        return std::nullopt;
    };
    ASSERT_TRUE(
        pump([&] { return tileOf(MediaDisplayType::recentlyPlayed) && tileOf(MediaDisplayType::favorite); }));
    ASSERT_EQ(tileOf(MediaDisplayType::recentlyPlayed)->title,
              std::optional<std::string>("Justice League (2017)"));

    // The side files read: the NFO's record and the poster beside the film, as the reader stores
    // them, and its notice from the reader's thread.
    const std::string posterPath = "Library/side-posters/" + id.uuidString() + ".png";
    const std::string documents = FileManager::defaultManager().documentsDirectory();
    std::filesystem::create_directories(std::filesystem::path(documents + "/" + posterPath).parent_path());
    ASSERT_FALSE(
        desk->window.host.scene()->renderImage(1)->writePNG(documents + "/" + posterPath).has_value());
    store.managedContext()->performAndWait([&] {
        auto ctx = store.managedContext();
        auto rows = store.fetchAllEnabledMediaItemEntitiesIDs({id});
        ASSERT_TRUE(rows && rows->size() == 1u);
        auto& row = rows->front();
        row->setScrapperInfoType(std::string("local"));
        auto movie = ctx->insertNew<LocalMovieInfoEntity>();
        movie->setId(UUID());
        movie->setName(std::string("Justice League"));
        row->setLocalMovieInfo(movie);
        auto poster = ctx->insertNew<LocalScrapperFileInfoEntity>();
        poster->setId(UUID());
        poster->setFileType(std::string("image"));
        poster->setImageType(std::string("poster"));
        poster->setFileName(std::string("Justice League (2017)-poster.png"));
        poster->setLocalPath("/" + posterPath);
        row->addLocalImagesListObject(poster);
    });
    ASSERT_TRUE(store.coreDataStack().saveContext());
    auto matched = store.fetchDisplayMediaItem(id, false, MediaType::TV);
    ASSERT_TRUE(matched.ok() && *matched);
    ASSERT_EQ((*matched)->title, std::optional<std::string>("Justice League"));
    std::thread([tile = **matched] {
        NotificationCenter::defaultCenter()->post(kMediaItemUpdated, nullptr,
                                                  {{"newDisplayMediaItem", tile}});
    }).join();

    auto shows = [&](MediaDisplayType type) {
        auto tile = tileOf(type);
        return tile && tile->title == std::optional<std::string>("Justice League") && tile->posterImage;
    };
    EXPECT_TRUE(pump([&] { return shows(MediaDisplayType::favorite); })) << "the favourite's tile";
    EXPECT_TRUE(pump([&] { return shows(MediaDisplayType::recentlyPlayed); }))
        << "the played tile reads " << tileOf(MediaDisplayType::recentlyPlayed)->title.value_or("");

    // On screen: the played tile's name and a picture drawn from the poster, not the placeholder.
    const int played = sectionOf(MediaDisplayType::recentlyPlayed);
    ASSERT_GE(played, 0);
    auto placeholder = UIImage::named("ic_media_default");
    std::shared_ptr<HomeRecentMediaCell> cell;
    EXPECT_TRUE(pump([&] {
        cell = std::dynamic_pointer_cast<HomeRecentMediaCell>(
            home->mediaCollectionView->cellForItem(IndexPath(0, played)));
        auto name = cell ? cell->nameLabel.lock() : nullptr;
        auto picture = cell ? cell->posterImgView.lock() : nullptr;
        return name && name->text() == "Justice League" && picture && picture->image() &&
               picture->image() != placeholder && picture->image()->pixel(0, 0).has_value();
    })) << "the played tile shows its name and the poster";
}

} // namespace
