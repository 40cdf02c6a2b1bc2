// The views every media-server screen shares: the poster tile (its lines, marks, art and
// placeholders, its styling and the double tap of a selected tile), the server row's menu and
// round picture, and the suggestion header.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

using T = MediaServerItemType;

// The id is the same for each item, so the tests tell items apart by type and name. A nullopt type
// gives an untyped item.
MediaServerItem typed(std::optional<T> type, const std::string& name = "Pilot") {
    MediaServerItem item("i", name);
    item.type = type;
    return item;
}

// A day in the middle of the year keeps the year the same in any time zone. A date that cannot be
// made is recorded as a failure, and a default Date lets the caller go on, since ASSERT cannot be
// used in a function that returns a value.
Date dateIn(int year) {
    DateComponents parts;
    parts.year = year;
    parts.month = 7;
    parts.day = 1;
    auto date = Calendar::current().date(parts);
    EXPECT_TRUE(date);
    return date ? *date : Date();
}

// Runs verticalTileTexts over a table of items. For a series the start year decides: 2019 with an
// end in 2019 gives "2019", an end in 2021 gives "2019 - 2021", no end gives the localized word
// for now, and no start year gives an empty line even when the end is known.
TEST(PosterTileTexts, EachKindGetsItsLines) {
    const std::string now = localized("MediaServer.Now.Title");
    auto movie = typed(T::Movie, "Arrival");
    movie.productionYear = 2016;
    auto series = [](std::optional<int> start, std::optional<Date> end) {
        auto s = typed(T::Series, "Dark");
        s.productionYear = start;
        s.endDate = end;
        return s;
    };
    // The item's own name stays "Season 1". It is the detail when a series name is there, with a
    // season name put in front if present, and it moves up to the name line when the series is
    // missing.
    auto season = [](std::optional<std::string> seriesName, std::optional<std::string> seasonName) {
        auto s = typed(T::Season, "Season 1");
        s.seriesName = seriesName;
        s.seasonName = seasonName;
        return s;
    };
    // The season number goes into parentIndexNumber and the episode number into indexNumber, so 2
    // and 5 give "S2:E5". Without an episode number the whole prefix is dropped, not just its
    // second half.
    auto episode = [](std::optional<std::string> seriesName, std::optional<int> season, std::optional<int> number) {
        auto e = typed(T::Episode, "Pilot");
        e.seriesName = seriesName;
        e.parentIndexNumber = season;
        e.indexNumber = number;
        return e;
    };
    struct Case {
        const char* what;
        MediaServerItem item;
        std::string name, detail;
    };
    const Case cases[] = {
        {"movie", movie, "Arrival", "2016"},
        {"movie without year", typed(T::Movie, "Brazil"), "Brazil", ""},
        {"series ended its first year", series(2019, dateIn(2019)), "Dark", "2019"},
        {"series ended later", series(2019, dateIn(2021)), "Dark", "2019 - 2021"},
        {"running series", series(2019, std::nullopt), "Dark", "2019 - " + now},
        {"series without year", series(std::nullopt, dateIn(2021)), "Dark", ""},
        {"season", season("Show", std::nullopt), "Show", "Season 1"},
        {"season with its own name", season("Show", "Part"), "Show", "Part - Season 1"},
        {"season without series", season(std::nullopt, "Part"), "Season 1", ""},
        {"episode", episode("Show", 2, 5), "Show", "S2:E5 - Pilot"},
        {"episode without number", episode("Show", 1, std::nullopt), "Show", "Pilot"},
        {"episode without series", episode(std::nullopt, 2, 5), "Pilot", ""},
        {"folder", typed(T::Folder, "Films"), "Films", ""},
        {"no type", typed(std::nullopt, "Thing"), "Thing", ""},
    };
    // The label is printed with a failure, as all cases share the same two checks.
    for (const auto& c : cases) {
        auto texts = verticalTileTexts(c.item);
        EXPECT_EQ(texts.name, c.name) << c.what;
        EXPECT_EQ(texts.detail, c.detail) << c.what;
    }
}

