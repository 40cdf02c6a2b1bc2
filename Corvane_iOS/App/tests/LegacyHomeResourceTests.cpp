// The home layout of earlier versions, read from the JSON file the test writes in its place.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Sync/OldHomeResourceManager.h"
#include "Platform/Dispatch/MainLoop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Both the home file and the folder of failed JSON copies lie at fixed paths, so what one test
// left there would change what the next one reads; each test therefore starts without them. The
// log is set up anew as well, so that error lines can be counted from zero.
class LegacyHomeResources : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = FileManager::defaultManager();
        files.removeItem(OldHomeResourceManager::fileURL().path());
        files.removeItem(SharedUtils::failedJSONFolderURL().path());
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, freshFolder("legacy-home-logs")});
    }
    void TearDown() override { CXLogger::reset(); }

    // Stores the text as it stands, valid or not. What writeAtomically returns tests false on
    // success. A fatal assertion in a helper like this ends only the helper, so after a failed
    // write the calling test still goes on.
    void writeFile(const std::string& json) {
        ASSERT_FALSE(FileManager::defaultManager().writeAtomically(OldHomeResourceManager::fileURL().path(),
                                                                   Data(json)));
    }
    // Flushes before reading, because a line may still be queued when the logging call returns.
    // rfind with start 0 can match only at the front, so a message that merely contains the mark
    // further in is not counted.
    std::vector<std::string> errorLines() {
        CXLogger::flush();
        std::vector<std::string> errors;
        for (const auto& line : systemLog->lines())
            if (line.rfind("[E] ", 0) == 0) errors.push_back(line);
        return errors;
    }

    // Shared with the logger, which writes into it while the tests read. Putting another one here
    // has no effect on the logger until CXLogger::configure is called again.
    std::shared_ptr<CapturedSystemLog> systemLog;
};

// The built-in layout: three enabled sections, with rows in the first one only. The sizes are
// asserted fatally, so a short list ends the check before it is indexed.
void expectDefaultLayout(const std::vector<HomeResource>& resources) {
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].resourceSectionType, ListSectionType::corvane);
    EXPECT_EQ(resources[1].resourceSectionType, ListSectionType::fileSource);
    EXPECT_EQ(resources[2].resourceSectionType, ListSectionType::mediaServer);
    for (const auto& section : resources)
        EXPECT_TRUE(section.isEnable);
    const auto& rows = resources[0].displayTypeList;
    ASSERT_EQ(rows.size(), 13u);
    // Kind, sequence and position agree, so the 13 rows carry the kinds 0 to 12 in that order.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rawValue(rows[i].mediaDisplayType), int64_t(i));
        EXPECT_EQ(rows[i].sequence, int64_t(i));
        EXPECT_TRUE(rows[i].isEnable);
        // Default rows carry both dates, whereas a row read from a file keeps an absent date
        // absent.
        EXPECT_TRUE(rows[i].createDate && rows[i].updateDate);
    }
    EXPECT_TRUE(resources[1].displayTypeList.empty());
    EXPECT_TRUE(resources[2].displayTypeList.empty());
}

TEST_F(LegacyHomeResources, WithoutAFileTheDefaultLayoutQuietly) {
    // Both values give the same list, because the default layout has nothing disabled that could
    // be dropped.
    for (bool onlyEnabled : {false, true})
        expectDefaultLayout(OldHomeResourceManager::shared().listHomeResources(onlyEnabled));
    // A missing file is an ordinary state, unlike an unreadable one: no error line and no copy.
    EXPECT_TRUE(errorLines().empty());
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
}

