// Opening a show result for picking: the season and episode menus, the cache of fetched
// seasons and what a failed fetch leaves.
#include "Corvane_iOS/Match/tests/EditorTestSupport.h"

#include <iostream>
#include <sstream>

using EditorPick = EditorTest;

// The item is S01E02, so the pick should start at season 1, episode 2, with menus, check marks and
// button titles all agreeing.
TEST_F(EditorPick, AShowOpensAtTheItemsSeasonAndEpisodeWithBothMenus) {
    const size_t before = searches();
    present(tiles.at("Harbor.Lights.S01E02.mkv"));
    searchAnswered(before);
    const size_t asked = seasonRequests(1).size();
    openShow();
    ASSERT_EQ(seasonRequests(1).size(), asked + 1);
    EXPECT_EQ(seasonRequests(1).back().item("forEdit"), "True");
    const auto& pick = editor->infos.at(71001);
    EXPECT_EQ(pick.seasonNumber, 1);
    EXPECT_EQ(pick.episodeNumber, 2);
    ASSERT_TRUE(pick.info.allSeasons);
    // Just the opened season is cached although the menu below offers four entries: those come
    // from the show's season list, not from allSeasons.
    EXPECT_EQ(pick.info.allSeasons->size(), 1u);
    auto cell = tvRow(indexOf(71001));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->pickView.lock()->isHidden());
    auto season = cell->seasonPopupBtn.lock();
    auto episode = cell->episodePopupBtn.lock();
    // Filled by titles() with the entry that carries the check mark, then compared with the
    // button's title.
    std::string checked;
    // The specials come last, as the client orders them.
    EXPECT_FALSE(season->isHidden());
    EXPECT_TRUE(season->showsMenuAsPrimaryAction);
    EXPECT_EQ(titles(season->menu, &checked),
              (std::vector<std::string>{fmt("EditInfo.TVSeasonTitle", 1), fmt("EditInfo.TVSeasonTitle", 2),
                                        fmt("EditInfo.TVSeasonTitle", 3), localized("EditInfo.TVSeasonTitle.Special")}));
    EXPECT_EQ(checked, fmt("EditInfo.TVSeasonTitle", 1));
    EXPECT_EQ(season->title(UIControlState::normal), checked);
    EXPECT_EQ(titles(episode->menu, &checked),
              (std::vector<std::string>{fmt("EditInfo.TVEpisodeTitle", 1), fmt("EditInfo.TVEpisodeTitle", 2),
                                        fmt("EditInfo.TVEpisodeTitle", 3)}));
    EXPECT_EQ(checked, fmt("EditInfo.TVEpisodeTitle", 2));
    EXPECT_EQ(episode->title(UIControlState::normal), checked);
    // Tapping the opened result again asks nothing.
    tapRow(1, indexOf(71001));
    // Gives a wrongly started request time to reach the proxy before the count is compared.
    host->drain();
    EXPECT_EQ(seasonRequests(1).size(), asked + 1);
}

