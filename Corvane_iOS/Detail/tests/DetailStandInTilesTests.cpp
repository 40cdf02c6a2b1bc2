// The stand-in tiles of the collection, related and cast rows, held to what the page relies on:
// texts, placeholders, the related tile's selection look and its double tap on the selected
// tile only.
#include "Corvane_iOS/Detail/MediaDetailTileInterfaceFiles.h"
#include "Corvane_iOS/Detail/StandIns/MediaDetailCastCell.h"
#include "Corvane_iOS/Detail/StandIns/MediaDetailRelatedCell.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Registers the interface files before asking for one by the cell's class name. The size check is
// an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. An
// empty result, or an object of another class, comes back as null, so callers assert on the
// pointer before they use it.
template <class Cell> std::shared_ptr<Cell> tile() {
    registerMediaDetailTileInterfaceFiles();
    auto objects = UINib::instantiate(Cell::className);
    EXPECT_EQ(objects.size(), 1u);
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<Cell>(objects.front());
}

TEST(DetailCastTile, ShowsTheCharacterForActorsAndTheJobForTheCrew) {
    struct Case {
        CreditJob job;
        std::optional<std::string> name, character;
        std::string title, detail;
    };
    auto job = [](const char* key) { return Bundle::main().localizedString(key); };
    // The title is the name, or empty without one. Cast and guest stars show the character, which
    // may be missing and then gives an empty detail. The director's row carries the character
    // "ignored" to prove that a crew member's detail comes from the job instead.
    const std::vector<Case> cases = {
        {CreditJob::Cast, "Al Pacino", "Vincent Hanna", "Al Pacino", "Vincent Hanna"},
        {CreditJob::GuestStar, "Guest", std::nullopt, "Guest", ""},
        {CreditJob::Director, "Michael Mann", "ignored", "Michael Mann", job("MediaItemDetail.Cast.Job.Director")},
        {CreditJob::Producer, std::nullopt, std::nullopt, "", job("MediaItemDetail.Cast.Job.Producer")},
        {CreditJob::Writer, "W", std::nullopt, "W", job("MediaItemDetail.Cast.Job.Writer")},
        {CreditJob::Novel, "N", std::nullopt, "N", job("MediaItemDetail.Cast.Job.Novel")},
    };
    // Both sides of the crew cases use the same lookup, so a missing text could match itself.
    // Pinning one key to its real word rules that out.
    ASSERT_EQ(job("MediaItemDetail.Cast.Job.Director"), "Director");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + "/" + c.detail);
        // A new tile for each case, so that text left by the case before cannot make this one
        // pass.
        auto cell = tile<MediaDetailCastCell>();
        ASSERT_TRUE(cell);
        MediaItemCreditInfo credit;
        credit.job = c.job;
        credit.name = c.name;
        credit.characterName = c.character;
        cell->creditInfo = credit;
        cell->updateContent();
        EXPECT_EQ(cell->titleLabel.lock()->text(), c.title);
        EXPECT_EQ(cell->detailLabel.lock()->text(), c.detail);
        // No profile picture: the placeholder.
        EXPECT_EQ(cell->castImgView.lock()->image(), UIImage::named("ic_detail_cast_default"));
    }
    // Two null images would also compare equal in the loop, so the placeholder itself must be
    // shown to load.
    ASSERT_TRUE(UIImage::named("ic_detail_cast_default"));
}

TEST(DetailRelatedTile, SelectionLookAndTheDoubleTapOfTheSelectedTile) {
    HeadlessHost host({390, 844}, 1, {});
    auto cell = tile<MediaDetailRelatedCell>();
    ASSERT_TRUE(cell);
    DisplayMediaItem item;
    item.title = "Saga Two";
    item.type = MediaType::Movie;
    cell->displayMediaItem = item;
    cell->updateContent();
    EXPECT_EQ(cell->nameLabel.lock()->text(), "Saga Two");
    EXPECT_EQ(cell->posterImgView.lock()->image(), UIImage::named("ic_media_default"));

    int plays = 0;
    cell->doubleClick = [&] { ++plays; };
    cell->setFrame({20, 100, 120, 240});
    // The taps are sent to the host's window, so the tile needs a frame and a place in that window
    // before the first one.
    host.window()->addSubview(cell);
    host.drain();
    // The tile covers x 20 to 140 and y 100 to 340, so this point lies 60 points in from its left
    // edge and 60 down.
    const CGPoint onPoster{80, 160};

    cell->cellSelected = false;
    cell->updateSelectionAppearance();
    EXPECT_TRUE(cell->selectedView.lock()->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->textColor, *UIColor::named("TextColor"));
    host.tap(onPoster);
    // Two taps 0.1 apart make the pair a double tap. The full second after the pair keeps it from
    // joining the taps that follow.
    host.advance(0.1);
    host.tap(onPoster);
    host.advance(1);
    EXPECT_EQ(plays, 0) << "an unselected tile does not play";

    cell->cellSelected = true;
    cell->updateSelectionAppearance();
    EXPECT_FALSE(cell->selectedView.lock()->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->textColor, *UIColor::named("MainTintColor"));
    host.tap(onPoster);
    // Lets the single tap run out; without this wait it could pair with the next tap and play too
    // early.
    host.advance(1);
    EXPECT_EQ(plays, 0) << "a single tap does not play";
    host.tap(onPoster);
    host.advance(0.1);
    host.tap(onPoster);
    host.advance(1);
    // The counter is not reset on the way, so a total of one means that just this last pair
    // played.
    EXPECT_EQ(plays, 1);
}

} // namespace
