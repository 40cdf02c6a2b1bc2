// The user's actions on a server against the loopback fake: marks in both forms, title and
// person search, suggestions, a person's works and deletion with its files.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "tests/support/MediaServerFake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace std::chrono_literals;
using nlohmann::json;
using MSP = MediaServerFileProvider;
using State = MediaServerFake::State;

namespace {

// Bound on a completion that never comes; a passing test does not wait it out.
constexpr auto kWait = 60s;

// The default user and token match the first user that SetUp adds. Passing nullopt makes a client
// without a user, for which marks cannot be addressed.
std::shared_ptr<MSP> client(const MediaServerFake& fake, std::optional<std::string> userId = "u1") {
    return MSP::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "iPhone", "dev-1", "2.3", "tok-1",
                     std::move(userId));
}

// Waits for the one completion of `call` and fails the test if a second one comes.
template <class T, class Call> std::optional<T> await(Call call) {
    // Both live on the heap and are shared with the completion, since it may run after this
    // function has given up waiting, or a second time.
    auto done = std::make_shared<std::promise<T>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The completion's arguments fill T in order, so the members of Outcome, Items and Paths must
    // follow the parameters of the completions they are used with.
    call([done, calls](auto... values) {
        // A second set_value would throw, so a repeat is reported as a test failure instead.
        if (++*calls == 1) done->set_value(T{values...});
        else ADD_FAILURE() << "completion called again";
    });
    auto future = done->get_future();
    // This blocks the thread without pumping a main loop, so it suits completions that run on
    // another thread or before the call returns. On a timeout the result is empty, which is why
    // callers assert it before looking inside.
    if (future.wait_for(kWait) != std::future_status::ready) return std::nullopt;
    return future.get();
}

struct Outcome {
    std::optional<NSError> error;
};
// Both are optional because an absent list and an empty one mean different things: searchItems
// gives none when it fails, searchPersons gives an empty one.
struct Items {
    std::optional<std::vector<MediaServerItem>> items;
    std::optional<NSError> error;
};
struct Paths {
    std::optional<std::vector<std::string>> paths;
    std::optional<NSError> error;
};

// Absent and empty lists both come out empty here, so tests that care check `items` itself.
std::vector<std::string> ids(const std::optional<std::vector<MediaServerItem>>& items) {
    std::vector<std::string> out;
    if (items)
        for (const auto& item : *items) out.push_back(item.id);
    return out;
}

// Keeps the order and repeats of the query, so comparisons pin the order in which items are sent.
std::vector<std::string> names(const MediaServerFake::Request& request) {
    std::vector<std::string> out;
    for (const auto& [name, value] : request.queryItems()) out.push_back(name);
    return out;
}

// Each test gets its own fake with two known users. Tests fill the library, call the provider and
// then look both at the completion and at what the fake recorded or changed.
class UserActions : public MediaServerFakeTest {
protected:
    MediaServerFake fake;
    void SetUp() override {
        watch(fake);
        ASSERT_TRUE(fake.ready());
        fake.addUser({"ann", "secret", "u1", "tok-1"});
        fake.addUser({"bob", "secret", "u2", "tok-2"});
    }
    void library(std::vector<json> items) {
        fake.edit([&](State& state) { state.items = std::move(items); });
    }
    // The pointer to member picks the set of marks, so one helper serves played, favourite and
    // hidden marks. Keys are user id, slash, item id, as in "u1/i1".
    bool has(std::set<std::string> State::*marks, const std::string& key) {
        return fake.read<bool>([&](const State& state) { return (state.*marks).count(key) == 1; });
    }
};

