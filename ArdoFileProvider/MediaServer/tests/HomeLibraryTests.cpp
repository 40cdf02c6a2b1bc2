// Home rows and library pages against the loopback fake's small library.
#include "ArdoFileProvider/MediaServer/MediaServerAnswers.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "tests/support/HostileJSON.h"
#include "tests/support/MediaServerFake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace std::chrono_literals;
using nlohmann::json;
using MSP = MediaServerFileProvider;
using Items = std::vector<std::pair<std::string, std::string>>;
using List = std::optional<std::vector<MediaServerItem>>;

namespace {

struct Answer {
    List list;
    std::optional<NSError> error;
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        if (list)
            for (const auto& item : *list) out.push_back(item.id);
        return out;
    }
};

template <class Call> Answer await(Call call) {
    auto done = std::make_shared<std::promise<Answer>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    call([done, calls](List list, std::optional<NSError> error) {
        if (++*calls == 1) done->set_value({std::move(list), std::move(error)});
        else ADD_FAILURE() << "completion called twice";
    });
    auto future = done->get_future();
    if (future.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return future.get();
}

class MediaServerHome : public MediaServerFakeTest {
protected:
    MediaServerFake server;
    MediaServerFake& fake = watch(server);
    std::shared_ptr<MSP> client;

    void SetUp() override {
        ASSERT_TRUE(server.ready());
        server.addUser({"ann", "pw", "u1", "tok-1"});
        auto view = [&](std::string id, std::optional<std::string> type) {
            json v{{"Id", id}, {"Name", id}, {"Type", "CollectionFolder"}};
            if (type) v["CollectionType"] = *type;
            server.addItem(v);
        };
        for (const char* type : {"movies", "tvshows", "playlists", "boxsets", "homevideos", "musicvideos"})
            view(std::string("lib-") + type, std::string(type));
        view("lib-music", std::string("music"));
        view("lib-mixed", std::nullopt);
        server.addItem({{"Id", "b"}, {"Name", "Bravo"}, {"Type", "Movie"}, {"ParentId", "lib-movies"},
                        {"UserData", {{"IsFavorite", true}, {"PlaybackPositionTicks", 5}}}});
        server.addItem({{"Id", "a"}, {"Name", "Alpha"}, {"Type", "Movie"}, {"ParentId", "lib-movies"},
                        {"GenreIdList", "g1"}});
        server.addItem({{"Id", "t"}, {"Name", "Trailer"}, {"Type", "Trailer"}, {"ParentId", "lib-movies"}});
        server.addItem({{"Id", "x"}, {"Name", "Unknown"}, {"Type", "Hologram"}, {"ParentId", "lib-movies"}});
        server.addItem({{"Id", "g1"}, {"Name", "Drama"}, {"Type", "Genre"}, {"ParentId", "lib-movies"}});
        client = MSP::make(*URL::string(server.baseURL()), std::nullopt, "Lumora_iOS", "iPhone", "dev-1", "2.3",
                           "tok-1", "u1");
    }
    Items lastQuery(const std::string& route) { return fake.requests(route).back().queryItems(); }
    MediaServerItem library(const std::string& id, std::optional<MediaServerItemCollectionType> type) {
        MediaServerItem item;
        item.id = id;
        item.collectionType = type;
        return item;
    }
};

TEST_F(MediaServerHome, RowsAskWithTheirQueriesAndKeepTheServedViews) {
    auto views = await([&](auto done) { client->getUserViews(done); });
    EXPECT_EQ(views.ids(), (std::vector<std::string>{"lib-movies", "lib-tvshows", "lib-playlists", "lib-boxsets",
                                                     "lib-homevideos", "lib-musicvideos", "lib-mixed"}))
        << "the music library is left out";
    EXPECT_EQ(lastQuery("Users/{userId}/Views"), (Items{{"IncludeExternalContent", "false"}}));

    auto resume = await([&](auto done) { client->getResumeItems(done); });
    EXPECT_EQ(resume.ids(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(lastQuery("Users/{userId}/Items/Resume"),
              (Items{{"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear"},
                     {"Recursive", "true"},
                     {"MediaTypes", "Video"},
                     {"Limit", "12"},
                     {"ImageTypeLimit", "1"},
                     {"EnableImageTypes", "Primary,Backdrop,Thumb"}}));

    auto nextUp = await([&](auto done) { client->getNextUp(done); });
    ASSERT_TRUE(nextUp.list);
    EXPECT_EQ(lastQuery("Shows/NextUp").size(), 9u);

    auto latest = await([&](auto done) { client->getLatestItems("lib-movies", done); });
    EXPECT_EQ(latest.ids(), (std::vector<std::string>{"b", "a", "t", "x"})) << "the latest row is not filtered";
    auto empty = await([&](auto done) { client->getLatestItems("lib-boxsets", done); });
    EXPECT_FALSE(empty.list);
    EXPECT_FALSE(empty.error) << "an empty library is no error";

    auto favourites = await([&](auto done) { client->getFavoriteItems(MediaServerItemType::Movie, done); });
    EXPECT_EQ(favourites.ids(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(lastQuery("Users/{userId}/Items"),
              (Items{{"SortOrder", "Ascending"},
                     {"Filters", "IsFavorite"},
                     {"Recursive", "true"},
                     {"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,EndDate"},
                     {"CollapseBoxSetItems", "false"},
                     {"IncludeItemTypes", "Movie"},
                     {"SortBy", "SortName"}}));
    await([&](auto done) { client->getFavoriteItems(MediaServerItemType::Episode, done); });
    EXPECT_EQ(lastQuery("Users/{userId}/Items").back(),
              (std::pair<std::string, std::string>{"SortBy", "SeriesSortName,ParentIndexNumber,IndexNumber,SortName"}));
}

TEST_F(MediaServerHome, LibraryPagesSendEverySubViewSortAndPagingChoice) {
    using V = MediaServerSubViewType;
    using C = MediaServerItemCollectionType;
    const std::string fields = "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,"
                               "EndDate,Prefix";
    const Items head{{"Fields", fields}, {"EnableImageTypes", "Primary,Backdrop,Thumb"}, {"ImageTypeLimit", "1"}};
    struct Case {
        const char* name;
        std::optional<MediaServerItem> parent;
        std::optional<bool> favourite;
        std::optional<V> view;
        std::optional<int> start, limit;
        std::optional<std::string> sortBy, sortOrder;
        Items tail; // after the three leading items
        std::string route = "Users/{userId}/Items";
    };
    auto genre = library("g1", std::nullopt);
    auto genreInLibrary = genre;
    genreInLibrary.genresParentItemId = "lib-movies";
    const Case cases[] = {
        {"bare", {}, {}, {}, {}, {}, {}, {}, {{"SortBy", "SortName"}, {"SortOrder", "Ascending"}}},
        {"start without limit is no paging", {}, false, {}, 0, {}, {}, {},
         {{"SortBy", "SortName"}, {"SortOrder", "Ascending"}}},
        {"paged favourite movies", library("lib-movies", C::Movies), true, V::Movies, 50, 50,
         std::string("DateCreated,SortName"), std::string("Descending"),
         {{"StartIndex", "50"}, {"Limit", "50"}, {"isFavorite", "true"}, {"ParentId", "lib-movies"},
          {"SortBy", "DateCreated,SortName"}, {"SortOrder", "Descending"}, {"IncludeItemTypes", "Movie"},
          {"Recursive", "true"}}},
        {"boxset sends no sort", library("c", std::nullopt), {}, V::BoxSet, {}, {}, {}, {}, {{"ParentId", "c"}}},
        {"playlist keeps list order", library("p", std::nullopt), {}, V::Playlist, {}, {}, {},
         std::string("Descending"), {{"ParentId", "p"}, {"SortBy", "ListItemOrder"}, {"SortOrder", "Descending"}}},
        {"music videos", library("mv", C::MusicVideos), {}, V::Videos, {}, {}, {}, {},
         {{"ParentId", "mv"}, {"SortBy", "SortName"}, {"SortOrder", "Ascending"}, {"Recursive", "true"},
          {"IncludeItemTypes", "MusicVideo"}}},
        {"videos without a parent", {}, {}, V::Videos, {}, {}, {}, {},
         {{"SortBy", "SortName"}, {"SortOrder", "Ascending"}, {"Recursive", "true"}}},
        {"episodes", library("tv", C::TVShows), {}, V::Episodes, {}, {}, {}, {},
         {{"ParentId", "tv"}, {"SortBy", "SortName"}, {"SortOrder", "Ascending"}, {"IncludeItemTypes", "Episode"},
          {"ExcludeLocationTypes", "Virtual"}, {"Recursive", "true"}}},
        {"folders", library("f", std::nullopt), {}, V::Folders, {}, {}, {}, {},
         {{"ParentId", "f"}, {"SortBy", "SortName"}, {"SortOrder", "Ascending"}, {"Recursive", "false"}}},
        {"genre list", library("lib-movies", C::Movies), {}, V::Genres, {}, {}, {}, {},
         {{"ParentId", "lib-movies"}, {"SortBy", "SortName"}, {"SortOrder", "Ascending"}, {"Recursive", "true"},
          {"userId", "u1"}},
         "Genres"},
        {"one genre of a library", genreInLibrary, {}, V::Genre, {}, {}, {}, {},
         {{"ParentId", "lib-movies"}, {"SortBy", "SortName"}, {"SortOrder", "Ascending"},
          {"IncludeItemTypes", "Movie,Series,Video"}, {"Recursive", "true"}, {"GenreIds", "g1"}}},
        {"favourites of a TV library", library("tv", C::TVShows), {}, V::Favorite, {}, {}, {}, {},
         {{"ParentId", "tv"}, {"SortBy", "SortName"}, {"SortOrder", "Ascending"}, {"Recursive", "true"},
          {"IncludeItemTypes", "Series,Episode"}, {"IsFavorite", "true"}}},
        {"favourites of a playlists library", library("pl", C::Playlists), {}, V::Favorite, {}, {}, {}, {},
         {{"ParentId", "pl"}, {"SortBy", "SortName"}, {"SortOrder", "Ascending"}, {"Recursive", "true"}}},
    };
    for (const auto& test : cases) {
        await([&](auto done) {
            client->getLibraryItems(test.parent, test.favourite, test.view, test.start, test.limit, test.sortBy,
                                    test.sortOrder, done);
        });
        Items expected = head;
        expected.insert(expected.end(), test.tail.begin(), test.tail.end());
        EXPECT_EQ(lastQuery(test.route), expected) << test.name;
    }
    // A genre without its library sends the name alone.
    await([&](auto done) { client->getLibraryItems(genre, {}, V::Genre, {}, {}, std::nullopt, std::nullopt, done); });
    EXPECT_NE(fake.requests("Users/{userId}/Items").back().rawQuery.find("&ParentId&"), std::string::npos);
}

TEST_F(MediaServerHome, LibraryPagesDropUnsupportedKindsAndMarkGenresWithTheirLibrary) {
    auto movies = library("lib-movies", MediaServerItemCollectionType::Movies);
    auto page = await([&](auto done) {
        client->getLibraryItems(movies, {}, MediaServerSubViewType::Movies, 0, 50, std::nullopt, std::nullopt, done);
    });
    EXPECT_EQ(page.ids(), (std::vector<std::string>{"a", "b"})) << "sorted by name";
    auto all = await([&](auto done) {
        client->getLibraryItems(movies, {}, std::nullopt, {}, {}, std::nullopt, std::nullopt, done);
    });
    EXPECT_EQ(all.ids(), (std::vector<std::string>{"a", "b"})) << "no trailer, no unknown kind";

    auto genres = await([&](auto done) {
        client->getLibraryItems(movies, {}, MediaServerSubViewType::Genres, {}, {}, std::nullopt, std::nullopt, done);
    });
    ASSERT_EQ(genres.ids(), (std::vector<std::string>{"g1"}));
    EXPECT_EQ((*genres.list)[0].genresParentItemId, "lib-movies");
    auto inGenre = await([&](auto done) {
        client->getLibraryItems((*genres.list)[0], {}, MediaServerSubViewType::Genre, {}, {},
                                std::optional<MediaServerDefaultSort>(), done);
    });
    EXPECT_EQ(inGenre.ids(), (std::vector<std::string>{"a"}));

    // Paging walks the list.
    auto second = await([&](auto done) {
        client->getLibraryItems(movies, {}, MediaServerSubViewType::Movies, 1, 1,
                                std::optional<MediaServerDefaultSort>({"SortName", "Descending"}), done);
    });
    EXPECT_EQ(second.ids(), (std::vector<std::string>{"a"}));
}

TEST_F(MediaServerHome, FailuresReachTheRows) {
    struct Case {
        const char* route;
        MediaServerFake::Answer answer;
        std::function<void(MSP::ItemsCompletion)> call;
        std::optional<int> code; // http error code, none for a transport error
    };
    const Case cases[] = {
        {"Users/{userId}/Views", MediaServerFake::Answer::text("Unauthorized", 401),
         [&](auto done) { client->getUserViews(done); }, 401},
        {"Users/{userId}/Items/Resume", MediaServerFake::Answer::json({{"Items", json::array()}}, 503),
         [&](auto done) { client->getResumeItems(done); }, 503},
        {"Shows/NextUp", MediaServerFake::Answer::text("Unauthorized", 401),
         [&](auto done) { client->getNextUp(done); }, 401},
        {"Users/{userId}/Items/Latest", MediaServerFake::Answer::dropped(),
         [&](auto done) { client->getLatestItems("lib-movies", done); }, std::nullopt},
        {"Users/{userId}/Items", MediaServerFake::Answer::json({{"Items", json::array()}}, 500),
         [&](auto done) { client->getLibraryItems(std::nullopt, {}, {}, 0, 50, std::nullopt, std::nullopt, done); },
         500},
    };
    for (const auto& test : cases) {
        fake.clearInjections();
        fake.inject(test.route, test.answer);
        auto answer = await(test.call);
        EXPECT_FALSE(answer.list) << test.route;
        ASSERT_TRUE(answer.error) << test.route;
        if (test.code) {
            EXPECT_EQ(answer.error->domain, MediaServerHTTPErrorDomain) << test.route;
            EXPECT_EQ(answer.error->code, *test.code) << test.route;
        } else {
            EXPECT_NE(answer.error->domain, MediaServerHTTPErrorDomain) << test.route;
        }
    }
}

// 100 000 levels: far past what a recursive copy of the parsed value survives on a thread's stack.
constexpr std::size_t kDeep = 100'000;

TEST_F(MediaServerHome, DeeplyNestedAnswersFailTheCallWithAReason) {
    const std::string deepItem =
        withDeeplyNestedValue(R"({"Items":[{"Id":"a","Name":"Alpha","Type":"Movie","People":)", kDeep, "}]}");
    struct Case {
        const char* what;
        const char* route;
        std::string body;
        std::function<void(MSP::ItemsCompletion)> call;
    };
    const Case cases[] = {
        {"a whole answer", "Users/{userId}/Views", deeplyNestedJSON(kDeep),
         [&](auto done) { client->getUserViews(done); }},
        {"an item's people", "Users/{userId}/Views", deepItem,
         [&](auto done) { client->getUserViews(done); }},
        {"a library page", "Users/{userId}/Items", deepItem,
         [&](auto done) {
             client->getLibraryItems(std::nullopt, {}, {}, 0, 50, std::nullopt, std::nullopt, done);
         }},
        {"a bare list", "Users/{userId}/Items/Latest", deeplyNestedJSON(kDeep),
         [&](auto done) { client->getLatestItems("lib-movies", done); }},
    };
    for (const auto& test : cases) {
        fake.clearInjections();
        fake.inject(test.route, MediaServerFake::Answer::jsonText(test.body));
        auto answer = await(test.call);
        EXPECT_FALSE(answer.list) << test.what;
        ASSERT_TRUE(answer.error) << test.what;
        EXPECT_NE(answer.error->userInfo[NSLocalizedFailureReasonErrorKey].find("nested deeper than 512"),
                  std::string::npos)
            << test.what;
    }
    // The bound is far above any real answer: 500 levels still read.
    fake.clearInjections();
    fake.inject("Users/{userId}/Views",
                MediaServerFake::Answer::jsonText(withDeeplyNestedValue(
                    R"({"Items":[{"Id":"lib-movies","Name":"Films","CollectionType":"movies","People":)", 500,
                    "}]}")));
    EXPECT_EQ(await([&](auto done) { client->getUserViews(done); }).ids(),
              std::vector<std::string>{"lib-movies"});
}

TEST_F(MediaServerHome, APageFarLongerThanAskedForIsReadOnlyToTenTimesItsLimit) {
    // 519 097 entries for a page of 50, sent as they are made.
    MediaServerFake::Answer flood;
    flood.body = R"({"Items":[)";
    flood.repeated = R"({"Id":"n","Name":"Flood","Type":"Movie"},)";
    flood.repeat = 519'096;
    flood.tail = R"({"Id":"last","Name":"Last","Type":"Movie"}],"TotalRecordCount":519097})";
    fake.inject("Users/{userId}/Items", flood);
    auto page = await([&](auto done) {
        client->getLibraryItems(std::nullopt, {}, {}, 0, 50, std::nullopt, std::nullopt, done);
    });
    ASSERT_TRUE(page.list);
    EXPECT_EQ(page.list->size(), 50u * MediaServerAnswers::kPageItemsPerLimit);
    EXPECT_FALSE(page.error);

    // The bare list of the newest items alike, whose limit is 20.
    flood.body = "[";
    flood.tail = R"({"Id":"last","Name":"Last","Type":"Movie"}])";
    fake.inject("Users/{userId}/Items/Latest", flood);
    auto latest = await([&](auto done) { client->getLatestItems("lib-movies", done); });
    ASSERT_TRUE(latest.list);
    EXPECT_EQ(latest.list->size(), 20u * MediaServerAnswers::kPageItemsPerLimit);
}

} // namespace
