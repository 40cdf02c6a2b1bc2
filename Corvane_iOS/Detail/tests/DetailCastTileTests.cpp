// The cast tile filled from library credits: texts by job and the placeholder.
#include "Corvane_iOS/Detail/MediaDetailTileInterfaceFiles.h"
#include "Corvane_iOS/MediaServer/MediaDetailCastCell.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// The nib is looked up by the cell's own class name, so the interface files must be registered
// first. A nib with no objects, or whose first object is another class, gives null, which callers
// must check.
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
    // Expected job texts come from the same string table the app uses, so the cases name keys, not
    // words.
    auto job = [](const char* key) { return Bundle::main().localizedString(key); };
    const std::vector<Case> cases = {
        {CreditJob::Cast, "Al Pacino", "Vincent Hanna", "Al Pacino", "Vincent Hanna"},
        {CreditJob::GuestStar, "Guest", std::nullopt, "Guest", ""},
        {CreditJob::Director, "Michael Mann", "ignored", "Michael Mann", job("MediaItemDetail.Cast.Job.Director")},
        {CreditJob::Producer, std::nullopt, std::nullopt, "", job("MediaItemDetail.Cast.Job.Producer")},
        {CreditJob::Writer, "W", std::nullopt, "W", job("MediaItemDetail.Cast.Job.Writer")},
        {CreditJob::Novel, "N", std::nullopt, "N", job("MediaItemDetail.Cast.Job.Novel")},
    };
    // Pins one key to its real text. Without this, a table that failed to load could give the same
    // wrong text on both sides and the cases would still agree.
    ASSERT_EQ(job("MediaItemDetail.Cast.Job.Director"), "Director");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + "/" + c.detail);
        // A new cell for each case, so no text or picture from the case before can satisfy the
        // checks.
        auto cell = tile<MediaDetailCastCell>();
        ASSERT_TRUE(cell);
        MediaItemCreditInfo credit;
        credit.job = c.job;
        credit.name = c.name;
        credit.characterName = c.character;
        cell->setCreditInfo(credit);
        EXPECT_EQ(cell->titleLabel.lock()->text(), c.title);
        EXPECT_EQ(cell->detailLabel.lock()->text(), c.detail);
        // No profile picture: the placeholder.
        EXPECT_EQ(cell->castImgView.lock()->image(), UIImage::named("ic_detail_cast_default"));
    }
    // Had the placeholder been missing, the image comparisons above could have matched null with
    // null.
    ASSERT_TRUE(UIImage::named("ic_detail_cast_default"));
}

} // namespace