TEST_F(UserActions, MarksChangeTheServersStateInBothForms) {
    library({{{"Id", "i1"}, {"Name", "Film"}}, {{"Id", "a/b?c d"}, {"Name", "Odd id"}}});
    auto provider = client(fake);
    using Action = void (MSP::*)(const std::string&, MSP::ErrorCompletion);
    struct Step {
        Action action;
        const char* method;
        const char* route;
        std::set<std::string> State::*marks;
        bool marked;
    };
    // The order matters: each removal needs a mark to remove, so the mark is set again between the
    // form that posts to a `Delete` path and the Jellyfin form, a DELETE on the path of the mark
    // itself.
    const Step steps[] = {
        {&MSP::markPlayed, "POST", "Users/{userId}/PlayedItems/{itemId}", &State::played, true},
        {&MSP::markUnplayed, "POST", "Users/{userId}/PlayedItems/{itemId}/Delete", &State::played, false},
        {&MSP::markPlayed, "POST", "Users/{userId}/PlayedItems/{itemId}", &State::played, true},
        {&MSP::markUnplayedJellyfin, "DELETE", "Users/{userId}/PlayedItems/{itemId}", &State::played, false},
        {&MSP::addFavorite, "POST", "Users/{userId}/FavoriteItems/{itemId}", &State::favorites, true},
        {&MSP::removeFavorite, "POST", "Users/{userId}/FavoriteItems/{itemId}/Delete", &State::favorites, false},
        {&MSP::addFavorite, "POST", "Users/{userId}/FavoriteItems/{itemId}", &State::favorites, true},
        {&MSP::removeFavoriteJellyfin, "DELETE", "Users/{userId}/FavoriteItems/{itemId}", &State::favorites, false},
        {&MSP::hideFromResume, "POST", "Users/{userId}/Items/{itemId}/HideFromResume", &State::hiddenFromResume, true},
    };
    for (const char* id : {"i1", "a/b?c d"}) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(step.route) + " " + id);
            // Several steps share a route, and the requests of earlier ones stay recorded, so only
            // the growth by one is checked.
            size_t before = fake.requests(step.route).size();
            auto done = await<Outcome>([&](auto completion) { ((*provider).*step.action)(id, completion); });
            ASSERT_TRUE(done);
            EXPECT_FALSE(done->error) << done->error->domain;
            // Looks at the fake's state and not just the answer, which shows that the id arrived
            // decoded as it was, slash included.
            EXPECT_EQ(has(step.marks, std::string("u1/") + id), step.marked);
            auto sent = fake.requests(step.route);
            ASSERT_EQ(sent.size(), before + 1);
            const auto& request = sent.back();
            EXPECT_EQ(request.method, step.method);
            EXPECT_TRUE(request.body.empty());
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            EXPECT_EQ(request.header("X-Emby-Token"), "tok-1");
            EXPECT_EQ(request.header("User-Agent").rfind("Lumora/", 0), 0u);
            EXPECT_EQ(request.header("X-Emby-Authorization").rfind("Emby UserId=\"u1\"", 0), 0u);
        }
    }
    EXPECT_EQ(fake.requests("Users/{userId}/Items/{itemId}/HideFromResume").back().rawQuery, "Hide=true");
    // The id with "/", "?" and a space stayed one path segment.
    EXPECT_EQ(fake.requests("Users/{userId}/PlayedItems/{itemId}").back().rawPath,
              "/emby/Users/u1/PlayedItems/a%2Fb%3Fc%20d");
}