TEST_F(EditorPick, SeasonsAreFetchedOnceAndSpecialsNameTheirEpisodes) {
    const size_t before = searches();
    present(tiles.at("Harbor.Lights.S01E02.mkv"));
    searchAnswered(before);
    openShow();
    auto cell = tvRow(indexOf(71001));
    ASSERT_TRUE(cell);
    // The row is updated in place, so these buttons serve for the whole test. Their menus are
    // rebuilt, which is why season->menu and episode->menu are read afresh at each step.
    auto season = cell->seasonPopupBtn.lock();
    auto episode = cell->episodePopupBtn.lock();
    const size_t second = seasonRequests(2).size();
    entry(season->menu, fmt("EditInfo.TVSeasonTitle", 2))->perform();
    // The season number changes only once the answer has arrived, so it serves as the signal that
    // the fetch is done.
    settle([&] { return editor->infos.at(71001).seasonNumber == 2; });
    EXPECT_EQ(seasonRequests(2).size(), second + 1);
    EXPECT_EQ(seasonRequests(2).back().item("forEdit"), "True");
    EXPECT_EQ(editor->infos.at(71001).episodeNumber, 2); // season 2 has an episode 2
    EXPECT_EQ(season->title(UIControlState::normal), fmt("EditInfo.TVSeasonTitle", 2));
    EXPECT_EQ(titles(episode->menu), (std::vector<std::string>{fmt("EditInfo.TVEpisodeTitle", 1), fmt("EditInfo.TVEpisodeTitle", 2)}));

    // Back to season 1: from the cache, with its line on standard output.
    const size_t first = seasonRequests(1).size();
    // Standard output is redirected just around perform(): the cached path prints before it
    // returns. The old buffer must be back before this stream is destroyed, or std::cout would
    // write to freed memory.
    std::ostringstream out;
    auto* old = std::cout.rdbuf(out.rdbuf());
    entry(season->menu, fmt("EditInfo.TVSeasonTitle", 1))->perform();
    std::cout.rdbuf(old);
    host->drain();
    EXPECT_EQ(seasonRequests(1).size(), first);
    EXPECT_NE(out.str().find("season 1 already cached"), std::string::npos);
    EXPECT_EQ(editor->infos.at(71001).seasonNumber, 1);
    EXPECT_EQ(titles(episode->menu).size(), 3u);

    // Specials: each entry ends in the episode's name, per-cent signs and all; a number missing
    // from the season picks its first episode.
    editor->infos.at(71001).episodeNumber = 3;
    entry(season->menu, localized("EditInfo.TVSeasonTitle.Special"))->perform();
    // Season 0 is the specials.
    settle([&] { return editor->infos.at(71001).seasonNumber == 0; });
    std::string checked;
    EXPECT_EQ(titles(episode->menu, &checked),
              (std::vector<std::string>{fmt("EditInfo.TVEpisodeTitle", 1) + " - 100% Storm",
                                        fmt("EditInfo.TVEpisodeTitle", 2) + " - Winter"}));
    EXPECT_EQ(editor->infos.at(71001).episodeNumber, 1);
    EXPECT_EQ(checked, fmt("EditInfo.TVEpisodeTitle", 1) + " - 100% Storm");
    entry(episode->menu, fmt("EditInfo.TVEpisodeTitle", 2) + " - Winter")->perform();
    // Changing the episode within a fetched season needs no request, so draining the queue is
    // enough.
    host->drain();
    EXPECT_EQ(editor->infos.at(71001).episodeNumber, 2);
    EXPECT_EQ(episode->title(UIControlState::normal), fmt("EditInfo.TVEpisodeTitle", 2) + " - Winter");
}

// Season 3 is in the show's list, and so in the menu, but its fetch fails. The season number may
// change only together with its episodes; otherwise the buttons would name a season whose episodes
// are not there.
TEST_F(EditorPick, ASeasonThatCannotBeFetchedKeepsThePreviousSeason) {
    const size_t before = searches();
    present(tiles.at("Harbor.Lights.S01E02.mkv"));
    searchAnswered(before);
    openShow();
    auto cell = tvRow(indexOf(71001));
    ASSERT_TRUE(cell);
    auto season = cell->seasonPopupBtn.lock();
    const size_t third = seasonRequests(3).size();
    entry(season->menu, fmt("EditInfo.TVSeasonTitle", 3))->perform();
    // Nothing in the pick changes on failure, so the wait is on the request count, and the drain
    // then lets the answer be handled.
    settle([&] { return seasonRequests(3).size() > third; });
    host->drain();
    // The pick stays whole: season 1 with its episode 2, as the buttons say.
    EXPECT_EQ(editor->infos.at(71001).seasonNumber, 1);
    EXPECT_EQ(editor->infos.at(71001).episodeNumber, 2);
    std::string checked;
    // Called just to fill checked; the list itself is not needed.
    titles(season->menu, &checked);
    EXPECT_EQ(checked, fmt("EditInfo.TVSeasonTitle", 1));
    EXPECT_EQ(season->title(UIControlState::normal), fmt("EditInfo.TVSeasonTitle", 1));
    EXPECT_EQ(titles(cell->episodePopupBtn.lock()->menu).size(), 3u);
    // A failed change of season stays silent, unlike a failed opening, since the earlier pick is
    // still usable.
    EXPECT_FALSE(alertShows(localized("EditInfo.ErrorData.Title"), localized("EditInfo.ErrorData.Msg")));
}

