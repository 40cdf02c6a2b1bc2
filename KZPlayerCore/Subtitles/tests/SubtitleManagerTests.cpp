/*
 * Drives SubtitleManager with fake sources to check what it offers, selects and publishes. A
 * lookup goes from updateEntries to the selected subtitle's search, whose completion the test
 * keeps and calls when it chooses; the resulting entries then reach subscribers. Results cross the
 * main loop, so the tests call drain or runUntil between asking, answering and checking. Source
 * searches follow the same pattern with canned or held answers, and the last test uses a real
 * subtitle file in place of the fakes.
 */
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/EmbedSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/MediaFixtures.h"

#include <atomic>

#include <gtest/gtest.h>

namespace {

// A selectable subtitle whose searches the test answers by hand.
class FakeSubtitle : public SubtitleInfo {
public:
    explicit FakeSubtitle(std::string id) : id_(std::move(id)) {}
    std::string subtitleID() const override { return id_; }
    std::string name() const override { return id_; }
    double delay() const override { return delay_; }
    void setDelay(double seconds) override { delay_ = seconds; }
    bool isEnabled() const override { return enabled_; }
    void setIsEnabled(bool enabled) override { enabled_ = enabled; }
    // Nothing is answered here. The time is recorded after the manager has applied its delays, and
    // the completion is kept under the same index, so a test can answer lookups late or out of
    // order.
    void search(double time, CGSize, SearchCompletion completion) override {
        askedTimes.push_back(time);
        pending.push_back(std::move(completion));
    }

    std::vector<double> askedTimes;
    std::vector<SearchCompletion> pending;

private:
    std::string id_;
    double delay_ = 0;
    bool enabled_ = false;
};

class FakeEmbedded : public EmbedSubtitleDataSource {
public:
    std::vector<std::shared_ptr<SubtitleInfo>> list;
    std::vector<std::shared_ptr<SubtitleInfo>> infos() const override { return list; }
};

class FakeURLSource : public URLSubtitleDataSource {
public:
    // Completions stay in the list after being called, so a test can answer an old request a
    // second time, after the media has changed.
    std::vector<std::pair<URL, URLSubtitleInfosCompletion>> requests;
    void searchSubtitle(const URL& fileURL, URLSubtitleInfosCompletion completion) override {
        requests.emplace_back(fileURL, std::move(completion));
    }
};

class FakeAPISource : public SubtitleAPIDataSource {
public:
    // Has to be set before a search reaches this source, because calling an empty std::function
    // throws.
    std::function<Result<URLSubtitleInfos>()> answer;
    int searches = 0;
    void searchSubtitle(const std::optional<std::string>&, std::optional<int>,
                        const std::vector<std::string>&, URLSubtitleInfosCompletion completion) override {
        ++searches;
        // Answers before returning, so the manager has to cope with a completion that runs inside
        // its own call to searchSubtitle.
        completion(answer());
    }
};

std::shared_ptr<URLSubtitleInfo> record(const std::string& id) {
    // A closed loopback port: a selected record's download fails at once, off the network.
    return std::make_shared<URLSubtitleInfo>(id, id, *URL::string("http://127.0.0.1:9/" + id),
                                             HTTPHeaders{}, "", 0, "", "");
}

// Runs the work queued on the main loop. Without it, a check could read the state from before a
// lookup or an answer took effect.
void drain() {
    MainLoop::drain();
}

Result<URLSubtitleInfos> awaitResult(const std::shared_ptr<SubtitleManager>& manager) {
    std::optional<Result<URLSubtitleInfos>> result;
    manager->searchSubInfo("Heat", 949, {"en"}, [&](Result<URLSubtitleInfos> r) { result = std::move(r); });
    MainLoop::runUntil([&] { return result.has_value(); }, 5);
    // A search that has not answered after 5 seconds becomes error -1, which differs from the
    // codes 7 and 9 the fakes use, so a timeout cannot pass for a source's failure.
    if (!result) return NSError("test", -1);
    return *result;
}

URL mediaURL() {
    return *URL::string("https://media.example/movie.mkv");
}

std::vector<std::string> ids(const SubtitleManager::SubInfos& infos) {
    std::vector<std::string> out;
    for (const auto& i : infos)
        out.push_back(i->subtitleID());
    return out;
}

// Counts changes from the moment it is built; the value already held at that point is not counted.
// The subscription captures this, so a counter must not be copied or moved.
struct PublishCounter {
    int count = 0;
    AnyCancellable token;
    explicit PublishCounter(const SubtitleManager& manager)
        : token(manager.entries().sinkChanges([this](const SubtitleEntries&) { ++count; })) {}
};

} // namespace