TEST_F(UserActions, RefusedOrUnsentMarksComeBackAsErrors) {
    library({{{"Id", "i1"}, {"Name", "Film"}}});
    auto provider = client(fake);
    // Unknown item: the server's 404.
    auto missing = await<Outcome>([&](auto c) { provider->markPlayed("nope", c); });
    ASSERT_TRUE(missing && missing->error);
    EXPECT_EQ(missing->error->domain, MediaServerHTTPErrorDomain);
    EXPECT_EQ(missing->error->code, 404);

    // The injected answer stands in for the next one on the route, so the call fails and the
    // favourite stays unset.
    for (int status : {401, 403, 500}) {
        fake.injectNext("Users/{userId}/FavoriteItems/{itemId}", MediaServerFake::Answer::text("no", status));
        auto refused = await<Outcome>([&](auto c) { provider->addFavorite("i1", c); });
        ASSERT_TRUE(refused && refused->error) << status;
        EXPECT_EQ(refused->error->code, status);
        EXPECT_FALSE(has(&State::favorites, "u1/i1"));
    }
    fake.injectNext("Users/{userId}/Items/{itemId}/HideFromResume", MediaServerFake::Answer::dropped());
    auto dropped = await<Outcome>([&](auto c) { provider->hideFromResume("i1", c); });
    ASSERT_TRUE(dropped && dropped->error);
    // A broken transfer has no HTTP status, so its error comes from another domain than a refusal.
    EXPECT_NE(dropped->error->domain, MediaServerHTTPErrorDomain);

    // Nothing can be sent: the completion comes at once, on this thread.
    size_t sent = fake.requests().size();
    // Two ways to have no request: a client without a user id and an empty item id.
    for (auto [who, id] : {std::pair{client(fake, std::nullopt), "i1"}, std::pair{client(fake), ""}}) {
        std::optional<NSError> error;
        int calls = 0;
        // The locals are captured by reference, which works because the completion runs before the
        // call returns.
        who->markUnplayedJellyfin(id, [&](std::optional<NSError> e) {
            error = e;
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, MediaServerNoRequestErrorDomain);
    }
    EXPECT_EQ(fake.requests().size(), sent);
}

// The title-search library: by sort name, with the kinds search must drop.
std::vector<json> searchLibrary() {
    // With "star", "A Star Is Born" matches as a term but not as a prefix, and the episode e1
    // matches both but is not among the kinds the term stage asks for. The folder, box set,
    // playlist and untyped record match by name too and must not show up; x1 never matches.
    return {
        {{"Id", "m1"}, {"Name", "A Star Is Born"}, {"Type", "Movie"}},
        {{"Id", "f1"}, {"Name", "Star Folder"}, {"Type", "Folder"}},
        {{"Id", "m2"}, {"Name", "Star Wars"}, {"Type", "Movie"}},
        {{"Id", "b1"}, {"Name", "Star Wars Collection"}, {"Type", "BoxSet"}},
        {{"Id", "s1"}, {"Name", "Stargate"}, {"Type", "Series"}},
        {{"Id", "e1"}, {"Name", "Stargate Pilot"}, {"Type", "Episode"}, {"SeriesId", "s1"}},
        {{"Id", "p1"}, {"Name", "Starlight Playlist"}, {"Type", "Playlist"}},
        {{"Id", "n1"}, {"Name", "Starry Untyped"}},
        {{"Id", "r1"}, {"Name", "Starr Ringo"}, {"Type", "Person"}},
        // The same id with another kind is another result.
        {{"Id", "m2"}, {"Name", "Star Wars"}, {"Type", "Video"}},
        {{"Id", "x1"}, {"Name", "Other"}, {"Type", "Movie"}},
    };
}

TEST_F(UserActions, TitleSearchMergesBothStagesAndKeepsSearchableKinds) {
    library(searchLibrary());
    auto provider = client(fake);
    // The term stage yields m1, f1, m2, s1, r1 and the video m2. f1 is dropped, and of the prefix
    // matches only e1 is a new searchable one.
    auto found = await<Items>([&](auto c) { provider->searchItems("star", c); });
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->error);
    // Term matches (types asked for) first, then the new prefix matches (e1), each once.
    EXPECT_EQ(ids(found->items), (std::vector<std::string>{"m1", "m2", "s1", "r1", "m2", "e1"}));
    // Guards the index on the next line, where the second m2 has to be the video: results are told
    // apart by id and kind together.
    ASSERT_EQ(found->items->size(), 6u);
    EXPECT_EQ((*found->items)[4].type, MediaServerItemType::Video);

    auto stages = fake.requests("Users/{userId}/Items");
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(names(stages[0]),
              (std::vector<std::string>{"SearchTerm", "Fields", "EnableImageTypes", "ImageTypeLimit", "SortBy",
                                        "SortOrder", "Recursive", "GroupProgramsBySeries", "IncludeItemTypes"}));
    EXPECT_EQ(names(stages[1]), (std::vector<std::string>{"NameStartsWith", "Fields", "EnableImageTypes",
                                                          "ImageTypeLimit", "SortBy", "SortOrder", "Recursive",
                                                          "GroupProgramsBySeries"}));
    // Index 8 is `IncludeItemTypes`, the ninth name above. Only the first stage sends it.
    EXPECT_EQ(stages[0].queryItems()[8].second, "Folder,Movie,Series,Video,Person");

    // Repeats inside the second stage are dropped too; two absent types count as the same
    // (and such records never reach the result).
    auto movie = [](const char* id) { return json{{"Id", id}, {"Name", id}, {"Type", "Movie"}}; };
    // Injected answers are used up in order, the first by the term stage and the second by the
    // prefix stage. Of m2, m2, m1 and u, the second m2 and the known m1 are repeats and u has no
    // type, which leaves m1, m2.
    fake.injectNext("Users/{userId}/Items", MediaServerFake::Answer::json({{"Items", {movie("m1")}}}));
    fake.injectNext("Users/{userId}/Items",
                    MediaServerFake::Answer::json({{"Items", {movie("m2"), movie("m2"), movie("m1"),
                                                              {{"Id", "u"}, {"Name", "u"}}}}}));
    auto repeats = await<Items>([&](auto c) { provider->searchItems("m", c); });
    ASSERT_TRUE(repeats);
    EXPECT_EQ(ids(repeats->items), (std::vector<std::string>{"m1", "m2"}));
}

