// What each choice writes to the store, the notifications, the closing, and the carry-over of
// a show to the title's other files.
#include "Corvane_iOS/Match/tests/EditorTestSupport.h"

using EditorApply = EditorTest;

namespace {
// The two posts expected for one written file, metadata change first. Comparing whole vectors
// checks order and number as well as names.
std::vector<std::string> pair(const std::string& file) {
    return {std::string(kMediaMetadataChanged) + ":" + file, std::string(kMediaItemUpdated) + ":" + file};
}
} // namespace

TEST_F(EditorApply, RawDataTurnsTheItemIntoAPlainVideoAndCloses) {
    // Counted before presenting, because opening the editor starts a search by itself and that is
    // the one to wait for.
    const size_t before = searches();
    present(tiles.at("Heat.1995.mkv"));
    searchAnswered(before);
    tapRow(0, 0);
    ASSERT_TRUE(closesAfter(2));
    auto item = stored("Heat.1995.mkv");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type, MediaType::Video);
    // Checked besides the type, as a leftover movie record would still tie the plain video to its
    // old match.
    EXPECT_FALSE(item->movieInfo);
    EXPECT_EQ(postsNow(), pair("Heat.1995.mkv"));
}

TEST_F(EditorApply, AMovieResultMatchesTheItemToThatMovie) {
    const size_t before = searches();
    present(tiles.at("Holiday.2019.mp4"));
    searchAnswered(before);
    // Counted after the search and right before the tap, so the difference of one below belongs to
    // the choice alone.
    const size_t asked = proxy->requests("movie/949").size();
    // Section 1 holds the results. The row is looked up by TMDB id, so the order of the answer
    // does not matter.
    tapRow(1, indexOf(949));
    ASSERT_TRUE(closesAfter(2));
    EXPECT_EQ(proxy->requests("movie/949").size(), asked + 1);
    auto item = stored("Holiday.2019.mp4");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type, MediaType::Movie);
    ASSERT_TRUE(item->movieInfo);
    EXPECT_EQ(item->movieInfo->tmdbID, 949);
    EXPECT_EQ(postsNow(), pair("Holiday.2019.mp4"));
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::none);
}

TEST_F(EditorApply, AMovieWhoseRecordFailsAlertsAndKeepsTheEditorOpen) {
    const size_t before = searches();
    present(tiles.at("Holiday.2019.mp4"));
    searchAnswered(before);
    proxy->serveOnce("GET", "movie/949", {404, "{}"});
    const size_t asked = proxy->requests("movie/949").size();
    tapRow(1, indexOf(949));
    // The request is counted before its answer has been handled, hence the second wait for the
    // alert itself.
    settle([&] { return proxy->requests("movie/949").size() > asked; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return CXAlert::shared()->superview() != nullptr; }, kEditorWait));
    // Here the error text is the message under a general title; for a removed item the same text
    // is the title, with a message of its own.
    EXPECT_TRUE(alertShows(localized("Alert.Title.Error"), localized("EditInfo.ErrorData.Title")));
    EXPECT_FALSE(editorClosed());
    // The failed record stops the match before anything is stored, so the type is unchanged and
    // nothing is posted.
    EXPECT_EQ(stored("Holiday.2019.mp4")->type, MediaType::Video);
    EXPECT_TRUE(postsNow().empty());
}

TEST_F(EditorApply, AnItemRemovedMeanwhileAlertsAndKeepsTheEditorOpen) {
    const size_t before = searches();
    present(tiles.at("Heat.1995.mkv"));
    searchAnswered(before);
    // Deleted behind the open editor, which still holds its own copy of the item; the write then
    // finds nothing to change.
    ASSERT_TRUE(LocalDBManager::shared().deleteMediaItems(std::vector<UUID>{ids.at("Heat.1995.mkv")}));
    tapRow(0, 0);
    ASSERT_TRUE(MainLoop::runUntil([&] { return CXAlert::shared()->superview() != nullptr; }, kEditorWait));
    EXPECT_TRUE(alertShows(localized("EditInfo.ErrorData.Title"), localized("EditInfo.ErrorData.Msg")));
    EXPECT_FALSE(editorClosed());
    EXPECT_TRUE(postsNow().empty());
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::none);
}