TEST(SubtitleManager, WithoutSelectionLookupsClearOnce) {
    auto manager = SubtitleManager::make(mediaURL(), std::make_shared<KZOptions>());
    PublishCounter published(*manager);
    manager->updateEntries(1, CGSize{100, 100});
    drain();
    EXPECT_EQ(published.count, 0);
    manager->setEntries({SubtitleEntry::text(0, 5, "on screen")});
    // setEntries publishes too, so the count restarts here to leave just what the lookups do.
    published.count = 0;
    manager->updateEntries(1, CGSize{100, 100});
    drain();
    // The screen is already empty by now, so this second lookup must not publish again; the total
    // stays at 1.
    manager->updateEntries(1.1, CGSize{100, 100});
    drain();
    EXPECT_EQ(published.count, 1);
    EXPECT_TRUE(manager->entries().get().empty());
}

TEST(SubtitleManager, LookupsAskWithBothDelaysAndKeepCuesUntilTheirEnd) {
    auto manager = SubtitleManager::make(mediaURL(), std::make_shared<KZOptions>());
    auto subtitle = std::make_shared<FakeSubtitle>("s");
    subtitle->setDelay(0.5);
    manager->subDelay = 2;
    manager->setSelectedSubInfo(subtitle);
    manager->updateEntries(10, CGSize{100, 100});
    drain();
    // Both delays are subtracted from the playback time: 10 - 2 - 0.5 = 7.5.
    ASSERT_EQ(subtitle->askedTimes, std::vector<double>{7.5});

    auto cue = SubtitleEntry::text(10, 12, "line");
    subtitle->pending.back()({cue});
    drain();
    ASSERT_EQ(manager->entries().get().size(), 1u);

    struct Row {
        double time;
        size_t shown;
    };
    // With both delays at zero, the asked time equals the playback time and can be compared
    // directly with the cue's 10 to 12 range.
    manager->subDelay = 0;
    subtitle->setDelay(0);
    // An empty answer does not clear a cue that is still running: at 11.5 it stays. The end is
    // exclusive, so at 12.0 exactly it goes.
    for (Row r : {Row{11.5, 1}, Row{12.0, 0}}) {
        SCOPED_TRACE(r.time);
        manager->updateEntries(r.time, CGSize{100, 100});
        drain();
        subtitle->pending.back()({}); // the source reports nothing new
        drain();
        EXPECT_EQ(manager->entries().get().size(), r.shown);
    }
}

TEST(SubtitleManager, SameTimesWithOtherTextArePublished) {
    auto manager = SubtitleManager::make(mediaURL(), std::make_shared<KZOptions>());
    auto subtitle = std::make_shared<FakeSubtitle>("s");
    manager->setSelectedSubInfo(subtitle);
    PublishCounter published(*manager);
    manager->updateEntries(1, CGSize{});
    drain();
    subtitle->pending.back()({SubtitleEntry::text(0, 5, "first")});
    drain();
    manager->updateEntries(2, CGSize{});
    drain();
    // A comparison of times alone would take this for the cue already on screen, and the corrected
    // text would never show.
    subtitle->pending.back()({SubtitleEntry::text(0, 5, "corrected")});
    drain();
    EXPECT_EQ(published.count, 2);
    EXPECT_EQ(manager->entries().get()[0]->plainText(), "corrected");

    // The very same cues again publish nothing.
    manager->updateEntries(3, CGSize{});
    drain();
    // This is a new object with the same times and text, so the check for changes has to compare
    // content, not addresses.
    subtitle->pending.back()({SubtitleEntry::text(0, 5, "corrected")});
    drain();
    EXPECT_EQ(published.count, 2);
}

TEST(SubtitleManager, ALookupThatFinishesLateDoesNotWin) {
    auto manager = SubtitleManager::make(mediaURL(), std::make_shared<KZOptions>());
    auto subtitle = std::make_shared<FakeSubtitle>("s");
    manager->setSelectedSubInfo(subtitle);
    // Both lookups are started before the loop runs, so two searches are open at once and can be
    // answered in reverse.
    manager->updateEntries(1, CGSize{});
    manager->updateEntries(2, CGSize{});
    drain();
    ASSERT_EQ(subtitle->pending.size(), 2u);
    subtitle->pending[1]({SubtitleEntry::text(1.5, 3, "new")});
    drain();
    // The older search answers last, yet its cue must be dropped: accepting it would put text for
    // time 1 over the result for time 2.
    subtitle->pending[0]({SubtitleEntry::text(0, 1.8, "old")});
    drain();
    ASSERT_EQ(manager->entries().get().size(), 1u);
    EXPECT_EQ(manager->entries().get()[0]->plainText(), "new");
}

