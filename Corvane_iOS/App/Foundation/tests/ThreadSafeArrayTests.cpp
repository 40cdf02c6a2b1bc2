/*
 * Checks ThreadSafeArray from one thread and from many: contents, index bounds, searches,
 * membership and races. The single-threaded cases fill an array, write to it and compare a copy
 * with a literal list, relying on a read seeing the writes made before it on the same thread. The
 * concurrent cases put no order between their threads and assert only what must hold for any
 * interleaving, with exact totals checked after the joins. One shared write sequence runs for two
 * element types and compares the array's own membership answer with a plain search of a copy.
 */
#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"

#include "Platform/Dispatch/DispatchGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Fills through the bulk append, so tests built on it also depend on that write being visible to
// their first read.
std::shared_ptr<ThreadSafeArray<std::string>> arrayOf(const Strings& elements) {
    auto array = ThreadSafeArray<std::string>::make();
    array->append(elements);
    return array;
}

TEST(ThreadSafeArray, ANewArrayIsEmptyAndEachHasItsOwnQueue) {
    auto first = ThreadSafeArray<std::string>::make();
    auto second = ThreadSafeArray<std::string>::make();
    EXPECT_EQ(first->count(), 0u);
    EXPECT_TRUE(first->isEmpty());
    EXPECT_TRUE(first->allElements().empty());
    EXPECT_EQ(first->concurrentQueue()->label(), "threadSafeArrayQueue");
    // Both queues carry the same label, so only comparing the handles tells them apart.
    EXPECT_NE(first->concurrentQueue(), second->concurrentQueue());
}

TEST(ThreadSafeArray, AReadRightAfterAWriteOnTheSameThreadSeesIt) {
    auto array = ThreadSafeArray<std::string>::make();
    array->append("a");
    EXPECT_EQ(array->count(), 1u);
    array->insert("b", 0);
    // The insert moved "a" to index 1, so this replaces "a": {a}, then {b, a}, then {b, c}.
    array->set(1, "c");
    EXPECT_EQ(array->allElements(), (Strings{"b", "c"}));
}

TEST(ThreadSafeArray, IndexesOutsideTheArrayReadNothingAndChangeNothing) {
    EXPECT_EQ((*ThreadSafeArray<std::string>::make())[0], std::nullopt);
    auto array = arrayOf({"a", "b"});
    EXPECT_EQ((*array)[-1], std::nullopt);
    // With two elements the readable indexes are 0 and 1; an index equal to the count is already
    // outside.
    EXPECT_EQ((*array)[2], std::nullopt);
    EXPECT_EQ((*array)[1], "b");
    // Late writes whose index no longer fits are dropped, never applied elsewhere.
    array->removeAt(-1);
    array->removeAt(2);
    array->set(2, "x");
    array->set(-1, "x");
    // Insertion accepts one index more than set and removeAt, from 0 up to the count. With two
    // elements 3 is dropped, while the insert at 2 further down adds at the end.
    array->insert("x", 3);
    array->insert("x", -1);
    EXPECT_EQ(array->allElements(), (Strings{"a", "b"}));
    array->insert("end", 2);
    array->removeAt(0);
    EXPECT_EQ(array->allElements(), (Strings{"b", "end"}));
}

TEST(ThreadSafeArray, RemovingAnElementRemovesEveryEqualOneAndKeepsTheOrder) {
    auto array = arrayOf({"x", "a", "x", "b", "x", "c"});
    // The matches sit at 0, 2 and 4, so a removal that stopped at the first one, or skipped an
    // element after erasing, would fail here.
    array->remove(std::string("x"));
    EXPECT_EQ(array->allElements(), (Strings{"a", "b", "c"}));
    array->remove(std::string("missing"));
    EXPECT_EQ(array->allElements(), (Strings{"a", "b", "c"}));
    array->removeAll();
    EXPECT_TRUE(array->isEmpty());
}

TEST(ThreadSafeArray, SearchesFindTheFirstMatchInOrder) {
    auto array = arrayOf({"apple", "banana", "avocado", "cherry"});
    auto startsWithA = [](const std::string& s) { return s[0] == 'a'; };
    auto startsWithV = [](const std::string& s) { return s[0] == 'v'; };
    // Elements 0 and 2 both start with 'a'; getting "apple" shows that the search runs from the
    // front.
    EXPECT_EQ(array->first(startsWithA), "apple");
    EXPECT_EQ(array->firstIndex([](const std::string& s) { return s[0] == 'c'; }), 3);
    EXPECT_EQ(array->first(startsWithV), std::nullopt);
    EXPECT_EQ(array->firstIndex(startsWithV), std::nullopt);
    EXPECT_TRUE(array->contains("banana"));
    EXPECT_FALSE(array->contains("Banana"));
}

