// One row of the downloads screen: what it shows for every status, and what its status button
// does.
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Downloads/tests/app/DownloadScreenTestSupport.h"

#include <limits>

using namespace downloadtests;

namespace {

// Checks the row in two layers. The static text helpers are fed bare records and compared with
// strings built from the same formatting functions, so the expectations hold in any language.
// Cells loaded from the nib are then given tasks to check the button, ring and labels, and the
// last test presses the buttons inside the open screen. A cell draws only tasks the shared manager
// lists, so tests that call updateInfo seed the manager first.
const std::string dot = " \u00B7 ";

TEST(DownloadRowText, DetailLineFollowsTheStatus) {
    struct Case {
        DownloadTaskStatus status;
        std::optional<std::string> speed;
        std::optional<TaskFailedError> cause;
        std::string expected;
    };
    // Sizes for a download that is a quarter done: 500,000 of 2,000,000 bytes, shown as written,
    // slash, total.
    const std::string size = byteCountString(2'000'000), written = byteCountString(500'000) + " / " + size;
    // Preparing shows the total without a written part. Finished shows the total alone, even when
    // a speed is passed in. Downloading adds the speed if there is one and no status word
    // otherwise. The other states add their status text, and a failure adds its cause in brackets
    // only when the cause is known.
    const std::vector<Case> cases = {
        {DownloadTaskStatus::preparing, std::nullopt, std::nullopt, size + dot + statusText(DownloadTaskStatus::preparing)},
        {DownloadTaskStatus::finished, "1.0 MiB/s", std::nullopt, size},
        {DownloadTaskStatus::downloading, "1.0 MiB/s", std::nullopt, written + dot + "1.0 MiB/s"},
        {DownloadTaskStatus::downloading, std::nullopt, std::nullopt, written},
        {DownloadTaskStatus::suspended, std::nullopt, std::nullopt, written + dot + statusText(DownloadTaskStatus::suspended)},
        {DownloadTaskStatus::resuming, std::nullopt, std::nullopt, written + dot + statusText(DownloadTaskStatus::resuming)},
        {DownloadTaskStatus::failed, std::nullopt, std::nullopt, written + dot + statusText(DownloadTaskStatus::failed)},
        {DownloadTaskStatus::failed, std::nullopt, TaskFailedError::diskNoSpace,
         written + dot + statusText(DownloadTaskStatus::failed) + " (" + failureText(TaskFailedError::diskNoSpace) + ")"},
    };
    for (const auto& c : cases) {
        auto info = seededRecord("a.mkv", c.status, 2'000'000, 500'000);
        if (c.status == DownloadTaskStatus::finished) info.totalBytesWritten = 2'000'000;
        EXPECT_EQ(DownloadItemCell::detailText(info, c.speed, c.cause), c.expected) << int(c.status);
    }
}

TEST(DownloadRowText, UnknownSizeShowsDashesAndAnEmptyRing) {
    // The adding side records the largest 64-bit value until the session reports the length.
    auto info = seededRecord("a.mkv", DownloadTaskStatus::downloading, std::numeric_limits<int64_t>::max(), 4096);
    EXPECT_EQ(DownloadItemCell::detailText(info, std::nullopt, std::nullopt), byteCountString(4096) + " / --");
    // The ring stays at exactly 0 although 4096 bytes are written: a share of an unknown size
    // would mean nothing.
    EXPECT_EQ(DownloadItemCell::ringProgress(info), 0);
    info.status = DownloadTaskStatus::preparing;
    EXPECT_EQ(DownloadItemCell::detailText(info, std::nullopt, std::nullopt),
              "--" + dot + statusText(DownloadTaskStatus::preparing));
}

TEST(DownloadRowText, RingIsTheWrittenShareAndEmptyForNoSize) {
    // 500 of 2000 bytes is 0.25.
    EXPECT_DOUBLE_EQ(DownloadItemCell::ringProgress(seededRecord("a.mkv", DownloadTaskStatus::downloading, 2000, 500)), 0.25);
    // Dividing 0 by 0 would give NaN, which compares unequal to 0 and would reach the ring as its
    // progress.
    const double zero = DownloadItemCell::ringProgress(seededRecord("a.mkv", DownloadTaskStatus::downloading, 0, 0));
    EXPECT_EQ(zero, 0) << "no fraction that is not a number";
}

TEST(DownloadRowText, IconFollowsTheExtensionWhateverItsCase) {
    // Upper-case endings must match like lower-case ones. An ending in neither group, or no ending
    // at all as in README, gets the general icon.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Film.MKV", "ios_file_list_video"},  {"clip.strm", "ios_file_list_video"},
        {"subs.ass", "ios_file_list_subtitle"}, {"subs.SRT", "ios_file_list_subtitle"},
        {"index.idx", "ios_file_list_other"}, {"README", "ios_file_list_other"}};
    for (const auto& [name, image] : cases) EXPECT_EQ(DownloadItemCell::fileKindImageName(name), image) << name;
}

class DownloadRow : public DownloadScreenTest {};

TEST_F(DownloadRow, StatusButtonAndRingFollowTheStatus) {
    struct Case {
        DownloadTaskStatus status;
        const char* image;
        double ringAlpha;
    };
    // Preparing and failed keep the ring in place at alpha 0; they do not hide it. Resuming looks
    // the same as downloading.
    const std::vector<Case> cases = {{DownloadTaskStatus::preparing, "ios_download_wait", 0},
                                     {DownloadTaskStatus::downloading, "ios_download_pause", 1},
                                     {DownloadTaskStatus::suspended, "ios_download_start", 1},
                                     {DownloadTaskStatus::resuming, "ios_download_pause", 1},
                                     {DownloadTaskStatus::failed, "ios_download_restart", 0}};
    // One cell passes through every case, as a reused row does, so each update has to undo what
    // the previous status left behind.
    auto cell = loadFromNib<DownloadItemCell>();
    ASSERT_TRUE(cell);
    for (const auto& c : cases) {
        auto task = std::make_shared<CXDownloadTask>();
        task->setTaskInfo(seededRecord("a.mkv", c.status));
        cell->updateStatusButton(*task);
        EXPECT_FALSE(cell->statusBtn->isHidden()) << int(c.status);
        // The button carries its image name as the accessibility label, which lets the test tell
        // which image was set.
        EXPECT_EQ(cell->statusBtn->accessibilityLabel, c.image);
        EXPECT_FALSE(cell->circleProgress->isHidden());
        EXPECT_EQ(cell->circleProgress->alpha(), c.ringAlpha) << int(c.status);
    }
    auto finished = std::make_shared<CXDownloadTask>();
    finished->setTaskInfo(seededRecord("a.mkv", DownloadTaskStatus::finished));
    cell->updateStatusButton(*finished);
    // Finished is the one status that hides both views, since there is nothing left to start,
    // pause or measure.
    EXPECT_TRUE(cell->statusBtn->isHidden());
    EXPECT_TRUE(cell->circleProgress->isHidden());
}

TEST_F(DownloadRow, SpeedShowsOnlyWhileItIsRecent) {
    auto tasks = seed({seededRecord("a.mkv", DownloadTaskStatus::downloading, 2'000'000, 500'000)});
    auto cell = loadFromNib<DownloadItemCell>();
    ScopedManualClock clock;
    auto& speed = tasks[0]->speedCalculator();
    speed.reset();
    // Two records one second apart give the calculator an interval to work with, so that a speed
    // is stored.
    speed.record(100'000);
    clock.advance(1);
    speed.record(100'000);
    ASSERT_TRUE(speed.storedSpeed());
    // 2.9 s after the last record the speed is still shown. The 0.1 s step below brings its age to
    // 3 s, where it must be dropped, leaving only the byte counts.
    clock.advance(2.9);
    cell->updateInfo(tasks[0]);
    EXPECT_NE(cell->detailInfoLabel->text().find(*speed.storedSpeed()), std::string::npos) << cell->detailInfoLabel->text();
    clock.advance(0.1);
    cell->updateInfo(tasks[0]);
    EXPECT_EQ(cell->detailInfoLabel->text(), byteCountString(500'000) + " / " + byteCountString(2'000'000));
}

TEST_F(DownloadRow, ATaskThatLeftTheListIsNotDrawn) {
    auto tasks = seed({seededRecord("kept.mkv", DownloadTaskStatus::suspended)});
    auto cell = loadFromNib<DownloadItemCell>();
    cell->updateInfo(tasks[0]);
    ASSERT_EQ(cell->fileNameLabel->text(), "kept.mkv");
    // This task was never given to the manager. Drawing it would put the name of a removed
    // download in a row that now belongs to another, so the cell keeps its old text.
    auto gone = std::make_shared<CXDownloadTask>();
    gone->setTaskInfo(seededRecord("gone.mkv", DownloadTaskStatus::suspended));
    cell->updateInfo(gone);
    EXPECT_EQ(cell->fileNameLabel->text(), "kept.mkv");
}

TEST_F(DownloadRow, StatusButtonResumesAndIgnoresWhatItCannotActOn) {
    auto tasks = seed({seededRecord("prep.mkv", DownloadTaskStatus::preparing),
                       seededRecord("paused.mkv", DownloadTaskStatus::suspended),
                       seededRecord("done.mkv", DownloadTaskStatus::finished)});
    CXDefaults::set(true, "allowsCellularAccess");
    open();
    // The finished record is in the other segment, so item 0 is the preparing download and item 1
    // the paused one.
    ASSERT_EQ(table().numberOfRows(), 2);
    row(0)->statusBtn->sendActions(UIControlEvents::touchUpInside);
    EXPECT_EQ(tasks[0]->status(), DownloadTaskStatus::preparing) << "a preparing download is left alone";
    row(1)->statusBtn->sendActions(UIControlEvents::touchUpInside);
    // Waits for the task to leave suspended, not for one exact status: the queued start can fail
    // against the closed port between two polls.
    EXPECT_TRUE(waitOnHost([&] { return tasks[1]->status() != DownloadTaskStatus::suspended; }))
        << "a paused download is queued again";
    // A cell outside the table (its row gone) does nothing.
    auto loose = loadFromNib<DownloadItemCell>();
    // Without a table around it the cell has no row to look up, so the press must end there.
    loose->togglePause();
    // The setting lives in the shared defaults, so it is cleared for the tests that follow.
    CXDefaults::set(std::nullopt, "allowsCellularAccess");
}

} // namespace
