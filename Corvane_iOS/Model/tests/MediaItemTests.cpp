// Equality, the missing-artwork test and version entries of media items.
#include "Corvane_iOS/Model/MediaItem.h"

#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

// Meant for the literals below: the result is dereferenced unchecked, so the text must be a
// well-formed UUID.
UUID uuid(const char* text) {
    return *UUID::fromString(text);
}

const UUID kProvider = uuid("00000000-0000-4000-8000-000000000001");
const UUID kOtherProvider = uuid("00000000-0000-4000-8000-000000000002");
const UUID kSource = uuid("00000000-0000-4000-8000-000000000011");

// Each item starts with an id of its own, so two items built here can only be equal through their
// location. A test of the id rule has to copy the id by hand.
MediaItem item(std::optional<UUID> provider, std::optional<UUID> source, std::string path) {
    MediaItem m;
    m.fileSourceProviderID = provider;
    m.fileSourceID = source;
    m.path = std::move(path);
    return m;
}

} // namespace

// Two items are equal if their ids match or, failing that, if provider, source and path all match.
// Two absent values count as a match, but an absent one never matches a present one.
TEST(MediaItemEquality, IdentityElseLocation) {
    struct Case {
        const char* name;
        MediaItem a, b;
        bool equal;
    } cases[] = {
        {"same place, different ids", item(kProvider, kSource, "/a.mkv"), item(kProvider, kSource, "/a.mkv"),
         true},
        {"no source at all, same path", item(std::nullopt, std::nullopt, "/a.mkv"),
         item(std::nullopt, std::nullopt, "/a.mkv"), true},
        {"one provider absent", item(kProvider, kSource, "/a.mkv"), item(std::nullopt, kSource, "/a.mkv"),
         false},
        {"other provider", item(kProvider, kSource, "/a.mkv"), item(kOtherProvider, kSource, "/a.mkv"),
         false},
        {"one source absent", item(kProvider, kSource, "/a.mkv"), item(kProvider, std::nullopt, "/a.mkv"),
         false},
        {"other path", item(kProvider, kSource, "/a.mkv"), item(kProvider, kSource, "/b.mkv"), false},
        {"precomposed and decomposed path", item(kProvider, kSource, "/Am\xC3\xA9lie.mkv"),
         item(kProvider, kSource, "/Ame\xCC\x81lie.mkv"), true},
    };
    // In the last case the same letter is spelled in two ways, as one code point (C3 A9) and as e
    // plus a combining accent (CC 81). Paths are compared as Unicode text, so a comparison of
    // bytes would break it.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Run in both directions, since an equality that checks for absence on one side only could
        // pass the first line and fail this one.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    }
    auto a = item(kProvider, kSource, "/a.mkv");
    auto b = item(kOtherProvider, std::nullopt, "/b.mkv");
    // Provider, source and path all differ, so only the copied id can make the two equal.
    b.id = a.id;
    EXPECT_TRUE(a == b) << "same id, different paths";
}

TEST(MediaItemArtwork, PosterAndBackdropFromMovieOrShow) {
    auto poster = URL::string("/p.jpg");
    auto backdrop = URL::string("/b.jpg");
    struct Case {
        const char* name;
        bool moviePoster, movieBackdrop, showPoster, showBackdrop, hasMovie;
        // Artwork is complete when there is a poster and a backdrop, each from either the movie or
        // the show. A show poster with a movie backdrop is therefore enough, while a movie poster
        // alone is not.
        bool missing;
    } cases[] = {
        {"movie with both", true, true, true, false, true, false},
        {"episode with show poster only", false, false, true, false, false, true},
        {"nothing at all", false, false, false, false, false, true},
        {"show poster and movie backdrop", false, true, true, false, true, false},
        {"movie poster only", true, false, false, false, true, true},
        {"movie record without images", false, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        MediaItem m;
        // The two movie flags take effect only inside this block, so a case that sets one needs
        // hasMovie as well.
        if (c.hasMovie) {
            m.movieInfo = MediaItemMovieInfo{};
            if (c.moviePoster) m.movieInfo->posterImage = poster;
            if (c.movieBackdrop) m.movieInfo->backdropImage = backdrop;
        }
        if (c.showPoster) m.tvInfoPosterImage = poster;
        if (c.showBackdrop) m.tvInfoBackdropImage = backdrop;
        EXPECT_EQ(m.isMissingArtwork(), c.missing) << c.name;
    }
}

TEST(MediaItemSourceTitle, EverythingAfterTheFirstPiece) {
    // The label is looked up, not spelled out, so the expected title follows the language the test
    // runs in.
    const std::string local = Bundle::main().localizedString("File.Title.Local");
    struct Case {
        std::optional<std::string> fileName;
        bool inSource;
        // The title is what follows the first piece before a hyphen: "A-B-C.mkv" gives "B-C.mkv",
        // and "A--B.mkv" skips the empty piece and gives "B.mkv". If nothing useful is left, as in
        // "Movie-  ", or no piece precedes the hyphen, the whole name stays. Outside a source the
        // local label goes in front, but a missing name gives no title at all, not the label
        // alone.
        std::optional<std::string> title;
    } cases[] = {
        {"Movie.2010.mkv", true, "Movie.2010.mkv"},
        {"Movie - Director's Cut.mkv", true, "Director's Cut.mkv"},
        {"A-B-C.mkv", true, "B-C.mkv"},
        {"Show - S01E02 - 1080p.mkv", true, "S01E02 - 1080p.mkv"},
        {"Movie-  ", true, "Movie-  "},
        {"-Movie.mkv", true, "-Movie.mkv"},
        {"A--B.mkv", true, "B.mkv"},
        {"Movie - 4K.mkv", false, local + " - 4K.mkv"},
        {std::nullopt, false, std::nullopt},
        {std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        MediaItem m;
        m.fileName = c.fileName;
        if (c.inSource) m.fileSourceID = kSource;
        // Values other than the defaults, so the checks below prove that progress and the watched
        // mark are copied from the item.
        m.progress = 0.5;
        m.watched = true;
        auto source = MediaItemSource::fromMediaItem(m);
        EXPECT_EQ(source.title, c.title) << c.fileName.value_or("<none>");
        EXPECT_EQ(source.mediaItemId, m.id);
        EXPECT_DOUBLE_EQ(source.progress, 0.5);
        EXPECT_TRUE(source.watched);
    }
    MediaItemSource a, b;
    // Version entries are equal by mediaItemId alone: title and progress differ below and do not
    // matter. A newly made entry gets a different id and so equals neither.
    b.mediaItemId = a.mediaItemId;
    b.title = "other";
    b.progress = 1;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == MediaItemSource{});
}