TEST(ThreadSafeArray, CompactMapKeepsTheOrderAndSortedLeavesTheStoreAlone) {
    auto array = arrayOf({"3", "x", "1", "", "2"});
    auto numbers = array->compactMap([](const std::string& s) -> std::optional<int> {
        // The digit test keeps std::stoi from throwing on "x", and the cast keeps isdigit defined
        // for bytes above 127.
        if (s.empty() || !isdigit(static_cast<unsigned char>(s[0]))) return std::nullopt;
        return std::stoi(s);
    });
    // Elements mapped to nullopt leave no gap, and the numbers stay in stored order, not in
    // numeric order.
    EXPECT_EQ(numbers, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(array->sorted([](const std::string& a, const std::string& b) { return a < b; }),
              (Strings{"", "1", "2", "3", "x"}));
    EXPECT_EQ(array->allElements(), (Strings{"3", "x", "1", "", "2"}));
}

// Writers on many threads append, find a position and write at it while readers copy, search
// and sort: every append lands once, and no reader sees a torn array (run under
// ThreadSanitizer). Nothing here shifts elements, so a found position still holds its element
// when the write at it applies.
// The refresh lists its target with this: of many callers with one element, exactly one wins.
TEST(ThreadSafeArray, AppendIfAbsentLetsOneOfManyCallersIn) {
    auto array = arrayOf({"a"});
    // The refusal is checked before any thread starts, so its result does not depend on timing.
    EXPECT_FALSE(array->appendIfAbsent("a"));
    std::atomic<int> won{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&] {
            // If the check and the append were two separate steps, two callers could both find "b"
            // missing and the count would pass 1.
            if (array->appendIfAbsent("b")) ++won;
        });
    // The threads hold the array and the counter by reference, so they must end before either is
    // read for the result or goes out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_EQ(array->allElements(), (Strings{"a", "b"}));
}

TEST(ThreadSafeArray, ManyThreadsReadAndWriteOneArray) {
    auto array = ThreadSafeArray<int>::make();
    constexpr int writers = 8;
    constexpr int perWriter = 200;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([array, w] {
            for (int i = 0; i < perWriter; ++i) {
                // Each writer has its own range, for example 400 to 599 for writer 2, so values
                // never repeat and the search below can only match the element this thread has
                // just appended.
                int value = w * perWriter + i;
                array->append(value);
                // The same value is written back, so a correct index changes nothing. A wrong one
                // would overwrite another element and show up as a duplicate and a gap in the
                // final sequence.
                if (auto index = array->firstIndex([value](int v) { return v == value; }))
                    array->set(*index, value);
                // Runs for i = 0, 10, up to 190, which makes 20 pairs per writer. The marker -1
                // lies outside the writers' ranges, so it can be counted and removed separately.
                if (i % 10 == 0) array->append(std::vector<int>{-1, -1});
            }
        });
    }
    for (int r = 0; r < 4; ++r) {
        threads.emplace_back([array] {
            for (int i = 0; i < 200; ++i) {
                auto sorted = array->sorted([](int a, int b) { return a < b; });
                EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
                // A pair appended by one write is seen whole or not at all.
                auto copy = array->allElements();
                EXPECT_EQ(std::count(copy.begin(), copy.end(), -1) % 2, 0);
                (void)array->contains(i);
                (void)array->compactMap([](int v) { return v >= 0 ? std::optional<int>(v) : std::nullopt; });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 8 * 200 = 1600 values plus 8 * 20 * 2 = 320 markers, 1920 in all.
    EXPECT_EQ(array->count(), static_cast<size_t>(writers * perWriter + writers * 20 * 2));
    array->remove(-1);
    auto all = array->sorted([](int a, int b) { return a < b; });
    // The size is asserted first because the loop indexes up to it. Sorted and without markers,
    // element i must equal i.
    ASSERT_EQ(all.size(), static_cast<size_t>(writers * perWriter));
    for (int i = 0; i < writers * perWriter; ++i)
        ASSERT_EQ(all[static_cast<size_t>(i)], i);
}

} // namespace

namespace {

// Appends racing with repeated take-alls: every element is taken exactly once, none lost.
TEST(ThreadSafeArray, TakeAllEmptiesInOneStepWithoutLosingConcurrentAppends) {
    auto array = ThreadSafeArray<int>::make();
    constexpr int perWriter = 500, writers = 4;
    std::atomic<int> writersDone{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWriter; ++i) array->append(w * perWriter + i);
            // Raised after the writer's last append, so a count of 4 means that no more elements
            // are coming.
            ++writersDone;
        });
    std::vector<int> taken;
    // The writers are checked before the emptiness: an empty array ends the loop only once they
    // have finished. Until then a batch may well be empty.
    while (writersDone.load() < writers || !array->isEmpty()) {
        auto batch = array->takeAll();
        taken.insert(taken.end(), batch.begin(), batch.end());
    }
    for (auto& t : threads) t.join();
    // The loop already ends on an empty array; this take makes the total rest on joined threads
    // alone.
    auto rest = array->takeAll();
    taken.insert(taken.end(), rest.begin(), rest.end());
    std::sort(taken.begin(), taken.end());
    ASSERT_EQ(taken.size(), static_cast<size_t>(writers * perWriter));
    for (int i = 0; i < writers * perWriter; ++i) EXPECT_EQ(taken[i], i);
    EXPECT_TRUE(array->isEmpty());
}

} // namespace

