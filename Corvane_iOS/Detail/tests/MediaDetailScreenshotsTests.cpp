// Screenshots of every kind of page in light and dark, on a phone and a tablet, for reviewers;
// each also checks that the page reached its content state.
#include "Corvane_iOS/Detail/tests/DetailPageTestSupport.h"

#include "Platform/UIKit/UIScreen.h"

using DetailScreenshots = DetailPageTest;

// Renders six kinds of page on two devices in two appearances, 24 pictures, then one more of the
// not-found state. Every round builds a new host, opens the tile through the fixture, checks the
// page's state and saves the picture under a name made from device, page and appearance.
TEST_F(DetailScreenshots, EveryKindOfPageInLightAndDark) {
    auto collection = library.tiles.at("collection");
    auto season = library.tiles.at("S1E1");
    // The season tile is made from an episode's tile: the type changes and -1 takes the place of
    // the episode number.
    season.type = MediaType::TVSeason;
    season.episodeNumber = -1;
    const std::vector<DisplayMediaItem> related = {library.tiles.at("movie"), library.tiles.at("video"),
                                                   library.tiles.at("S1E1"), library.tiles.at("Aliens")};
    struct Page {
        const char* name;
        DisplayMediaItem tile;
    };
    const std::vector<Page> pages = {{"movie", library.tiles.at("movie")}, {"collection", collection},
                                     {"episode", library.tiles.at("S1E1")}, {"special", library.tiles.at("S0E1")},
                                     {"season", season},                   {"video", library.tiles.at("video")}};
    for (bool tablet : {false, true}) {
        for (bool dark : {false, true}) {
            for (const auto& p : pages) {
                const std::string name = std::string("detail-") + (tablet ? "tablet-" : "phone-") + p.name +
                                         (dark ? "-dark" : "-light");
                SCOPED_TRACE(name);
                // The old page and navigation controller are let go before their host, and the
                // host before the next one is created.
                page.reset();
                nav.reset();
                host.reset();
                host = tablet ? std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, CGSize{1180, 820})
                              : std::make_unique<HeadlessHost>();
                // The screen is shared and separate from the host's window, so its size must be
                // set as well, before the page is opened.
                UIScreen::main()->setBounds(tablet ? CGSize{1180, 820} : CGSize{390, 844});
                host->setDarkAppearance(dark);
                open(p.tile, related);
                EXPECT_TRUE(page->hasMediaItem);
                EXPECT_FALSE(visible(page->notFoundView));
                ASSERT_FALSE(host->saveSnapshot(screenshotPath(name)).has_value());
            }
        }
    }
    // The not-found state.
    page.reset();
    nav.reset();
    host.reset();
    host = std::make_unique<HeadlessHost>();
    UIScreen::main()->setBounds({390, 844});
    auto gone = library.tiles.at("video");
    // The tile was copied before its record is deleted, so the page opens with a tile that leads
    // to nothing in the store.
    ASSERT_TRUE(LocalDBManager::shared().deleteMediaItems(std::vector<UUID>{gone.mediaItemID}));
    open(gone);
    EXPECT_TRUE(visible(page->notFoundView));
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("detail-phone-not-found")).has_value());
}