// One item loses its usable addresses step by step: first the series art wins, then the item's own
// art takes over, and at last there is no address at all. The width limit is joined with "&"
// because both addresses already carry a query.
TEST(PosterTileTexts, TheSeriesArtComesFirstAndAnAddressThatDoesNotParseIsPassedOver) {
    auto item = typed(T::Episode);
    item.primaryImage = "http://127.0.0.1:1/Items/e/Images/Primary?tag=p";
    item.seriesPrimaryImage = "http://127.0.0.1:1/Items/s/Images/Primary?tag=s";
    ASSERT_TRUE(verticalTileArtworkURL(item));
    EXPECT_EQ(verticalTileArtworkURL(item)->absoluteString(), "http://127.0.0.1:1/Items/s/Images/Primary?tag=s&maxWidth=400");
    item.seriesPrimaryImage = "not an address";
    ASSERT_TRUE(verticalTileArtworkURL(item));
    EXPECT_EQ(verticalTileArtworkURL(item)->absoluteString(), "http://127.0.0.1:1/Items/e/Images/Primary?tag=p&maxWidth=400");
    item.primaryImage = "also { not";
    EXPECT_FALSE(verticalTileArtworkURL(item));
}

// Gives each test a freshly loaded tile and a headless host to show it in. The accessors lock the
// tile's weak outlets at each call, so they reflect the tile as it is then.
class PosterTile : public ::testing::Test {
protected:
    HeadlessHost host;
    std::shared_ptr<MediaServerItemVerticalCell> cell;
    // The nibs are registered before the tile is loaded from one. A fatal failure here keeps the
    // test body from running with a null cell.
    void SetUp() override {
        registerMediaServerItemCellNibs();
        cell = loadFromNib<MediaServerItemVerticalCell>();
        ASSERT_TRUE(cell);
    }
    std::shared_ptr<UIImageView> center() { return cell->centerImageView.lock(); }
    std::shared_ptr<UIImageView> art() { return cell->backgroundImgView.lock(); }
    std::shared_ptr<UIImageView> badge() { return cell->folderImageView.lock(); }
};

// The same tile goes through all the cases, so a bar left over from 0.5 would be caught at 0.0.
// The bar shows for 0.5 and stays hidden at 0, at 1, above 1 and without a value.
TEST_F(PosterTile, MarksFollowTheItemAndTheFavouriteMarkIsLeftToTheOwner) {
    auto fav = cell->favImgView.lock();
    // Hidden beforehand while each item is a favourite, so a configure() that showed the mark
    // would be noticed.
    fav->setHidden(true);
    struct Case {
        std::optional<double> progress;
        bool barShown;
    };
    for (auto c : {Case{0.5, true}, Case{0.0, false}, Case{1.0, false}, Case{1.5, false}, Case{std::nullopt, false}}) {
        auto item = typed(T::Movie, "Arrival");
        item.progress = c.progress;
        // The played flag borrows the bar's expectation, which makes the watched mark switch both
        // on and off within the loop.
        item.isPlayed = c.barShown;
        item.isFavorite = true;
        cell->configure(item);
        auto bar = cell->progressBar.lock();
        EXPECT_EQ(!bar->isHidden(), c.barShown) << c.progress.value_or(-1);
        if (c.barShown) {
            EXPECT_FLOAT_EQ(bar->progress(), 0.5f);
        }
        EXPECT_EQ(!cell->watchedView.lock()->isHidden(), c.barShown);
        EXPECT_TRUE(fav->isHidden()) << "configure never touches the favourite mark";
    }
    ASSERT_TRUE(cell->mediaServerItem);
    EXPECT_EQ(cell->mediaServerItem->name, "Arrival");

    // No item: the line, the bar and the mark are reset, the name stays.
    auto shown = typed(T::Movie, "Arrival");
    shown.productionYear = 2016;
    shown.progress = 0.3;
    // Fills the line and the bar first, so that the checks after the empty configure() prove a
    // reset and not merely a tile that was never filled.
    cell->configure(shown);
    cell->configure(std::nullopt);
    EXPECT_FALSE(cell->mediaServerItem);
    EXPECT_EQ(cell->detailLabel.lock()->text(), "");
    EXPECT_TRUE(cell->progressBar.lock()->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->text(), "Arrival");
}

