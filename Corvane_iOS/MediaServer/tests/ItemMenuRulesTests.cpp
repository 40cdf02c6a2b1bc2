// The item menu's entries per screen, server kind, item type and flags, and the stream card's
// rows: pure rules, no server.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaStreamItemCell.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"

#include <gtest/gtest.h>

namespace {

using T = MediaServerItemType;
using K = MediaServerType;
using D = MediaServerDisplayType;
using E = MediaServerItemMenuEntry;

// Unset means that the server did not say, which is not the same as false. The cases fill the
// fields by position, so {std::nullopt, std::nullopt, true} is an item known only to be deletable.
// Keep the order played, favorite, canDelete.
struct Flags {
    std::optional<bool> played, favorite, canDelete;
};

// The id and name are fixed because the cases vary only the type and the flags. The type is
// optional, since an item without one has rules of its own.
MediaServerItem item(std::optional<T> type, Flags flags = {}) {
    MediaServerItem i("i1", "Item");
    i.type = type;
    i.isPlayed = flags.played;
    i.isFavorite = flags.favorite;
    i.canDelete = flags.canDelete;
    return i;
}

// Returns an optional so that it fits the parent argument directly, where std::nullopt stands for
// no parent.
std::optional<MediaServerItem> place(T type) {
    MediaServerItem p("p1", "Place");
    p.type = type;
    return p;
}

// One row of the browser's table. `what` is printed when the row fails, and `entries` is the whole
// menu in its order.
struct BrowserCase {
    const char* what;
    K kind;
    std::optional<T> type;
    Flags flags;
    std::optional<T> parent;
    std::vector<E> entries;
};

// An unset played or favorite flag is treated as false, so the entry offers to set it, while
// Delete needs canDelete to be true. Play and Download come with films and episodes but not with a
// series, and an item without a type keeps only Delete. Plex offers a playlist where the others
// offer favourites, and the parent matters on Plex alone: inside a playlist the entry becomes a
// removal, while the same parent on Emby changes nothing.
TEST(MediaServerItemMenuRules, BrowserEntriesPerKindTypeFlagsAndPlace) {
    const std::vector<BrowserCase> cases = {
        {"a film on Emby", K::Emby, T::Movie, {}, T::CollectionFolder,
         {E::play, E::download, E::markAsWatched, E::addToFavorites}},
        {"a watched favourite that can go", K::Jellyfin, T::Episode, {true, true, true}, std::nullopt,
         {E::play, E::download, E::markAsUnwatched, E::removeFromFavorites, E::deleteItem}},
        {"no type", K::Emby, std::nullopt, {true, true, true}, std::nullopt, {E::deleteItem}},
        {"a folder that cannot go", K::FNOS, T::Folder, {}, std::nullopt, {}},
        {"a series", K::Emby, T::Series, {}, std::nullopt, {E::markAsWatched, E::addToFavorites}},
        {"a Plex series: no favourites, a playlist", K::Plex, T::Series, {}, std::nullopt,
         {E::markAsWatched, E::addToPlaylist}},
        {"a Plex movie collection", K::Plex, T::PlexMovieCollection, {}, std::nullopt, {E::addToPlaylist}},
        {"inside a Plex playlist", K::Plex, T::Movie, {}, T::PlexPlaylist,
         {E::play, E::download, E::markAsWatched, E::removeFromPlaylist}},
        {"the list of Plex playlists", K::Plex, T::PlexPlaylist, {std::nullopt, std::nullopt, true}, T::PlexPlaylists,
         {E::deletePlaylist}},
        {"playlist entries are Plex only", K::Emby, T::Movie, {}, T::PlexPlaylist,
         {E::play, E::download, E::markAsWatched, E::addToFavorites}},
    };
    for (const auto& c : cases) {
        // A case without a parent passes std::nullopt on, as a browser without a parent item
        // would.
        auto p = c.parent ? place(*c.parent) : std::nullopt;
        // The vectors are compared as a whole, so a wrong order fails just like a missing or an
        // extra entry.
        EXPECT_EQ(browserMenuEntries(item(c.type, c.flags), c.kind, p), c.entries) << c.what;
    }
}

// Like the browser's table, but the row of the home takes the place of the parent.
struct HomeCase {
    const char* what;
    K kind;
    std::optional<T> type;
    Flags flags;
    D row;
    std::vector<E> entries;
};

// Removal from the resume row depends on the row and the server kind, not on the item: Emby and
// Plex offer it, Jellyfin and fnOS do not, and on Emby even an item without a type gets it. It
// stands before Delete. A Plex playlist here gets deletePlexPlaylist, a different entry from the
// deletePlaylist of the browser's list of playlists.
TEST(MediaServerItemMenuRules, HomeEntriesPerKindTypeFlagsAndRow) {
    const std::vector<HomeCase> cases = {
        {"Emby resume row", K::Emby, T::Movie, {}, D::ResumePlayback,
         {E::play, E::download, E::markAsWatched, E::addToFavorites, E::removeFromRecentlyPlayed}},
        {"Jellyfin resume row: no removal", K::Jellyfin, T::Movie, {}, D::ResumePlayback,
         {E::play, E::download, E::markAsWatched, E::addToFavorites}},
        {"fnOS resume row: no removal", K::FNOS, T::Episode, {}, D::ResumePlayback,
         {E::play, E::download, E::markAsWatched, E::addToFavorites}},
        {"Plex resume row", K::Plex, T::Episode, {}, D::ResumePlayback,
         {E::play, E::download, E::markAsWatched, E::addToPlaylist, E::removeFromRecentlyPlayed}},
        {"no type in the resume row", K::Emby, std::nullopt, {std::nullopt, std::nullopt, true}, D::ResumePlayback,
         {E::removeFromRecentlyPlayed, E::deleteItem}},
        {"a Plex playlist that can go", K::Plex, T::PlexPlaylist, {std::nullopt, std::nullopt, true}, D::Playlists,
         {E::deletePlexPlaylist}},
        {"a latest film that can go", K::Emby, T::Movie, {false, false, true}, D::LatestMedia,
         {E::play, E::download, E::markAsWatched, E::addToFavorites, E::deleteItem}},
        {"a box set", K::Emby, T::BoxSet, {}, D::LatestMedia, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(homeMenuEntries(item(c.type, c.flags), c.kind, c.row), c.entries) << c.what;
}

// No parent and no row here: in this list the type, the flags and the kind are all that vary.
struct FavoritesCase {
    const char* what;
    K kind;
    std::optional<T> type;
    Flags flags;
    std::vector<E> entries;
};

// Being in the list already says that the item is a favourite, so an unset or false flag still
// gives the removal. The type still decides whether there is a favourite entry at all: a box set
// flagged as a favourite gets only Delete, and a playlist gets nothing.
TEST(MediaServerItemMenuRules, FavoritesOfferRemovalWhateverTheFlagAndNeverAdding) {
    const std::vector<FavoritesCase> cases = {
        {"flag unknown", K::Emby, T::Movie, {}, {E::play, E::download, E::markAsWatched, E::removeFromFavorites}},
        {"flag false", K::Jellyfin, T::Episode, {true, false, false},
         {E::play, E::download, E::markAsUnwatched, E::removeFromFavorites}},
        {"flag true, can go", K::FNOS, T::Movie, {false, true, true},
         {E::play, E::download, E::markAsWatched, E::removeFromFavorites, E::deleteItem}},
        {"a series", K::Emby, T::Series, {}, {E::markAsWatched, E::removeFromFavorites}},
        {"a box set that can go", K::Jellyfin, T::BoxSet, {std::nullopt, true, true}, {E::deleteItem}},
        {"a playlist", K::Emby, T::Playlist, {}, {}},
    };
    // The last argument, true, asks for the menu of a favourites list.
    for (const auto& c : cases)
        EXPECT_EQ(listMenuEntries(item(c.type, c.flags), c.kind, true), c.entries) << c.what;
}

TEST(MediaServerItemMenuRules, TheMenuCarriesTitlesSymbolsAndTheDestructiveStyle) {
    std::vector<E> chosen;
    // The two deletions look the same to the user, so the entry passed to the callback is the only
    // thing that tells them apart.
    auto menu = makeItemMenu({E::play, E::removeFromRecentlyPlayed, E::deleteItem, E::deletePlexPlaylist},
                             [&](E e) { chosen.push_back(e); });
    ASSERT_EQ(menu->children.size(), 4u);
    EXPECT_EQ(menu->title, "");
    EXPECT_EQ(menu->children[0]->title, localized("Menu.Play"));
    EXPECT_EQ(menu->children[0]->imageName, "play");
    EXPECT_FALSE(menu->children[0]->isDestructive());
    EXPECT_EQ(menu->children[1]->imageName, "minus.circle");
    EXPECT_EQ(menu->children[2]->title, menu->children[3]->title) << "one Delete look for both deletions";
    EXPECT_TRUE(menu->children[3]->isDestructive());
    // Run out of order, last entry first, so that the recorded choices show each action passing
    // its own entry and not its position in a sequence.
    menu->children[3]->perform();
    menu->children[0]->perform();
    EXPECT_EQ(chosen, (std::vector<E>{E::deletePlexPlaylist, E::play}));
}

// ---- The stream card ----

using R = MediaStreamRow;
using Rows = std::vector<std::pair<R, std::string>>;

// Everything but the type stays unset, so a test sees rows only for the fields it sets.
MediaServerMediaStream stream(MediaServerStreamType type) {
    MediaServerMediaStream s;
    s.type = type;
    return s;
}

// A row appears only for a value that is present and belongs to the stream's kind, and the rows
// keep a fixed order whatever the order of assignment. For yes-or-no fields false counts as
// present and gives a "No" row.
TEST(MediaStreamCard, RowsAndValuesPerKind) {
    auto video = stream(MediaServerStreamType::Video);
    video.codec = "h264";
    video.width = 1920;
    video.height = 1080;
    // Shown with at most three decimals, so 23.9760239 becomes 23.976.
    video.averageFrameRate = 23.9760239;
    // Given in bits per second and shown divided by 1000, so 8000000 becomes 8000 kbps.
    video.bitRate = 8000000;
    video.isDefault = true; // never a row on a video stream
    video.isInterlaced = false;
    EXPECT_EQ(mediaStreamRows(video), (Rows{{R::codecRow, "H264"},
                                            {R::resolutionRow, "1920x1080"},
                                            {R::interlacedRow, localized("MediaServer.Stream.No")},
                                            {R::frameRateRow, "23.976"},
                                            {R::bitRateRow, "8000 kbps"}}));

    auto audio = stream(MediaServerStreamType::Audio);
    audio.channels = 6;
    audio.sampleRate = 48000;
    audio.isDefault = true;
    audio.isForced = true; // forced is a subtitle's row only
    // An empty text counts as missing, so there is no language row.
    audio.displayLanguage = "";
    EXPECT_EQ(mediaStreamRows(audio), (Rows{{R::channelsRow, "6 ch"},
                                            {R::sampleRateRow, "48000 Hz"},
                                            {R::defaultRow, localized("MediaServer.Stream.Yes")}}));

    auto subtitle = stream(MediaServerStreamType::Subtitle);
    // The value false still makes a row here, while the unset default flag makes none.
    subtitle.isForced = false;
    subtitle.displayTitle = "English (SRT)";
    EXPECT_EQ(mediaStreamRows(subtitle), (Rows{{R::titleRow, "English (SRT)"},
                                               {R::forcedRow, localized("MediaServer.Stream.No")}}));

    MediaServerMediaStream untyped;
    untyped.isDefault = false; // a missing type is not a video
    // A width of 0 drops the resolution row even though the height is known, and a level of 0
    // gives no row either.
    untyped.width = 0;
    untyped.height = 720;
    // The division drops the remainder, so 999 becomes 0. The row stays, because the test for
    // presence looks at the value before the division.
    untyped.bitRate = 999;
    untyped.level = 0;
    EXPECT_EQ(mediaStreamRows(untyped), (Rows{{R::bitRateRow, "0 kbps"}, {R::defaultRow, localized("MediaServer.Stream.No")}}));
}

// A whole rate gets one decimal, 25 becoming 25.0, while other rates are not padded: 29.97 stays
// as it is and does not become 29.970.
TEST(MediaStreamCard, FrameRatesKeepAFractionalDigit) {
    const std::vector<std::pair<double, std::string>> cases = {
        {25, "25.0"}, {23.976, "23.976"}, {29.97, "29.97"}, {59.94, "59.94"}, {120, "120.0"}};
    for (const auto& [rate, text] : cases) EXPECT_EQ(frameRateText(rate), text) << rate;
}

TEST(MediaStreamCard, TheCardShowsOnlyTheStreamsRowsAndClearsAKindWithoutALook) {
    // The nib must be registered before it is instantiated by the class name, which also serves as
    // its nib name.
    registerMediaStreamItemCellNib();
    auto objects = UINib::instantiate(MediaStreamItemCell::className);
    ASSERT_FALSE(objects.empty());
    auto cell = std::dynamic_pointer_cast<MediaStreamItemCell>(objects.front());
    ASSERT_TRUE(cell);
    // Called by hand, and the corner radius below is checked right after it.
    cell->awakeFromNib();
    EXPECT_DOUBLE_EQ(cell->bgView.lock()->layer().cornerRadius, 6);
    auto audio = stream(MediaServerStreamType::Audio);
    audio.channels = 2;
    audio.codec = "aac";
    cell->setMediaServerMediaStream(audio);
    EXPECT_EQ(cell->typeLabel.lock()->text(), localized("MediaServer.Stream.Audio"));
    EXPECT_TRUE(cell->iconImage.lock()->image());
    // row() gives a pair: first the view that is hidden or shown as a whole, then the label with
    // the value.
    EXPECT_FALSE(cell->row(R::channelsRow).first->isHidden());
    EXPECT_EQ(cell->row(R::channelsRow).second->text(), "2 ch");
    EXPECT_EQ(cell->row(R::codecRow).second->text(), "AAC");
    // Rows without a value are hidden, not left blank.
    EXPECT_TRUE(cell->row(R::resolutionRow).first->isHidden());
    EXPECT_TRUE(cell->row(R::externalRow).first->isHidden());

    // A reused card: an attachment shows no kind of its own, and none of the audio's rows.
    cell->setMediaServerMediaStream(stream(MediaServerStreamType::Attachment));
    EXPECT_EQ(cell->typeLabel.lock()->text(), "");
    EXPECT_FALSE(cell->iconImage.lock()->image());
    EXPECT_TRUE(cell->row(R::channelsRow).first->isHidden());
    // The audio is set again first so that there are visible rows to clear. Straight after the
    // attachment they would be hidden already and the check would prove nothing.
    cell->setMediaServerMediaStream(audio);
    cell->setMediaServerMediaStream(std::nullopt);
    EXPECT_EQ(cell->typeLabel.lock()->text(), "");
    EXPECT_TRUE(cell->row(R::codecRow).first->isHidden()) << "no stream hides every row";
}

} // namespace