TEST_F(UserActions, TitleSearchSurvivesOneFailedStageAndReportsTwo) {
    library(searchLibrary());
    auto provider = client(fake);
    // First stage refused: the prefix matches alone.
    fake.injectNext("Users/{userId}/Items", MediaServerFake::Answer::text("busy", 503));
    // m1 is gone because its name does not start with "star". The rest follows the library order,
    // so e1 now stands before r1.
    auto prefixOnly = await<Items>([&](auto c) { provider->searchItems("star", c); });
    ASSERT_TRUE(prefixOnly);
    EXPECT_FALSE(prefixOnly->error);
    EXPECT_EQ(ids(prefixOnly->items), (std::vector<std::string>{"m2", "s1", "e1", "r1", "m2"}));
    // Second stage unreadable: the term matches alone.
    fake.injectNext("Users/{userId}/Items", MediaServerFake::Answer::json(
                                                {{"Items", {{{"Id", "m1"}, {"Name", "A"}, {"Type", "Movie"}}}}}));
    // Status 200 does not make an answer usable: a body that is no JSON counts as a failed stage.
    fake.injectNext("Users/{userId}/Items", MediaServerFake::Answer::text("<html>", 200));
    auto termOnly = await<Items>([&](auto c) { provider->searchItems("star", c); });
    ASSERT_TRUE(termOnly);
    EXPECT_EQ(ids(termOnly->items), (std::vector<std::string>{"m1"}));
    // Both failed: an offline server is no "no results".
    fake.inject("Users/{userId}/Items", MediaServerFake::Answer::text("down", 500));
    // `inject`, unlike `injectNext`, keeps answering, so both stages get the 500.
    auto none = await<Items>([&](auto c) { provider->searchItems("star", c); });
    ASSERT_TRUE(none && none->error);
    EXPECT_FALSE(none->items);
    EXPECT_EQ(none->error->code, 500);
}

TEST_F(UserActions, SearchTermsStayOneQueryValue) {
    // The name equals the search text. Left unescaped, "&" or "#" would cut the term short and "+"
    // could be read as a space, and the search would no longer ask for this name.
    library({{{"Id", "q1"}, {"Name", "R&D = +#1 50%"}, {"Type", "Movie"}}});
    auto provider = client(fake);
    auto found = await<Items>([&](auto c) { provider->searchItems("R&D = +#1 50%", c); });
    ASSERT_TRUE(found);
    EXPECT_EQ(ids(found->items), (std::vector<std::string>{"q1"}));
    auto sent = fake.requests("Users/{userId}/Items");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].queryItems()[0], (std::pair<std::string, std::string>{"SearchTerm", "R&D = +#1 50%"}));
}

