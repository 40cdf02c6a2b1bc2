// The cast tile from server people, the additional-part tile, the suggestion row, the Plex
// server row and the Plex playlist picker, against loopback fakes; a reused tile or row never
// shows an earlier picture.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Corvane_iOS/Detail/MediaDetailTileInterfaceFiles.h"
#include "Corvane_iOS/MediaServer/MediaDetailCastCell.h"
#include "Corvane_iOS/MediaServer/MediaServerAdditionalPartCell.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddVC.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchRecommendCell.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddCell.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/PlexFakes.h"

namespace {

// Loads a tile or row from the interface file named after its class. The files are registered on
// each call, so a test needs no setup of its own for this. The result is null when the file yields
// nothing or its first object is of another class, hence the ASSERT_TRUE after each call.
template <class Cell> std::shared_ptr<Cell> fromNib() {
    registerMediaServerInterfaceFiles();
    registerMediaDetailTileInterfaceFiles();
    auto objects = UINib::instantiate(Cell::className);
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<Cell>(objects.front());
}

// The literal is split because a hex escape takes in all hex digits that follow it: without the
// break, the letter c would become part of \x9c. The length is passed because the data contains
// zero bytes, where a plain C string would end.
const std::string kPNG("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\10\6\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
                       "c\xf8\xcf\xc0\xf0\x1f\0\5\0\1\xff\x89\x99=\x1d\0\0\0\0IEND\xae\x42\x60\x82",
                       67);

using SmallViews = MediaServerScreenTest;

TEST_F(SmallViews, CastTileFromServerPeople) {
    struct Case {
        std::optional<MediaServerPeopleType> type;
        std::optional<std::string> role;
        std::string detail;
    };
    // Only the actor case shows the role. Director, producer and writer show their localized job
    // and ignore the role "x"; a composer or a person without a type shows nothing, even with a
    // role set.
    const std::vector<Case> cases = {
        {MediaServerPeopleType::Actor, "Ann", "Ann"},
        {MediaServerPeopleType::GuestStar, std::nullopt, ""},
        {MediaServerPeopleType::Director, "x", localized("MediaItemDetail.Cast.Job.Director")},
        {MediaServerPeopleType::Producer, "x", localized("MediaItemDetail.Cast.Job.Producer")},
        {MediaServerPeopleType::Writer, "x", localized("MediaItemDetail.Cast.Job.Writer")},
        {MediaServerPeopleType::Composer, "x", ""},
        {std::nullopt, "x", ""},
    };
    // Makes sure the default picture exists; if it did not, the comparison in the loop would be
    // null against null and prove nothing.
    ASSERT_TRUE(UIImage::named("ic_cast_default"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        // Each case gets a new tile, so no text can be left over from the one before.
        auto cell = fromNib<MediaDetailCastCell>();
        ASSERT_TRUE(cell);
        MediaServerPeople person;
        person.name = "Kim";
        person.role = c.role;
        person.type = c.type;
        cell->setMediaServerPeople(person);
        EXPECT_EQ(cell->titleLabel.lock()->text(), "Kim");
        EXPECT_EQ(cell->detailLabel.lock()->text(), c.detail);
        EXPECT_EQ(cell->castImgView.lock()->image(), UIImage::named("ic_cast_default"));
    }
}

TEST_F(SmallViews, CastPicturesAskWithTheirWidthAndAReusedTileDropsTheEarlierLoad) {
    MediaServerFake emby;
    HttpFake plex;
    plex.route("/library/metadata/7/thumb", HttpFake::Response::bytes(kPNG, "image/png"));
    auto cell = fromNib<MediaDetailCastCell>();
    ASSERT_TRUE(cell);
    hostOrPhone();
    MediaServerPeople person;
    person.name = "Kim";
    person.primaryImage = emby.baseURL() + "/Items/p1/Images/Primary?tag=t1";
    cell->setMediaServerPeople(person);
    ASSERT_TRUE(waitFor([&] { return emby.requests("Items/{itemId}/Images/{kind}").size() == 1; }));
    auto items = emby.requests("Items/{itemId}/Images/{kind}").front().queryItems();
    // The address already has a tag parameter, so the width has to be added behind it as a further
    // one: tag=t1, then maxWidth=200.
    EXPECT_EQ(items.back(), (std::pair<std::string, std::string>{"maxWidth", "200"}));

    MediaServerPeople plexPerson;
    // This flag decides how the address is treated: with it set, no width is added.
    plexPerson.isPlex = true;
    plexPerson.primaryImage = plex.baseURL() + "/library/metadata/7/thumb";
    cell->setMediaServerPeople(plexPerson);
    ASSERT_TRUE(waitFor([&] { return !plex.requests().empty(); }));
    EXPECT_EQ(plex.requests().front().query, "") << "a Plex picture address is used unchanged";

    // A load still running for the previous person must not land on the next one.
    ImageDownloader::shared().clearMemoryCache();
    emby.inject("Items/{itemId}/Images/{kind}", MediaServerFake::Answer::stalled());
    person.primaryImage = emby.baseURL() + "/Items/p2/Images/Primary?tag=t2";
    cell->setMediaServerPeople(person);
    // The second request has to be at the server before the tile is reused; otherwise no load
    // would be running that could land late.
    ASSERT_TRUE(waitFor([&] { return emby.requests("Items/{itemId}/Images/{kind}").size() == 2; }));
    MediaServerPeople nobody;
    nobody.name = "No picture";
    // With no picture to ask for, nothing new replaces the running load, so the tile itself has to
    // cancel or ignore it.
    cell->setMediaServerPeople(nobody);
    emby.clearInjections();
    emby.releaseStalled();
    hostOrPhone().drain();
    // The condition is never true, so this just runs for half a second. A late picture gives no
    // signal when it is rightly dropped, so the test allows it time to arrive and then looks.
    waitFor([] { return false; }, 0.5);
    EXPECT_EQ(cell->castImgView.lock()->image(), UIImage::named("ic_cast_default"));
    emby.reportProtocolFailures();
}

TEST_F(SmallViews, AdditionalPartTileTextsAndPicture) {
    auto item = [](MediaServerItemType type) {
        MediaServerItem i;
        i.name = "Part Two";
        i.type = type;
        return i;
    };
    struct Case {
        MediaServerItem item;
        std::string name, detail;
    };
    auto episode = item(MediaServerItemType::Episode);
    episode.seriesName = "Show";
    episode.parentIndexNumber = 1;
    episode.indexNumber = 3;
    auto bareEpisode = episode;
    // Without an episode number the S1:E3 prefix cannot be formed, so the title is expected to
    // stand alone.
    bareEpisode.indexNumber.reset();
    auto movie = item(MediaServerItemType::Movie);
    movie.productionYear = 1999;
    auto series = item(MediaServerItemType::Series);
    series.productionYear = 2001;
    auto ended = series;
    // The base is midnight UTC on the first day of 2010; 40 more days bring it into February, so
    // no time zone can turn the year into 2009.
    ended.endDate = Date::fromTimeIntervalSince1970(1262304000 + 86400 * 40); // in 2010
    auto season = item(MediaServerItemType::Season);
    season.seriesName = "Show";
    season.seasonName = "Season 2";
    // A film shows its year, but a series without an end date shows nothing even though it has
    // one. With an end date it shows the span, 2001 - 2010.
    const std::vector<Case> cases = {
        {episode, "Show", "S1:E3 - Part Two"}, {bareEpisode, "Show", "Part Two"},
        {movie, "Part Two", "1999"},           {series, "Part Two", ""},
        {ended, "Part Two", "2001 - 2010"},    {season, "Show", "Season 2 - Part Two"},
    };
    // One tile serves all the cases on purpose: each update has to overwrite the last one's texts.
    // The series, for instance, must clear the "1999" left by the film before it.
    auto cell = fromNib<MediaServerAdditionalPartCell>();
    ASSERT_TRUE(cell);
    hostOrPhone();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        cell->mediaServerItem = c.item;
        cell->updateUI();
        EXPECT_EQ(cell->nameLabel.lock()->text(), c.name);
        EXPECT_EQ(cell->detailLabel.lock()->text(), c.detail);
        EXPECT_EQ(cell->backgroundImgView.lock()->image(), nullptr) << "no picture, not even the placeholder";
    }
    EXPECT_EQ(cell->containerView.lock()->layer().shadowOffset, (CGSize{0, 2}));
    EXPECT_EQ(cell->backgroundImgView.lock()->layer().cornerRadius, 6);

    MediaServerItem pictured = movie;
    // The backdrop is not usable as an address, so the choice has to fall through to the primary
    // picture. That one already has a query, so the width is joined with an ampersand.
    pictured.backdropImages = {"not a url"};
    pictured.primaryImage = "https://media.example/Items/1/Images/Primary?tag=a";
    EXPECT_EQ(additionalPartPictureURL(pictured)->absoluteString(),
              "https://media.example/Items/1/Images/Primary?tag=a&maxWidth=400");
    // An update without an item clears the name instead of leaving "Season 2" texts from the last
    // case.
    cell->mediaServerItem.reset();
    cell->updateUI();
    EXPECT_EQ(cell->nameLabel.lock()->text(), "");
}

TEST_F(SmallViews, UntrustedPictureHostIsRefused) {
    // The second option makes the fake serve over TLS with a certificate from its own authority.
    MediaServerFake secure(MediaServerFake::Options{"/emby", true});
    auto cell = fromNib<MediaServerAdditionalPartCell>();
    ASSERT_TRUE(cell);
    hostOrPhone();
    MediaServerItem part;
    part.name = "P";
    part.primaryImage = secure.baseURL() + "/Items/1/Images/Primary?tag=a";
    cell->mediaServerType = MediaServerType::Emby;
    cell->mediaServerItem = part;
    cell->updateUI();
    // The fake's authority is not trusted by this run: the handshake fails, the placeholder stays.
    waitFor([] { return false; }, 2);
    // An item with a picture address gets the placeholder while loading, unlike the items without
    // one above, whose picture stays null.
    EXPECT_EQ(cell->backgroundImgView.lock()->image(), UIImage::named("ic_media_detail_default"));
    // The connection ends during the handshake, before any HTTP is sent, so the fake must not have
    // recorded a request.
    EXPECT_TRUE(secure.requests("Items/{itemId}/Images/{kind}").empty());
}

TEST_F(SmallViews, SuggestionRowAndPlexServerRow) {
    auto row = fromNib<MediaServerSearchRecommendCell>();
    ASSERT_TRUE(row);
    auto button = row->recommedBtn.lock();
    button->sendActions(UIControlEvents::touchUpInside); // nothing set: nothing happens
    int clicks = 0;
    row->recommendClick = [&] { ++clicks; };
    button->sendActions(UIControlEvents::touchUpInside);
    EXPECT_EQ(clicks, 1);

    auto plexRow = fromNib<PlexServerListCell>();
    ASSERT_TRUE(plexRow);
    PlexServer server;
    server.name = "Attic";
    plexRow->plexServer = server;
    std::vector<std::pair<bool, std::string>> reported;
    plexRow->enableDisablePlexServer = [&](bool on, std::optional<PlexServer> s) {
        reported.push_back({on, s ? s->name : ""});
    };
    auto select = plexRow->selectBtn.lock();
    // The button works as a toggle: the first press reports on and the second off, each time with
    // the server the row holds.
    plexRow->selectPlexServerAction(select.get());
    plexRow->selectPlexServerAction(select.get());
    EXPECT_EQ(reported, (std::vector<std::pair<bool, std::string>>{{true, "Attic"}, {false, "Attic"}}));
}

// Fixture for the playlist picker: a Plex client aimed straight at the fake, and a plain root
// screen that presents the picker. Because the root presents it, a null presentedViewController on
// the root means that the picker has closed.
class PlaylistPicker : public MediaServerScreenTest {
protected:
    void SetUp() override {
        MediaServerScreenTest::SetUp();
        // Built directly from the fake's origin and tokens, so no account lookup or probe comes
        // before the requests under test.
        client = PlexServerFileProvider::make(*URL::string(server.origin()), "server-1", "account-token",
                                              "server-token", "Lumora_iOS", "iPad", "client-uuid", "3.1.0");
        ASSERT_TRUE(client);
        root = std::make_shared<UIViewController>();
        hostOrPhone().setRoot(root);
    }
    void TearDown() override {
        MediaServerScreenTest::TearDown();
    }
    std::shared_ptr<MediaServerPlaylistAddVC> present() {
        auto picker = std::make_shared<MediaServerPlaylistAddVC>();
        MediaServerItem item;
        item.id = "42";
        item.type = MediaServerItemType::Movie;
        // The item and the client have to be set before presenting, because the picker asks for
        // the playlists once it comes up.
        picker->selectedMediaItem = item;
        picker->plexServerFileProvider = client;
        root->present(picker, false);
        settle();
        return picker;
    }
    PlexMediaServerFake server;
    std::shared_ptr<PlexServerFileProvider> client;
    std::shared_ptr<UIViewController> root;
};

TEST_F(PlaylistPicker, ListsThePlaylistsAndAddsTheItemToTheTappedOne) {
    // The second playlist has no composite entry, and its row is expected to have no picture at
    // all.
    server.setAnswer("/playlists", {{"MediaContainer",
                                     {{"size", 2},
                                      {"Metadata",
                                       {{{"ratingKey", "11"}, {"title", "Road trip"}, {"type", "playlist"},
                                         {"composite", "/playlists/11/composite/1"}},
                                        {{"ratingKey", "12"}, {"title", "Later"}, {"type", "playlist"}}}}}}});
    auto picker = present();
    auto table = picker->listTableView.lock();
    ASSERT_TRUE(waitFor([&] { return picker->playlists.size() == 2; }));
    settle();
    // Rows exist only once the table has been laid out, so this comes before cellForRow.
    table->layoutIfNeeded();
    auto second = std::dynamic_pointer_cast<MediaServerPlaylistAddCell>(table->cellForRow(IndexPath(1, 0)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->playlistName.lock()->text(), "Later");
    EXPECT_EQ(second->playlistImageView.lock()->image(), nullptr);
    EXPECT_EQ(picker->naviBar.lock()->titleLabel()->text(), localized("Menu.AddToPlaylist"));
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-playlist-picker")).has_value());

    ASSERT_TRUE(host->tap(*second));
    // Moves time on past the closing animation, so the root no longer holds the picker when it is
    // checked.
    host->advance(0.6);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr) << "closes at once";
    // The picker may be gone before the request is seen, so sending it must not depend on the
    // picker still being on screen.
    ASSERT_TRUE(waitFor([&] { return !server.requests("addToPlaylist").empty(); }));
    // The path has to carry 12, the key of the tapped row, and not 11 from the first row or the
    // item's own 42.
    EXPECT_NE(server.requests("addToPlaylist").front().path.find("/playlists/12/items"), std::string::npos);
}

TEST_F(PlaylistPicker, ShowsTheEmptyStateAndCreatesAPlaylistFromANewName) {
    // An empty answer has no Metadata key at all, and this has to be read as an empty list instead
    // of a failure.
    server.setAnswer("/playlists", {{"MediaContainer", {{"size", 0}}}});
    auto picker = present();
    // No list change can signal the end of this load, so the test waits for the request and then
    // lets the screen settle.
    ASSERT_TRUE(waitFor([&] { return !server.requests("playlists").empty(); }));
    settle();
    auto table = picker->listTableView.lock();
    auto empty = table->emptyStateView();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleLabel()->text(), localized("Home.Title.Playlist.Empty"));
    EXPECT_EQ(empty->imageView()->image(), UIImage::named("ic_media_playlist_empty_ios"));
    EXPECT_FALSE(empty->allowsScroll);
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-playlist-picker-empty")).has_value());

    ASSERT_TRUE(host->tap(*picker->view()->viewWithIdentifier("playlistadd.add")));
    settle();
    std::shared_ptr<AddNewPlaylistAlert> alert;
    // The alert is added to the window as a subview and is not presented, so it is searched for
    // there by type.
    for (auto& v : host->window()->subviews())
        if (auto a = std::dynamic_pointer_cast<AddNewPlaylistAlert>(v)) alert = a;
    ASSERT_TRUE(alert);
    // Three spaces are text but not a name, so the check on the save button has to ignore blanks.
    host->type("   ");
    settle();
    EXPECT_FALSE(alert->saveBtn->isEnabled()) << "a blank name cannot be confirmed";
    host->type("Weekend");
    settle();
    ASSERT_TRUE(alert->saveBtn->isEnabled());
    ASSERT_TRUE(host->tap(*alert->saveBtn));
    host->advance(0.5);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // As with adding, the picker closes first and the request is awaited afterwards.
    ASSERT_TRUE(waitFor([&] { return !server.requests("createPlaylist").empty(); }));
}

} // namespace
