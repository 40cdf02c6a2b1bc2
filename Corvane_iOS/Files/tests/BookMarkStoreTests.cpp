// The bookmark store: what survives a restart in "kCXBookMarks", and what termination keeps.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class BookMarkStore : public ::testing::Test {
protected:
    void SetUp() override {
        CXDefaults::set(std::nullopt, CXBookMark::kDefaultsKey);
        fs::create_directories(outside);
    }
    void TearDown() override {
        CXDefaults::set(std::nullopt, CXBookMark::kDefaultsKey);
        fs::remove_all(outside);
    }
    std::string make(const std::string& name) {
        auto path = (outside / name).string();
        std::ofstream(path) << "x";
        return path;
    }
    PropertyListValue::Dictionary stored() {
        return CXDefaults::defaults()
            ->dictionary(CXBookMark::kDefaultsKey)
            .value_or(PropertyListValue::Dictionary{});
    }
    // A folder outside the container, as a user picks one for a Local account.
    fs::path outside = fs::path(std::getenv("LUMORA_HOME")).parent_path() / "outside-bookmarks";
};

TEST_F(BookMarkStore, SavedBookmarksAreReadBackByTheNextRun) {
    auto movie = make("a.mkv");
    {
        CXBookMark store;
        EXPECT_TRUE(store.currentBookMarks.empty());
        store.saveBookMarks({URL::fileURLWithPath(outside.string(), true),
                             *URL::string("https://example.com/b.mkv"), URL::fileURLWithPath(movie)});
        store.saveBookMarks({URL::fileURLWithPath(movie)}); // the same path again replaces its entry
        EXPECT_EQ(store.currentBookMarks.size(), 2u);
    }
    CXBookMark restarted;
    ASSERT_EQ(restarted.currentBookMarks.size(), 2u);
    EXPECT_TRUE(restarted.currentBookMarks.count(outside.string()));
    EXPECT_TRUE(restarted.currentBookMarks.count(movie));
    restarted.removeBookMark(movie);
    restarted.removeBookMark("/not/a/key");
    EXPECT_EQ(CXBookMark().currentBookMarks.size(), 1u);
}

TEST_F(BookMarkStore, WritesEvenWhenNothingChanged) {
    // A foreign dictionary is replaced by the store's own at its first write.
    PropertyListValue::Dictionary foreign{{"/x", PropertyListValue(std::string("not data"))}};
    CXDefaults::defaults()->set(foreign, CXBookMark::kDefaultsKey);
    CXBookMark store;
    EXPECT_TRUE(store.currentBookMarks.empty()); // one non-data value: nothing is adopted
    store.saveBookMarks({});
    EXPECT_TRUE(CXDefaults::defaults()->dictionary(CXBookMark::kDefaultsKey));
    EXPECT_TRUE(stored().empty());
    CXDefaults::defaults()->set(foreign, CXBookMark::kDefaultsKey);
    store.removeBookMark("/absent");
    EXPECT_TRUE(stored().empty());
}

TEST_F(BookMarkStore, TerminationDropsVanishedPathsFromTheStoredCopyOnly) {
    auto kept = make("kept.mkv");
    auto gone = make("gone.mkv");
    CXBookMark store;
    store.saveBookMarks({URL::fileURLWithPath(kept), URL::fileURLWithPath(gone)});

    // Every path exists: nothing is written (a marker value stays).
    PropertyListValue::Dictionary marker{{"/marker", PropertyListValue(Data(std::string_view("m")))}};
    CXDefaults::defaults()->set(marker, CXBookMark::kDefaultsKey);
    store.stopAccessingBookMarks();
    EXPECT_EQ(stored(), marker);

    fs::remove(gone);
    store.stopAccessingBookMarks();
    EXPECT_EQ(store.currentBookMarks.size(), 2u);
    auto after = stored();
    EXPECT_EQ(after.size(), 1u);
    EXPECT_TRUE(after.count(kept));
}

TEST_F(BookMarkStore, StartingAccessSkipsStaleAndBrokenBookmarksAndKeepsThem) {
    auto movie = make("a.mkv");
    CXBookMark store;
    store.saveBookMarks({URL::fileURLWithPath(movie)});
    store.currentBookMarks["/broken"] = Data(std::string_view("garbage"));
    auto replacement = make("b.mkv");
    fs::rename(replacement, movie); // the path now names another file: stale
    store.startAccessing(store.currentBookMarks);
    store.stopAccessingBookMarks();
    EXPECT_EQ(store.currentBookMarks.size(), 2u);
    EXPECT_EQ(CXBookMark().currentBookMarks.size(),
              1u); // "/broken" does not exist, so it left the stored copy
}

} // namespace