// The icon in the middle stands in for missing art, and its kind depends on the type. With art the
// middle icon goes, and a folder shows its small badge instead. People and untyped items without
// art get no icon.
TEST_F(PosterTile, ArtPlaceholdersAndTheFolderBadge) {
    // An address that never answers: the placeholder stays in the art view meanwhile.
    const std::string art = "http://127.0.0.1:9/Items/f/Images/Primary?tag=t";
    struct Case {
        const char* what;
        std::optional<T> type;
        bool hasArt;
        const char* icon; // "" for none
        bool badge;
    };
    const Case cases[] = {
        {"movie without art", T::Movie, false, "ic_media_empty", false},
        {"episode without art", T::Episode, false, "ic_media_empty", false},
        {"folder without art", T::Folder, false, "ic_file_folder", false},
        {"series without art", T::Series, false, "ic_file_folder", false},
        {"folder with art", T::Folder, true, "", true},
        {"movie with art", T::Movie, true, "", false},
        {"person without art", T::Person, false, "", false},
        {"untyped without art", std::nullopt, false, "", false},
        {"untyped with art", std::nullopt, true, "", false},
    };
    // The tile is reused from row to row, so an icon, badge or placeholder left by the previous
    // item makes the next row fail.
    for (const auto& c : cases) {
        auto item = typed(c.type);
        if (c.hasArt) item.primaryImage = art;
        cell->configure(item);
        // An empty icon name means that no icon is expected, and the image is then not compared.
        const bool iconShown = *c.icon != '\0';
        EXPECT_EQ(!center()->isHidden(), iconShown) << c.what;
        if (iconShown) {
            EXPECT_EQ(center()->image(), UIImage::named(c.icon)) << c.what;
        }
        EXPECT_EQ(!badge()->isHidden(), c.badge) << c.what;
        auto expected = c.hasArt ? UIImage::named("ic_media_default") : nullptr;
        // The accessor needs "this->" because the local address string of the same name hides it.
        EXPECT_EQ(this->art()->image(), expected) << c.what << ": the placeholder while loading, else nothing";
    }
}

// Checks the look of a tile fresh from its nib first, as selecting it later changes the frame and
// the name's colour. The taps then show that doubleClick runs only while the tile is selected.
TEST_F(PosterTile, TheStylingAndTheDoubleTapOfASelectedTile) {
    EXPECT_TRUE(center()->isHidden());
    EXPECT_EQ(cell->bgView.lock()->layer().cornerRadius, 6);
    auto shadow = cell->containerView.lock();
    EXPECT_FALSE(shadow->layer().masksToBounds);
    EXPECT_EQ(shadow->layer().shadowOffset, (CGSize{0, 2}));
    EXPECT_EQ(shadow->layer().shadowRadius, 4);
    EXPECT_EQ(shadow->layer().shadowColor, UIColor(0, 0, 0, 0.2));
    EXPECT_EQ(shadow->layer().shadowOpacity, 1);
    auto frame = cell->selectedView.lock();
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->layer().cornerRadius, 6);
    EXPECT_EQ(frame->layer().borderWidth, 2);
    EXPECT_EQ(frame->layer().borderColor, *UIColor::named("MainTintColor"));
    EXPECT_EQ(frame->backgroundColor(), UIColor::named("CellSelectedColorForEdit"));

    cell->configure(typed(T::Movie, "Arrival"));
    int plays = 0;
    cell->doubleClick = [&] { ++plays; };
    cell->setFrame({20, 100, 120, 228});
    host.window()->addSubview(cell);
    // Pending work and layout are finished before the tap point is worked out, so the taps meet
    // the tile at its final place.
    host.drain();
    cell->layoutIfNeeded();
    // The point is in the tile's own coordinates and is converted to the window's: (60, 80) in a
    // tile placed at (20, 100) becomes (80, 180).
    const CGPoint middle = cell->convert(CGPoint{60, 80}, nullptr);
    // The two taps are 0.1 seconds apart, close enough to count as one gesture. The full second
    // afterwards keeps them from pairing with the next tap.
    auto doubleTap = [&] {
        host.tap(middle);
        host.advance(0.1);
        host.tap(middle);
        host.advance(1);
    };
    doubleTap();
    EXPECT_EQ(plays, 0) << "an unselected tile ignores a double tap";
    cell->setCellSelected(true);
    EXPECT_TRUE(cell->cellSelected());
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->textColor, *UIColor::named("MainTintColor"));
    host.tap(middle);
    host.advance(1);
    EXPECT_EQ(plays, 0) << "one tap is not a double tap";
    doubleTap();
    EXPECT_EQ(plays, 1);
    // Deselecting must switch the gesture off again: the count stays at 1 after another double
    // tap.
    cell->setCellSelected(false);
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->textColor, *UIColor::named("TextColor"));
    doubleTap();
    EXPECT_EQ(plays, 1);
    cell->removeFromSuperview();
}

