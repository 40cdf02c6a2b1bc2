// The shared view model's requests and queries.

#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/TimeInfo.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"

namespace {

// A playlist entry with fixed answers: entries share the identifier "id", so only their position
// in the list tells them apart. The optional episode is the one thing a test can vary.
class Entry : public KZPlayerListItemConvertible {
public:
    explicit Entry(std::optional<SeasonEpisodeInfo> episode = std::nullopt) : episode_(episode) {}
    std::string listItemIdentifier() const override { return "id"; }
    std::string listItemTitle() const override { return "title"; }
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::fileObject; }
    double listItemProgress() const override { return 0; }
    std::optional<URL> listItemThumbnail() const override { return std::nullopt; }
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override { return episode_; }

private:
    std::optional<SeasonEpisodeInfo> episode_;
};

// None of these entries carries an episode, and a count of 0 gives an empty list.
KZPlayerViewModel::ListItems entries(int count) {
    KZPlayerViewModel::ListItems items;
    for (int i = 0; i < count; ++i)
        items.push_back(std::make_shared<Entry>());
    return items;
}

// GoogleTest builds a new fixture for each test, so each starts with a fresh model. Cases looped
// over inside one test share that model and have to set again whatever they depend on.
class ViewModel : public ScreenSettingsTest {
protected:
    std::shared_ptr<KZPlayerViewModel> model = std::make_shared<KZPlayerViewModel>();
};

TEST_F(ViewModel, NextAndPreviousWrapAndMarkTheLoad) {
    // An index of -1 means that no entry is current: with three entries, next then goes to 0 and
    // previous to 2. From 2, next wraps to 0. Lists of one or no entries have nowhere to go and
    // refuse.
    struct Case {
        int count, index;
        bool next;
        std::optional<int> want; // nothing: refused
    } cases[] = {
        {1, 0, true, std::nullopt},
        {0, -1, false, std::nullopt},
        {3, -1, true, 0},
        {3, -1, false, 2},
        {3, 2, true, 0},
        {3, 0, false, 2},
        {3, 1, true, 2},
        {2, 1, false, 0},
    };
    for (auto& c : cases) {
        model->playlistItems.set(entries(c.count));
        model->currentPlayListItemIndex.set(c.index);
        // An accepted case leaves this flag true, so it is cleared here; otherwise a refused case
        // would appear to have started a load.
        model->isLoadingPlayItem = false;
        bool asked = c.next ? model->playNextItem() : model->playPreviousItem();
        EXPECT_EQ(asked, c.want.has_value()) << c.count << "/" << c.index;
        // A refused request must leave the index as it was, which is why the expected value falls
        // back to the case's own index.
        EXPECT_EQ(model->currentPlayListItemIndex.get(), c.want.value_or(c.index))
            << c.count << "/" << c.index;
        EXPECT_EQ(bool(model->isLoadingPlayItem), c.want.has_value());
    }
}

TEST_F(ViewModel, LastEntryAndEpisodesNeedAPlaylist) {
    model->playlistItems.set(entries(1));
    model->currentPlayListItemIndex.set(0);
    // Index 0 of a single entry is the end of the list, yet it isn't reported as the last entry,
    // just as next and previous refuse such a list.
    EXPECT_FALSE(model->isLastPlayListItem());
    model->playlistItems.set(entries(3));
    model->currentPlayListItemIndex.set(2);
    EXPECT_TRUE(model->isLastPlayListItem());
    EXPECT_FALSE(model->hasSeasonEpisodeInfo());
    auto items = entries(2);
    // One entry with an episode, here the third of three, is enough for the whole list to count.
    items.push_back(std::make_shared<Entry>(SeasonEpisodeInfo{1, 2}));
    model->playlistItems.set(items);
    EXPECT_TRUE(model->hasSeasonEpisodeInfo());
    model->playlistItems.set({std::make_shared<Entry>(SeasonEpisodeInfo{1, 2})});
    EXPECT_FALSE(model->hasSeasonEpisodeInfo()) << "a single entry shows no playlist";
}