TEST_F(LegacyHomeResources, UnnumberedLibraryRowsAreNumberedInStoredOrder) {
    // The library rows have the sequences 5, 7 and none. One gap is enough for the whole section
    // to be numbered anew, so the result is 0, 1, 2 by place in the file, and the stored 5 and 7
    // are given up.
    writeFile(R"([
      {"resourceSectionType": 0, "isEnable": true, "displayTypeList": [
        {"mediaDisplayType": 3, "isEnable": true, "sequence": 5, "createDate": 600000000},
        {"mediaDisplayType": 1, "isEnable": false, "sequence": 7},
        {"mediaDisplayType": 9, "isEnable": true}]},
      {"resourceSectionType": 2, "isEnable": true, "displayTypeList": [
        {"mediaDisplayType": 4, "isEnable": true}]}
    ])");
    auto resources = OldHomeResourceManager::shared().listHomeResources(false);
    ASSERT_EQ(resources.size(), 2u);
    const auto& rows = resources[0].displayTypeList;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].mediaDisplayType, MediaDisplayType::allTVShows);
    EXPECT_EQ(rows[1].mediaDisplayType, MediaDisplayType::recentlyAdd);
    EXPECT_EQ(rows[2].mediaDisplayType, MediaDisplayType::byGenres);
    EXPECT_EQ(rows[0].sequence, 0);
    EXPECT_EQ(rows[1].sequence, 1);
    EXPECT_EQ(rows[2].sequence, 2);
    ASSERT_TRUE(rows[0].createDate);
    // Dates are stored as seconds since the start of 2001 UTC, which puts 600000000 in January
    // 2020.
    EXPECT_DOUBLE_EQ(rows[0].createDate->timeIntervalSinceReferenceDate(), 600000000);
    // The repair fills in sequences only: a row without a date in the file still has none.
    EXPECT_FALSE(rows[1].createDate);
    // Only the library section is repaired.
    EXPECT_FALSE(resources[1].displayTypeList[0].sequence);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(LegacyHomeResources, OnlyTheFirstLibrarySectionIsRenumberedAndNumberedRowsKeepTheirs) {
    writeFile(R"([
      {"resourceSectionType": 0, "isEnable": true, "displayTypeList": [
        {"mediaDisplayType": 0, "isEnable": true, "sequence": 4},
        {"mediaDisplayType": 2, "isEnable": true, "sequence": 9}]},
      {"resourceSectionType": 0, "isEnable": true, "displayTypeList": [
        {"mediaDisplayType": 5, "isEnable": true, "sequence": 3},
        {"mediaDisplayType": 6, "isEnable": true}]}
    ])");
    auto resources = OldHomeResourceManager::shared().listHomeResources(false);
    ASSERT_EQ(resources.size(), 2u);
    // 4 and 9 stay, gaps included, because no row of this section lacks a sequence.
    EXPECT_EQ(resources[0].displayTypeList[0].sequence, 4);
    EXPECT_EQ(resources[0].displayTypeList[1].sequence, 9);
    // The second section of kind 0 has the very gap that would renumber a first one, yet its 3 and
    // its missing sequence come back untouched.
    EXPECT_EQ(resources[1].displayTypeList[0].sequence, 3);
    EXPECT_FALSE(resources[1].displayTypeList[1].sequence);
}

TEST_F(LegacyHomeResources, OnlyEnabledDropsDisabledSectionsAndTheLibrarysDisabledRows) {
    writeFile(R"([
      {"resourceSectionType": 1, "isEnable": false, "displayTypeList": []},
      {"resourceSectionType": 0, "isEnable": true, "displayTypeList": [
        {"mediaDisplayType": 0, "isEnable": true, "sequence": 0},
        {"mediaDisplayType": 1, "isEnable": false, "sequence": 1},
        {"mediaDisplayType": 2, "isEnable": true, "sequence": 2}]},
      {"resourceSectionType": 2, "isEnable": true, "displayTypeList": [
        {"mediaDisplayType": 7, "isEnable": false}]}
    ])");
    auto all = OldHomeResourceManager::shared().listHomeResources(false);
    // Unfiltered, the disabled section and the disabled rows are present, so what is absent in the
    // second read was removed by the filter and not by decoding.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].displayTypeList.size(), 3u);

    auto enabled = OldHomeResourceManager::shared().listHomeResources(true);
    // Three sections less the disabled one leave two, which moves the library section from index 1
    // to 0. Of its rows 0, 1 and 2 the middle one is disabled, so kinds 0 and 2 remain.
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[0].resourceSectionType, ListSectionType::corvane);
    ASSERT_EQ(enabled[0].displayTypeList.size(), 2u);
    EXPECT_EQ(enabled[0].displayTypeList[0].mediaDisplayType, MediaDisplayType::recentlyPlayed);
    EXPECT_EQ(enabled[0].displayTypeList[1].mediaDisplayType, MediaDisplayType::allMovies);
    EXPECT_EQ(enabled[1].resourceSectionType, ListSectionType::mediaServer);
    ASSERT_EQ(enabled[1].displayTypeList.size(), 1u); // other sections keep their disabled rows
    EXPECT_FALSE(enabled[1].displayTypeList[0].isEnable);
}

