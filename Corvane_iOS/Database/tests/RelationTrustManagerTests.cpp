// The trusted parent ids in the user defaults: their stored form, unreadable values, and
// concurrent changes that must not lose one another.
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Checks the list of trusted ids through the manager and through the raw text under its defaults
// key. store() plants text the manager would not write itself, and storedText() shows what it
// wrote. The defaults are shared by the whole process, so each test starts by removing the key,
// and separate manager instances see the same list.
std::string storedText() {
    auto data = UserDefaults::standard()->data("relationTrustRecords");
    return data ? data->toString() : std::string("<none>");
}
void store(const std::string& text) { UserDefaults::standard()->set(Data(std::string_view(text)), "relationTrustRecords"); }

class RelationTrust : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::standard()->removeObject("relationTrustRecords"); }
    RelationTrustManager manager;
};

TEST_F(RelationTrust, AddsOnceInOrderAndRemovesEveryCopy) {
    EXPECT_TRUE(manager.loadRecords().empty());
    manager.removeRecord(UUID());
    EXPECT_EQ(storedText(), "[]");

    UUID a, b;
    manager.addRecord(a);
    manager.addRecord(b);
    auto before = storedText();
    manager.addRecord(a);
    // Adding an id already present leaves the text as it was, order included.
    EXPECT_EQ(storedText(), before);
    EXPECT_EQ(before, "[\"" + a.uuidString() + "\",\"" + b.uuidString() + "\"]");

    // Plants a duplicate, which addRecord would not create, to show that removal takes both copies
    // of a and leaves b.
    store("[\"" + a.uuidString() + "\",\"" + b.uuidString() + "\",\"" + a.uuidString() + "\"]");
    manager.removeRecord(a);
    EXPECT_EQ(manager.loadRecords(), std::vector<UUID>{b});
}

TEST_F(RelationTrust, UnreadableValuesReadAsEmpty) {
    UUID a;
    std::string lower = a.uuidString();
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    store("[\"" + lower + "\"]");
    EXPECT_EQ(manager.loadRecords(), std::vector<UUID>{a});

    // Three kinds of bad value: text that is not JSON, an array whose element is no id, and JSON
    // that is not an array.
    for (const char* bad : {"not json", "[\"x\"]", "{\"a\":1}"}) {
        store(bad);
        EXPECT_TRUE(manager.loadRecords().empty()) << bad;
    }
    UUID fresh;
    // The last bad value is still stored here; adding replaces it with a list of one.
    manager.addRecord(fresh);
    EXPECT_EQ(manager.loadRecords(), std::vector<UUID>{fresh});
}

TEST_F(RelationTrust, ConcurrentAddsAreAllKept) {
    std::vector<std::thread> threads;
    std::vector<UUID> ids(40);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes every fourth id: thread 1 adds 1, 5, up to 37, ten in all. The slices
            // do not overlap, so one overwritten update would leave fewer than 40.
            for (int i = t; i < 40; i += 4) RelationTrustManager::shared().addRecord(ids[i]);
        });
    for (auto& thread : threads) thread.join();
    auto stored = manager.loadRecords();
    EXPECT_EQ(stored.size(), 40u);
}

} // namespace