TEST_F(ViewModel, EndCreditTimeFromTheCustomLengthOrTheItem) {
    // A custom length counts back from the end of the item: 1800 - 90 = 1710. It applies only when
    // enabled, above 0 and with a known total. An item time of 0 counts as no time, and so does a
    // result of 0, as with 90 - 90.
    struct Case {
        bool custom;
        double customLength;
        float total;
        std::optional<double> itemTime;
        std::optional<double> want;
    } cases[] = {
        {true, 90, 1800, 1500, 1710},
        {true, 90, 0, 1500, 1500}, // no total yet: the item's own time
        {true, 90, 0, std::nullopt, std::nullopt},
        {true, 90, 0, 0, std::nullopt},
        {false, 90, 1800, 1500, 1500},
        {true, 0, 1800, 1500, 1500},
        {true, 90, 60, 1500, std::nullopt}, // longer than the item: no time, not a negative one
        {true, 90, 90, std::nullopt, std::nullopt},
    };
    for (auto& c : cases) {
        // Both settings are written for every case, since a value left by the previous case would
        // decide this one.
        KZDefaults::setEnableCustomEndCreditTime(c.custom);
        KZDefaults::setCustomEndCreditTime(c.customLength);
        model->mediaItemEndCreditTime = c.itemTime;
        TimeInfo time;
        time.total.set(c.total);
        EXPECT_EQ(model->endCreditTime(time), c.want) << c.custom << " " << c.customLength << " " << c.total;
    }
}

TEST_F(ViewModel, EveryLoadingWriteIsPrinted) {
    // The second write of true changes nothing but must still print, so three writes give three
    // lines.
    testing::internal::CaptureStdout();
    model->isLoadingPlayItem = false;
    model->isLoadingPlayItem = true;
    model->isLoadingPlayItem = true;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              ">>> isLoadingPlayItem false\n>>> isLoadingPlayItem true\n>>> isLoadingPlayItem true\n");
}

TEST_F(ViewModel, CommandsWithoutAScreenDoNothing) {
    model->pause();
    model->play();
    model->skip(10);
    model->dismissPlayer();
    // Still -1.0, so pausing without a screen recorded no pause time.
    EXPECT_EQ(model->manualPauseTime.get(), -1.0);
    EXPECT_TRUE(model->coordinator.expired());
}

TEST_F(ViewModel, ObserversHearAChangeBeforeItIsStored) {
    std::vector<std::string> seen;
    // The handler reads the title during the announcement. Seeing "" on the first write and "new"
    // on the second shows that the old value is still in place at that moment.
    auto sub = model->objectWillChange.sink([&] { seen.push_back(model->title.get()); });
    model->title.set("new");
    model->title.set("new");
    EXPECT_EQ(seen, (std::vector<std::string>{"", "new"})) << "equal values announce too";
}

TEST(TimeInfoDrag, MovesByTheShareOfTheBarAndStaysWithinTheItem) {
    TimeInfo time;
    time.updateCurrent(50, 200);
    EXPECT_EQ(time.current.get(), 0.0f) << "no total";
    time.total.set(100);
    // The drag is measured from this point: (70 - 20) / 200 is a quarter, and a quarter of 100 is
    // 25.
    time.lastDragLocation = 20;
    time.updateCurrent(70, 200); // a quarter of the bar
    EXPECT_FLOAT_EQ(time.current.get(), 25.0f);
    EXPECT_EQ(time.lastDragLocation, 70);
    // Moves far beyond either end of the bar stop at the total and at 0.
    time.updateCurrent(500, 200);
    EXPECT_EQ(time.current.get(), 100.0f);
    time.updateCurrent(-400, 200);
    EXPECT_EQ(time.current.get(), 0.0f);
}

} // namespace
