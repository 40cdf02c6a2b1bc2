// The record made from names through the real analyser: the developers' name table and a few
// names whose record decides what the scraper does with the file.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/StringCompare.h"
#include "ScrapperNameAnalyzer/tests/NameTable.h"

#include <gtest/gtest.h>

namespace {

// Gives each test its own captured system log and a fresh log folder, and resets the logger
// afterwards so that no configuration carries over to the next test.
class ExtractedInfoFromNames : public ::testing::Test {
protected:
    void SetUp() override { CXLogger::configure({systemLog, freshFolder("extracted-names-logs")}); }
    void TearDown() override { CXLogger::reset(); }
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
};

// A key the row does not list becomes no value, so the comparison then demands that the analyser
// found nothing: a row without "title" fails if a title was extracted.
std::optional<std::string> expectedText(const NameTableRow& row, const char* key) {
    auto it = row.expected.find(key);
    return it == row.expected.end() ? std::nullopt : std::optional<std::string>(it->second.text());
}

std::optional<int64_t> expectedInteger(const NameTableRow& row, const char* key) {
    auto it = row.expected.find(key);
    return it == row.expected.end() ? std::nullopt : std::optional<int64_t>(it->second.integer());
}

TEST_F(ExtractedInfoFromNames, EveryRowOfTheNameTable) {
    auto rows = nameTable();
    // Guards against a table that loaded empty or cut short, with which the loop below would pass
    // without checking much.
    ASSERT_GT(rows.size(), 50u);
    for (const auto& row : rows) {
        SCOPED_TRACE("NameTable.tsv:" + std::to_string(row.line) + " " + row.name.substr(0, 80));
        auto info = FileNameExtractedMediaInfo::fromFileName(row.name, row.path);
        // Blank names must be handled before the ASSERT below, which expects a record for every
        // other row.
        if (trimmingCharacters(row.name, CharacterSet::whitespacesAndNewlines()).empty()) {
            EXPECT_FALSE(info) << "a blank name gives no record";
            continue;
        }
        // Ends the whole test, not just this row, because the lines below dereference the record.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->fileName, row.fileName);
        EXPECT_EQ(info->filePath, row.path);
        EXPECT_EQ(info->title, expectedText(row, "title"));
        EXPECT_EQ(info->alternativeTitle, expectedText(row, "alternative_title"));
        EXPECT_EQ(info->year, expectedInteger(row, "year"));
        EXPECT_EQ(info->resolution, expectedText(row, "resolution"));
        EXPECT_EQ(info->season, expectedInteger(row, "season"));
        EXPECT_EQ(info->episode, expectedInteger(row, "episode"));
        EXPECT_EQ(info->tmdbid, expectedInteger(row, "tmdbid"));
        EXPECT_FALSE(info->relatedTmdbTVID);
        // A show needs both season and episode; a row with only one of them is expected to be a
        // movie.
        EXPECT_EQ(info->mediaType, info->season && info->episode ? MediaType::TV : MediaType::Movie);
    }
}

// Checks two separate answers, the media type and isAllowed(). "S01E02" with no folder is a show
// but not allowed, while "S01E01" below a folder that names the show is. "sample" is refused even
// though its folder names a movie, and "Heat [tmdbid=949]" is allowed without any folder.
TEST_F(ExtractedInfoFromNames, WhatTheScraperIsToldOfAFile) {
    struct Case {
        const char* name;
        const char* path;
        MediaType type;
        bool allowed;
    };
    const Case cases[] = {
        {"The.Matrix.1999.1080p.BluRay.x264-GROUP", "/Movies", MediaType::Movie, true},
        {"Breaking.Bad.S01E02.720p.WEB-DL", "/TV", MediaType::TV, true},
        {"S01E01", "/tv/Breaking Bad [tmdbid=1396]/Season 1", MediaType::TV, true},
        {"Episode 5", "/shows/The Office/Season 3", MediaType::TV, true},
        {"sample", "/Movies/Inception (2010)", MediaType::Movie, false},
        {"SCREEN", "", MediaType::Movie, false},
        {"S01E02", "", MediaType::TV, false},
        {"Heat [tmdbid=949]", "", MediaType::Movie, true},
    };
    for (const auto& c : cases) {
        auto info = FileNameExtractedMediaInfo::fromFileName(c.name, c.path);
        // The name is printed here because there is no record to describe; the checks below print
        // the record's description instead.
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->mediaType, c.type) << info->description();
        EXPECT_EQ(info->isAllowed(), c.allowed) << info->description();
    }
}

} // namespace