// Neither failure may leave an entry in infos: an entry means a show that can be picked from and
// confirmed.
TEST_F(EditorPick, OpeningFailuresAlertOrStaySilent) {
    const size_t before = searches();
    present(tiles.at("Harbor.Lights.S01E02.mkv"));
    searchAnswered(before);
    // No answer: the error alert, and no pick.
    proxy->serveOnce("GET", "tv/71001/season/1", {404, "{}"});
    const size_t asked = seasonRequests(1).size();
    tapRow(1, indexOf(71001));
    settle([&] { return seasonRequests(1).size() > asked; });
    EXPECT_TRUE(alertShows(localized("EditInfo.ErrorData.Title"), localized("EditInfo.ErrorData.Msg")));
    EXPECT_EQ(editor->infos.count(71001), 0u);
    // The alert is one shared view. Unless it is removed here, the check for silence below would
    // see the first case's alert.
    CXAlert::shared()->removeFromSuperview();
    // A show without its season list: nothing, silently.
    const size_t other = proxy->requests("tv/1396/season/1").size();
    tapRow(1, indexOf(1396));
    settle([&] { return proxy->requests("tv/1396/season/1").size() > other; });
    EXPECT_EQ(editor->infos.count(1396), 0u);
    EXPECT_FALSE(CXAlert::shared()->superview());
    EXPECT_TRUE(tvRow(indexOf(1396))->pickView.lock()->isHidden());
}

// A movie item has no season or episode; both are -1 and must not reach the request or the pick.
TEST_F(EditorPick, AMovieItemOpensAShowAtSeasonOneOrTheSeasonTheServerGives) {
    const size_t before = searches();
    present(tiles.at("Heat.1995.mkv"));
    searchAnswered(before);
    // Season -1 asks for season 1; the server answers with season 2, which becomes the pick,
    // and episode -1 becomes 1.
    proxy->serveOnce("GET", "tv/71001/season/1", editortest::seasonAnswer(2, {"Return", "Storm"}, "[1, 2]"));
    openShow();
    EXPECT_EQ(seasonRequests(1).back().item("forEdit"), "True");
    EXPECT_EQ(editor->infos.at(71001).seasonNumber, 2);
    EXPECT_EQ(editor->infos.at(71001).episodeNumber, 1);
    // A row scrolled away and back (reloaded) shows the same pick.
    editor->listTableView.lock()->reloadData();
    host->drain();
    // Rows are created during layout; without this tvRow() could find none.
    editor->listTableView.lock()->layoutIfNeeded();
    auto cell = tvRow(indexOf(71001));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->seasonPopupBtn.lock()->title(UIControlState::normal), fmt("EditInfo.TVSeasonTitle", 2));
    EXPECT_EQ(cell->episodePopupBtn.lock()->title(UIControlState::normal), fmt("EditInfo.TVEpisodeTitle", 1));
}

// With a single season there is nothing to choose, so that button is hidden while the episode
// button stays.
TEST_F(EditorPick, AShowOfOneSeasonHasNoSeasonButton) {
    // Set before the editor opens: season 1 has one episode, "Pilot", and the season list is just
    // [1].
    proxy->serveOnce("GET", "tv/71001/season/1", editortest::seasonAnswer(1, {"Pilot"}, "[1]"));
    const size_t before = searches();
    present(tiles.at("Harbor.Lights.S01E02.mkv"));
    searchAnswered(before);
    openShow();
    auto cell = tvRow(indexOf(71001));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->seasonPopupBtn.lock()->isHidden());
    EXPECT_FALSE(cell->episodePopupBtn.lock()->isHidden());
    // Episode 2 is not in the season: its first episode is picked.
    EXPECT_EQ(editor->infos.at(71001).episodeNumber, 1);
}