TEST_F(UserActions, PersonsAndSuggestions) {
    auto items = searchLibrary();
    // Matches inside the name and not at its start, so a person search by prefix alone would miss
    // it.
    items.push_back({{"Id", "r2"}, {"Name", "Mark Starsky"}, {"Type", "Person"}});
    library(items);
    // Makes the series a favourite so that it has to move ahead of m1 and m2 in the suggestions.
    fake.edit([](State& state) { state.favorites.insert("u1/s1"); });
    auto provider = client(fake);
    auto persons = await<Items>([&](auto c) { provider->searchPersons("star", c); });
    ASSERT_TRUE(persons);
    EXPECT_FALSE(persons->error);
    EXPECT_EQ(ids(persons->items), (std::vector<std::string>{"r1", "r2"}));
    auto sent = fake.requests("Persons");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryItems().back(), (std::pair<std::string, std::string>{"userId", "u1"}));

    fake.injectNext("Persons", MediaServerFake::Answer::text("oops", 500));
    // Unlike searchItems, a refused person search hands over both an empty list and the error.
    auto refused = await<Items>([&](auto c) { provider->searchPersons("star", c); });
    ASSERT_TRUE(refused && refused->items) << "an empty list, not an absent one";
    EXPECT_TRUE(refused->items->empty());
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code, 500);

    auto suggestions = await<Items>([&](auto c) { provider->getSearchSuggestions(c); });
    ASSERT_TRUE(suggestions);
    EXPECT_FALSE(suggestions->error);
    // Movies and series only, favourites first.
    EXPECT_EQ(ids(suggestions->items), (std::vector<std::string>{"s1", "m1", "m2", "x1"}));
    // The query is pinned with its order. `Random` is asked for, yet the list above is fixed,
    // which relies on the fake keeping library order after the favourites.
    auto asked = fake.requests("Users/{userId}/Items").back().queryItems();
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"SortBy", "IsFavoriteOrLiked,Random"},
                                                                      {"IncludeItemTypes", "Movie,Series"},
                                                                      {"Limit", "20"},
                                                                      {"Recursive", "true"},
                                                                      {"EnableImages", "false"},
                                                                      {"EnableTotalRecordCount", "false"},
                                                                      {"ImageTypeLimit", "0"}}));
    fake.injectNext("Users/{userId}/Items", MediaServerFake::Answer::dropped());
    auto offline = await<Items>([&](auto c) { provider->getSearchSuggestions(c); });
    ASSERT_TRUE(offline);
    EXPECT_FALSE(offline->items);
    EXPECT_TRUE(offline->error);
}

TEST_F(UserActions, PersonWorksAreFilteredAndGroupedByKind) {
    // Every record except o carries this cast, so the person filter has something to leave out.
    json cast = json::array({{{"Id", "actor-1"}, {"Name", "Ann"}}});
    library({
        {{"Id", "a"}, {"Name", "A Series"}, {"Type", "Series"}, {"People", cast}},
        {{"Id", "a1"}, {"Name", "A Series 1"}, {"Type", "Episode"}, {"SeriesId", "a"}, {"People", cast}},
        {{"Id", "a2"}, {"Name", "A Series 2"}, {"Type", "Episode"}, {"SeriesId", "a"}, {"People", cast}},
        {{"Id", "b1"}, {"Name", "B Series 1"}, {"Type", "Episode"}, {"SeriesId", "b"}, {"People", cast}},
        {{"Id", "e0"}, {"Name", "Loose episode"}, {"Type", "Episode"}, {"People", cast}},
        {{"Id", "m"}, {"Name", "Movie"}, {"Type", "Movie"}, {"People", cast}},
        {{"Id", "o"}, {"Name", "Other's movie"}, {"Type", "Movie"}},
        {{"Id", "v"}, {"Name", "Video"}, {"Type", "Video"}, {"People", cast}},
    });
    auto provider = client(fake);
    // Episodes are thinned out: a1 and a2 go because their series a is listed itself, e0 because
    // it names no series, and b1 stays as series b is not in the answer. What is left is grouped
    // as video, series, movie, episode.
    auto works = await<Items>([&](auto c) { provider->getPersonItems("actor-1", c); });
    ASSERT_TRUE(works);
    EXPECT_FALSE(works->error);
    EXPECT_EQ(ids(works->items), (std::vector<std::string>{"v", "a", "m", "b1"}));
    auto asked = fake.requests("Users/{userId}/Items").back().queryItems();
    ASSERT_EQ(asked.size(), 9u);
    EXPECT_EQ(asked[6], (std::pair<std::string, std::string>{"CollapseBoxSetItems", "false"}));
    EXPECT_EQ(asked[7], (std::pair<std::string, std::string>{"PersonIds", "actor-1"}));
    EXPECT_EQ(asked[8], (std::pair<std::string, std::string>{"IncludeItemTypes", "Movie,Series,Episode,Video"}));

    fake.injectNext("Users/{userId}/Items", MediaServerFake::Answer::text("nope", 401));
    auto refused = await<Items>([&](auto c) { provider->getPersonItems("actor-1", c); });
    ASSERT_TRUE(refused && refused->error);
    EXPECT_FALSE(refused->items);
    EXPECT_EQ(refused->error->code, 401);
}