TEST_F(EditorApply, AShowMatchIsCarriedOverToTheTitlesOtherFilesSeasonBySeason) {
    const size_t before = searches();
    present(tiles.at("Harbor.Lights.S01E01.mkv"));
    searchAnswered(before);
    openShow();
    // Already linked to the show; its update date is kept to prove later that the carry-over
    // leaves it alone.
    const auto linkedBefore = stored("Harbor.Lights.S02E02.mkv");
    ASSERT_TRUE(linkedBefore);
    // Taken after openShow(), which has fetched season 1 already.
    const size_t first = seasonRequests(1).size(), second = seasonRequests(2).size(), third = seasonRequests(3).size();
    auto cell = tvRow(indexOf(71001));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->confirmAction);
    cell->confirmAction();
    // The editor's pair, then for the carry-over: season 1's file at the change to season 2,
    // season 2's at the change to season 3, and the last written file at the end.
    ASSERT_TRUE(closesAfter(8));
    // Lets queued work finish, so that a ninth post would be seen by the count below.
    host->drain();
    const auto posts = postsNow();
    EXPECT_EQ(posts.size(), 8u);
    std::vector<std::string> editorPosts, carried;
    // Split by file: order is checked within the editor's posts and within the carried ones, not
    // between the two groups.
    for (const auto& p : posts) (p.find("S01E01") != std::string::npos ? editorPosts : carried).push_back(p);
    EXPECT_EQ(editorPosts, pair("Harbor.Lights.S01E01.mkv"));
    std::vector<std::string> expected = pair("Harbor.Lights.S01E02.mkv");
    // S02E01 is posted twice. It is the last file written when season 3 begins, and it still is at
    // the end, because S02E02 was linked before and S03E01 is refused.
    for (int i = 0; i < 2; ++i)
        for (const auto& p : pair("Harbor.Lights.S02E01.mkv")) expected.push_back(p);
    EXPECT_EQ(carried, expected);
    for (const auto& p : posts) EXPECT_EQ(p.find(":off-main"), std::string::npos) << p;

    // The season fetched while picking is not asked again; each other season once, not for editing.
    EXPECT_EQ(seasonRequests(1).size(), first);
    ASSERT_EQ(seasonRequests(2).size(), second + 1);
    EXPECT_EQ(seasonRequests(2).back().item("forEdit"), std::nullopt);
    // The season that yields no match is also asked just once, with no second try.
    EXPECT_EQ(seasonRequests(3).size(), third + 1);

    struct Want {
        const char* file;
        bool linked;
        int64_t season, episode;
    };
    // The refused file keeps the season and episode it had, 3 and 1; only the link is absent.
    for (const auto& w : {Want{"Harbor.Lights.S01E01.mkv", true, 1, 1}, Want{"Harbor.Lights.S01E02.mkv", true, 1, 2},
                          Want{"Harbor.Lights.S02E01.mkv", true, 2, 1}, Want{"Harbor.Lights.S02E02.mkv", true, 2, 2},
                          // The show has no season 3: the store refuses that file.
                          Want{"Harbor.Lights.S03E01.mkv", false, 3, 1}}) {
        SCOPED_TRACE(w.file);
        auto item = stored(w.file);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->tvInfoTmdbId == std::optional<int64_t>(71001), w.linked);
        EXPECT_EQ(item->seasonNumber, w.season);
        EXPECT_EQ(item->episodeNumber, w.episode);
    }
    // The file linked already is not written again.
    EXPECT_EQ(stored("Harbor.Lights.S02E02.mkv")->updateDate, linkedBefore->updateDate);
}

TEST_F(EditorApply, AnItemWithoutASearchTitleCarriesNothingOver) {
    const size_t before = searches();
    present(tiles.at("Pier.S01E05.mkv"));
    searchAnswered(before);
    // The pick is season 1, episode 1 (the show's season has no episode 5).
    openShow();
    // A copy, since it is used again below after the editor has closed.
    const auto pick = editor->infos.at(71001);
    EXPECT_EQ(pick.episodeNumber, 1);
    tvRow(indexOf(71001))->confirmAction();
    ASSERT_TRUE(closesAfter(2));
    auto item = stored("Pier.S01E05.mkv");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->tvInfoTmdbId, std::optional<int64_t>(71001));
    EXPECT_EQ(item->episodeNumber, 1);
    // The carry-over itself, run here to its end: nothing is listed, written or posted.
    const size_t seasonTwo = seasonRequests(2).size();
    // Called directly because the editor runs it in the background, where a test could not tell
    // "nothing posted" from "not finished yet". Being static, it needs no open screen.
    EditMediaInfoVC::applyTVMatchToSameTitleItems(ids.at("Pier.S01E05.mkv"), pick);
    host->drain();
    // The list still holds the editor's own pair from before; equality shows that nothing was
    // added.
    EXPECT_EQ(postsNow(), pair("Pier.S01E05.mkv"));
    EXPECT_EQ(seasonRequests(2).size(), seasonTwo);
    // A missing search title must not count as a match with files that have one.
    EXPECT_FALSE(stored("Harbor.Lights.S01E02.mkv")->tvInfoTmdbId);
}