TEST(SubtitleManager, OffersSelectsAndDisables) {
    auto manager = SubtitleManager::make(mediaURL(), std::make_shared<KZOptions>());
    auto a = record("a"), b = record("b");
    manager->addSubInfo(a);
    manager->addSubInfo(record("a")); // same identifier, other object
    EXPECT_EQ(ids(manager->subInfos().get()), std::vector<std::string>{"a"});

    // Its identifier "x" is not on offer yet, so selecting it must also add it to the list.
    auto fakeA = std::make_shared<FakeSubtitle>("x");
    manager->setSelectedSubInfo(fakeA);
    // Selecting the same object again must neither switch it off nor list it twice.
    manager->setSelectedSubInfo(fakeA);
    EXPECT_TRUE(fakeA->isEnabled());
    EXPECT_EQ(ids(manager->subInfos().get()), (std::vector<std::string>{"a", "x"}));
    // Selecting nothing disables the subtitle but leaves both entries on offer, so the user can
    // pick one again.
    manager->setSelectedSubInfo(nullptr);
    EXPECT_FALSE(fakeA->isEnabled());
    EXPECT_EQ(manager->subInfos().get().size(), 2u);
}

TEST(SubtitleManager, SourcesRegisterAndAURLChangeResets) {
    auto options = std::make_shared<KZOptions>();
    auto urlSource = std::make_shared<FakeURLSource>();
    // The source is set before the manager is made, so the first request, for the initial URL,
    // comes without the test asking for it.
    options->externalSubtitleDataSource.set({urlSource});
    auto manager = SubtitleManager::make(mediaURL(), options);
    drain();
    ASSERT_EQ(urlSource->requests.size(), 1u);
    EXPECT_EQ(urlSource->requests[0].first, mediaURL());
    urlSource->requests[0].second(URLSubtitleInfos{record("found")});
    drain();
    EXPECT_EQ(ids(manager->subInfos().get()), std::vector<std::string>{"found"});

    auto embedded = std::make_shared<FakeEmbedded>();
    embedded->list = {std::make_shared<FakeSubtitle>("0"), std::make_shared<FakeSubtitle>("2")};
    manager->addSubDataSource(embedded);
    // Embedded subtitles are listed as soon as their source is added, with no drain in between,
    // and go after those already found.
    EXPECT_EQ(ids(manager->subInfos().get()), (std::vector<std::string>{"found", "0", "2"}));
    // Adding the source again lists its two subtitles again, which makes 1 + 2 + 2 = 5. Removing
    // it takes it off the sources, leaving the URL source, but withdraws nothing it has already
    // offered.
    manager->addSubDataSource(embedded);
    manager->removedataSource(embedded);
    EXPECT_EQ(manager->datasources().size(), 1u);
    EXPECT_EQ(manager->subInfos().get().size(), 5u);

    auto selected = std::make_shared<FakeSubtitle>("chosen");
    manager->setSelectedSubInfo(selected);
    manager->setEntries({SubtitleEntry::text(0, 1, "x")});
    URL next = *URL::string("https://media.example/next.mkv");
    // A new URL has to clear the offer, the cues on screen and the selection, and also disable the
    // old subtitle; the URL source is then asked again for the new media.
    manager->setUrl(next);
    drain();
    EXPECT_TRUE(manager->subInfos().get().empty());
    EXPECT_TRUE(manager->entries().get().empty());
    EXPECT_FALSE(manager->selectedSubInfo());
    EXPECT_FALSE(selected->isEnabled());
    ASSERT_EQ(urlSource->requests.size(), 2u);
    EXPECT_EQ(urlSource->requests[1].first, next);

    // The first URL's fetch answering now belongs to the old media; the new one's counts.
    urlSource->requests[0].second(URLSubtitleInfos{record("stale")});
    urlSource->requests[1].second(URLSubtitleInfos{record("fresh")});
    drain();
    EXPECT_EQ(ids(manager->subInfos().get()), std::vector<std::string>{"fresh"});

    // A failing fetch changes nothing.
    manager->setUrl(next);
    drain();
    urlSource->requests.back().second(NSError("test", 1));
    drain();
    EXPECT_TRUE(manager->subInfos().get().empty());
}

// With no online source to ask, the search must still call back, and with an empty success instead
// of an error; otherwise awaitResult would time out.
TEST(SubtitleManager, SearchWithoutOnlineSourcesIsEmpty) {
    auto manager = SubtitleManager::make(mediaURL(), std::make_shared<KZOptions>());
    auto results = awaitResult(manager);
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->empty());
}