TEST(PersonWorksOrder, ByKindDescendingStableUntypedLast) {
    auto item = [](const char* id, std::optional<MediaServerItemType> type) {
        MediaServerItem record(id, id);
        record.type = type;
        return record;
    };
    struct Case {
        std::vector<MediaServerItem> in;
        std::vector<std::string> out;
    } cases[] = {
        {{item("A", MediaServerItemType::Movie), item("B", MediaServerItemType::Series),
          item("C", MediaServerItemType::Episode), item("D", MediaServerItemType::Movie)},
         {"B", "A", "D", "C"}},
        {{item("x", std::nullopt), item("V", MediaServerItemType::Video), item("y", std::nullopt)}, {"V", "x", "y"}},
        {{}, {}},
        {{item("one", MediaServerItemType::Episode)}, {"one"}},
    };
    for (auto& c : cases) {
        // A, B, C, D as movie, series, episode, movie give B, A, D, C: the series first, the two
        // movies in the order they came, then the episode. Records without a type keep their order
        // behind the rest.
        MSP::sortPersonItems(c.in);
        EXPECT_EQ(ids(c.in), c.out);
    }
}

TEST_F(UserActions, DeletionListsTheFilesAndDeletesInBothForms) {
    // One film has a list of files, one a single path and one an empty list; the third also
    // outlives the deletions and is what is left to count.
    library({{{"Id", "e"}, {"Name", "Emby film"}, {"Paths", {"/media/film.mkv", "/media/film.srt"}}},
             {{"Id", "j"}, {"Name", "Jellyfin film"}, {"Path", "/media/j.mkv"}},
             {{"Id", "empty"}, {"Name", "No files"}, {"Paths", json::array()}}});
    auto provider = client(fake);
    auto info = await<Paths>([&](auto c) { provider->getDeleteInfo("e", c); });
    ASSERT_TRUE(info && info->paths);
    EXPECT_EQ(*info->paths, (std::vector<std::string>{"/media/film.mkv", "/media/film.srt"}));
    // No files is a valid answer and gives an empty list, while an unknown item or an answer
    // without paths gives none at all.
    auto none = await<Paths>([&](auto c) { provider->getDeleteInfo("empty", c); });
    ASSERT_TRUE(none && none->paths);
    EXPECT_TRUE(none->paths->empty());
    auto unknown = await<Paths>([&](auto c) { provider->getDeleteInfo("gone", c); });
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->paths);
    // The body is valid JSON but an error object, so it must not be read as an empty file list.
    fake.injectNext("Items/{itemId}/DeleteInfo", MediaServerFake::Answer::json({{"Error", "busy"}}));
    auto errorObject = await<Paths>([&](auto c) { provider->getDeleteInfo("e", c); });
    ASSERT_TRUE(errorObject);
    EXPECT_FALSE(errorObject->paths);

    auto emby = await<Outcome>([&](auto c) { provider->deleteEmbyItem("e", c); });
    ASSERT_TRUE(emby);
    EXPECT_FALSE(emby->error);
    auto jellyfin = await<Outcome>([&](auto c) { provider->deleteJellyfinItem("j", c); });
    ASSERT_TRUE(jellyfin);
    EXPECT_FALSE(jellyfin->error);
    EXPECT_EQ(fake.read<size_t>([](const State& state) { return state.items.size(); }), 1u);
    EXPECT_EQ(fake.requests("Items/{itemId}/Delete").at(0).method, "POST");
    EXPECT_EQ(fake.requests("Items/{itemId}").at(0).method, "DELETE");
    EXPECT_TRUE(fake.requests("Items/{itemId}").at(0).body.empty());

    // A refused deletion is no success: the screen keeps the item.
    auto again = await<Outcome>([&](auto c) { provider->deleteJellyfinItem("j", c); });
    // j was deleted above, so the fake no longer knows it and answers 404.
    ASSERT_TRUE(again && again->error);
    EXPECT_EQ(again->error->code, 404);
    for (int status : {401, 403}) {
        fake.injectNext("Items/{itemId}/Delete", MediaServerFake::Answer::text("no", status));
        auto refused = await<Outcome>([&](auto c) { provider->deleteEmbyItem("empty", c); });
        ASSERT_TRUE(refused && refused->error);
        EXPECT_EQ(refused->error->code, status);
    }
    // The two refusals left the item `empty` in place.
    EXPECT_EQ(fake.read<size_t>([](const State& state) { return state.items.size(); }), 1u);

    std::optional<NSError> error;
    provider->deleteEmbyItem("", [&](std::optional<NSError> e) { error = e; });
    ASSERT_TRUE(error) << "answered at once";
    EXPECT_EQ(error->domain, MediaServerNoRequestErrorDomain);
}

} // namespace