TEST_F(LegacyHomeResources, AnEmptyArrayIsAnEmptyList) {
    // A valid file without sections means an empty home; the default layout is for a missing or
    // unreadable file.
    writeFile("[]");
    EXPECT_TRUE(OldHomeResourceManager::shared().listHomeResources(false).empty());
    EXPECT_TRUE(OldHomeResourceManager::shared().listHomeResources(true).empty());
}

// The name labels failure messages; the text is both written to the file and compared with the
// copy.
struct Unreadable {
    const char* name;
    const char* json;
};

TEST_F(LegacyHomeResources, AnUnreadableFileGivesTheDefaultsAnErrorAndACopyAndStaysAsItIs) {
    // A fault in a single row is enough to give up the whole list: the first case fails on kind 13
    // alone, as 12 is the last one known.
    const Unreadable cases[] = {
        {"rowKindOutOfRange",
         R"([{"resourceSectionType":0,"isEnable":true,"displayTypeList":[{"mediaDisplayType":13,"isEnable":true}]}])"},
        {"sectionKindOutOfRange", R"([{"resourceSectionType":3,"isEnable":true,"displayTypeList":[]}])"},
        {"rowWithoutSwitch",
         R"([{"resourceSectionType":0,"isEnable":true,"displayTypeList":[{"mediaDisplayType":1}]}])"},
        {"sectionWithoutRows", R"([{"resourceSectionType":0,"isEnable":true}])"},
        {"switchAsText", R"([{"resourceSectionType":0,"isEnable":"yes","displayTypeList":[]}])"},
        {"fractionalSequence",
         R"([{"resourceSectionType":0,"isEnable":true,"displayTypeList":[{"mediaDisplayType":1,"isEnable":true,"sequence":1.5}]}])"},
        {"dateAsText",
         R"([{"resourceSectionType":0,"isEnable":true,"displayTypeList":[{"mediaDisplayType":1,"isEnable":true,"createDate":"today"}]}])"},
        {"notAnArray", R"({"resourceSectionType":0})"},
        {"cutShort", R"([{"resourceSectionType":0,"isEnable":tr)"},
        {"notText", "\xff\xfe\x00\x01"},
    };
    auto& files = FileManager::defaultManager();
    const std::string copy = SharedUtils::failedJSONFolderURL().path() + "/HomeReources.json";
    // Flipped before each read, so the first case reads with true, the second with false and so
    // on, five cases each way. The filter must make no difference to the outcome.
    bool onlyEnabled = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.removeItem(copy);
        // A new capture for each case lets exactly one error line be expected instead of a running
        // total.
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, freshFolder("legacy-home-logs")});
        writeFile(c.json);

        // One read per case, so that one background copy is in flight at a time.
        onlyEnabled = !onlyEnabled;
        expectDefaultLayout(OldHomeResourceManager::shared().listHomeResources(onlyEnabled));

        auto errors = errorLines();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(
            errors[0].rfind("[E] listHomeResources Failed to decode home resource with Json: The data is not "
                            "a valid record: ",
                            0),
            0u)
            << errors[0];
        // The copy is made in the background and may not be there when the read returns, so the
        // main loop runs until its content matches or the limit is reached.
        EXPECT_TRUE(MainLoop::runUntil([&] { return readText(copy) == c.json; }, 30));
        // The unreadable file keeps its content; the defaults are returned but not written over
        // it.
        EXPECT_EQ(readText(OldHomeResourceManager::fileURL().path()), c.json);
    }
}

TEST_F(LegacyHomeResources, TheFileLivesInTheSyncFolderOfDocuments) {
    auto& files = FileManager::defaultManager();
    // The path is spelled out because existing installations hold their file under it: another
    // folder or name in fileURL() would leave such a file unread and give the default layout.
    EXPECT_EQ(OldHomeResourceManager::fileURL().path(),
              files.documentsDirectory() + "/SyncEngine/HomeReources.json");
    bool isDirectory = false;
    // fileExists fills isDirectory before the right side of && reads it, so a plain file of that
    // name fails the check too.
    EXPECT_TRUE(files.fileExists(files.documentsDirectory() + "/SyncEngine", &isDirectory) && isDirectory);
}

} // namespace