namespace {

// Equal-comparable only: membership walks the array.
struct Plain {
    std::string name;
    bool operator==(const Plain&) const = default;
};

// Membership stays true to the elements through every kind of write, duplicates included, for
// hashed elements (tested beside the array) and for plain ones.
template <class Element, class Make> void membershipFollowsEveryWrite(Make make) {
    auto array = ThreadSafeArray<Element>::make();
    // "e" is offered only at indexes out of range, so it is never stored and covers the absent
    // case in each check.
    const std::vector<std::string> names{"a", "b", "c", "d", "e"};
    auto check = [&](const char* step) {
        auto all = array->allElements();
        for (const auto& name : names) {
            bool present = std::find(all.begin(), all.end(), make(name)) != all.end();
            EXPECT_EQ(array->contains(make(name)), present) << step << ": " << name;
        }
    };
    array->append(make("a"));
    array->append(std::vector<Element>{make("b"), make("a"), make("c")});
    check("append");
    // {a, b, a, c} becomes {b, a, c}. Membership that recorded only presence, not the number of
    // copies, would lose "a" here.
    array->removeAt(0); // one of the two "a"s
    check("removeAt a duplicate");
    array->removeAt(1); // the last "a"
    check("removeAt the last copy");
    array->set(0, make("d")); // "b" becomes "d"
    array->set(5, make("e")); // out of range: nothing
    check("set");
    array->insert(make("b"), 1);
    array->insert(make("e"), 9); // out of range: nothing
    check("insert");
    EXPECT_FALSE(array->appendIfAbsent(make("d")));
    EXPECT_TRUE(array->appendIfAbsent(make("a")));
    array->append(make("a"));
    array->remove(make("a"));
    check("remove every copy");
    // Succeeds only if the removal dropped both copies of "a" from the membership, not just one.
    EXPECT_TRUE(array->appendIfAbsent(make("a")));
    auto taken = array->takeAll();
    // The four are "d", "b", "c" and the "a" added again above.
    EXPECT_EQ(taken.size(), 4u);
    check("takeAll");
    EXPECT_TRUE(array->appendIfAbsent(make("a")));
    array->removeAll();
    check("removeAll");
    EXPECT_TRUE(array->appendIfAbsent(make("a")));
}

// A list made with its elements counts each copy in its membership, as appends would.
TEST(ThreadSafeArray, AnArrayMadeWithElementsKnowsEachCopyOfThem) {
    auto array = ThreadSafeArray<std::string>::make(Strings{"b", "a", "b"});
    EXPECT_EQ(array->allElements(), (Strings{"b", "a", "b"}));
    EXPECT_TRUE(array->contains("a"));
    EXPECT_FALSE(array->appendIfAbsent("b"));
    array->removeAt(0);
    EXPECT_TRUE(array->contains("b")) << "the second copy is still there";
    // The first removal turned {b, a, b} into {a, b}, so the remaining "b" is at index 1.
    array->removeAt(1);
    EXPECT_FALSE(array->contains("b"));
    EXPECT_TRUE(array->appendIfAbsent("b"));
    EXPECT_EQ(array->allElements(), (Strings{"a", "b"}));
}

// std::string has a std::hash and Plain has none, so the same sequence covers both kinds of
// element.
TEST(ThreadSafeArray, MembershipFollowsEveryWrite) {
    membershipFollowsEveryWrite<std::string>([](const std::string& s) { return s; });
    membershipFollowsEveryWrite<Plain>([](const std::string& s) { return Plain{s}; });
}

} // namespace