// Registers the nibs before instantiating the row. The result is null when the nib gives no views
// or its first view is not a server row, so callers assert it.
std::shared_ptr<MediaServerCell> serverRow() {
    registerMediaServerCellNibs();
    auto views = UINib::instantiate(MediaServerCell::className);
    return views.empty() ? nullptr : std::dynamic_pointer_cast<MediaServerCell>(views.front());
}

// Keeps the menu's order, so comparing the result with the expected entries checks their sequence
// too.
std::vector<std::string> titles(const UIMenu& menu) {
    std::vector<std::string> out;
    for (const auto& a : menu.allActions()) out.push_back(a->title);
    return out;
}

// Builds a new row for each server type. Plex gets two entries, and the other types, a missing one
// included, get three. Choosing each entry in turn must make exactly one call per entry.
TEST(ServerRow, TheMenuHasNoEditEntryForPlexAndCallsTheRowsActionsWhenChosen) {
    const std::string move = localized("MediaServer.MoveToTop"), edit = localized("FileSource.Edit"),
                      del = localized("FileSource.Delete");
    struct Case {
        std::optional<MediaServerType> type;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {MediaServerType::Plex, {move, del}},     {MediaServerType::Emby, {move, edit, del}},
        {MediaServerType::Jellyfin, {move, edit, del}}, {MediaServerType::FNOS, {move, edit, del}},
        {std::nullopt, {move, edit, del}},
    };
    for (const auto& c : cases) {
        auto row = serverRow();
        ASSERT_TRUE(row);
        std::vector<std::string> called;
        row->mediaServerType = c.type;
        row->setupMenu();
        // Stored after the menu was built: the entries call what the row holds when chosen.
        row->moveAction = [&] { called.push_back("move"); };
        row->editAction = [&] { called.push_back("edit"); };
        row->deleteAction = [&] { called.push_back("delete"); };
        auto button = row->editBtn.lock();
        ASSERT_TRUE(button->menu);
        EXPECT_TRUE(button->showsMenuAsPrimaryAction);
        EXPECT_EQ(button->menu->title, "");
        EXPECT_EQ(titles(*button->menu), c.entries);
        // Entries are chosen in menu order, so the last call recorded must be the delete.
        for (const auto& action : button->menu->allActions()) action->perform();
        EXPECT_EQ(called.size(), c.entries.size());
        auto last = button->menu->allActions().back();
        // Tests one bit of the attributes, so other attributes on the entry would not matter.
        EXPECT_TRUE(last->attributes & UIMenuElementAttributes::destructive);
        EXPECT_EQ(called.back(), "delete");
        // A row released before the choice: the entry does nothing.
        auto entry = last;
        // The button and the entry are still held, so the entry can be chosen after its row is
        // gone. For Emby the count stays at 3.
        row.reset();
        entry->perform();
        EXPECT_EQ(called.size(), c.entries.size());
    }
}

// Two sizes are used because a radius set only once would pass the first and fail the second: 32
// needs 16, and 44 needs 22.
TEST(ServerRow, ThePictureIsACircleAtEveryLayout) {
    auto row = serverRow();
    ASSERT_TRUE(row);
    for (double side : {32.0, 44.0}) {
        row->iconWidthConstraint->setConstant(side);
        row->setFrame({0, 0, 375, 60});
        // The frame is the same in both rounds, so the layout is requested explicitly before it is
        // forced.
        row->setNeedsLayout();
        row->layoutIfNeeded();
        auto picture = row->serverIconImgView.lock();
        EXPECT_EQ(picture->frame().width(), side);
        EXPECT_EQ(picture->layer().cornerRadius, side / 2);
    }
}

// Only the header's direct subviews are searched, so the label has to sit at the top level of the
// nib.
TEST(SearchRecommendHeader, ItsNibNamesTheList) {
    registerMediaServerCellNibs();
    auto views = UINib::instantiate(MediaServerSearchRecommendHeaderView::className);
    ASSERT_FALSE(views.empty());
    auto header = std::dynamic_pointer_cast<MediaServerSearchRecommendHeaderView>(views.front());
    ASSERT_TRUE(header);
    bool named = false;
    for (const auto& v : header->subviews())
        if (auto label = std::dynamic_pointer_cast<UILabel>(v)) named = label->text() == localized("MediaServer.Search.Recommend");
    EXPECT_TRUE(named);
}

} // namespace