TEST(SubtitleManager, OnlineSearchesReplaceTheirOwnResults) {
    auto options = std::make_shared<KZOptions>();
    auto first = std::make_shared<FakeAPISource>();
    auto second = std::make_shared<FakeAPISource>();
    options->externalSubtitleDataSource.set({first, second});
    auto manager = SubtitleManager::make(mediaURL(), options);
    drain();

    auto a1 = record("a1");
    std::atomic<bool> a1Loaded = false;
    // Set before a1 is selected, because selecting it starts the download whose end this flag
    // reports.
    a1->onParseFinished = [&](Status) { a1Loaded = true; };
    first->answer = [&] { return Result<URLSubtitleInfos>(URLSubtitleInfos{a1}); };
    second->answer = [] { return Result<URLSubtitleInfos>(URLSubtitleInfos{record("b1"), record("b2")}); };
    // The results are joined in the order in which the sources were registered: a1 from the first,
    // then b1 and b2 from the second.
    auto results = awaitResult(manager);
    ASSERT_TRUE(results);
    EXPECT_EQ(ids(SubtitleManager::SubInfos(results->begin(), results->end())),
              (std::vector<std::string>{"a1", "b1", "b2"}));
    EXPECT_TRUE(manager->subInfos().get().empty()); // results go back to the caller only

    // A search result is not on offer until it is selected, and selecting it adds a1 alone, not
    // the b results found with it.
    manager->setSelectedSubInfo(a1);
    EXPECT_EQ(ids(manager->subInfos().get()), std::vector<std::string>{"a1"});
    // The new search returns a2 in place of a1, so a1, which came from an earlier answer of this
    // source, has to be withdrawn although it is selected.
    first->answer = [] { return Result<URLSubtitleInfos>(URLSubtitleInfos{record("a2")}); };
    second->answer = [] { return Result<URLSubtitleInfos>(NSError("test", 7)); };
    results = awaitResult(manager);
    // The second source failed: the first one's results are kept and returned.
    ASSERT_TRUE(results);
    EXPECT_EQ(results->size(), 1u);
    // The earlier result left the offer, so it is no longer selected either.
    EXPECT_TRUE(manager->subInfos().get().empty());
    EXPECT_FALSE(manager->selectedSubInfo());
    EXPECT_FALSE(a1->isEnabled());

    // The second source still answers with error 7, so both fail now. The search itself fails just
    // in this case, and the error handed back is the first source's 9.
    first->answer = [] { return Result<URLSubtitleInfos>(NSError("test", 9)); };
    results = awaitResult(manager);
    ASSERT_FALSE(results);
    EXPECT_EQ(results.error().code, 9);
    // The download the selection started must not outlive the test.
    EXPECT_TRUE(MainLoop::runUntil([&] { return a1Loaded.load(); }, 10));
}

TEST(SubtitleManager, AChosenFileIsDrawnWithTheDelaysApplied) {
    // Cues at 0.5-1.5 s and 2-3 s, rendered by libass.
    auto manager = SubtitleManager::make(mediaURL(), std::make_shared<KZOptions>());
    auto file = std::make_shared<URLSubtitleInfo>(URL::fileURLWithPath(MediaFixtures::srtFile()));
    std::atomic<bool> parsed = false;
    // The callback has to be in place before the file is selected, or a quick parse could finish
    // unnoticed and the wait below would run out.
    file->onParseFinished = [&](Status) { parsed = true; };
    manager->setSelectedSubInfo(file);
    ASSERT_TRUE(MainLoop::runUntil([&] { return parsed.load(); }, 10));

    // Subscribed after parsing, so nothing published while the file was being selected is counted.
    PublishCounter published(*manager);
    // Every row below changes what is on screen, so each lookup publishes once.
    auto lookup = [&](double time) {
        // Read before the lookup starts, so that a publish during updateEntries itself also
        // counts. The wait is for a change, so two neighbouring rows with the same outcome could
        // leave it to time out.
        int before = published.count;
        manager->updateEntries(time, CGSize{640, 360});
        EXPECT_TRUE(MainLoop::runUntil([&] { return published.count > before; }, 5));
        return manager->entries().get();
    };
    struct Row {
        double playback;
        double subDelay;
        bool shown;
    };
    // Playback 1.0 asks for the first cue; 1.75 falls between the cues; playback 3.5 with a
    // 2.5 s delay asks for 1.0 again; playback 1.0 with a 2 s delay asks for -1.0.
    for (Row r : {Row{1.0, 0, true}, Row{1.75, 0, false}, Row{3.5, 2.5, true}, Row{1.0, 2, false}}) {
        SCOPED_TRACE(::testing::Message() << r.playback << " - " << r.subDelay);
        manager->subDelay = r.subDelay;
        auto entries = lookup(r.playback);
        // A blank moment still yields one entry, an empty one that clears the screen, so the list
        // size cannot tell the two cases apart; the kind of render and isEmpty() do.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]->render.isLeft(), r.shown);
        EXPECT_EQ(entries[0]->isEmpty(), !r.shown);
    }
}
