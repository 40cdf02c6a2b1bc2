// The context: its queue, saves and rollbacks, relationships and batch requests.

#include "Platform/CoreData/ContextSelect.h"
#include "Platform/CoreData/SQLiteDatabase.h"
#include "Platform/CoreData/tests/TestModel.h"
#include "Platform/Foundation/NSLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace {

// Reads one attribute of the rows as text, in row order, so that a test can compare a whole list
// in a single assertion. A value for which sqlText gives nothing becomes "-", so a missing text
// shows up as a mismatch at its own position instead of shortening the list.
std::vector<std::string> names(const std::vector<std::shared_ptr<NSManagedObject>>& rows, const char* key) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(sqlText(r->value(key)).value_or("-"));
    return out;
}

TEST(ContextQueue, NestedPerformAndWaitRunsInlineWithoutDeadlock) {
    auto ctx = openTestStore(testStorePath("nested"));
    std::vector<int> order;
    std::thread::id outer, inner;
    // Blocks 2 and 3 are asked for while block 1 is still running. If they were queued behind it,
    // the outer block would wait for work that cannot start before it ends, and the test would
    // hang; if they were put off until later, 4 would come before 2 in the list.
    ctx->performAndWait([&] {
        outer = std::this_thread::get_id();
        order.push_back(1);
        ctx->performAndWait([&] {
            inner = std::this_thread::get_id();
            order.push_back(2);
            ctx->performAndWait([&] { order.push_back(3); });
        });
        order.push_back(4);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(outer, inner);
}

TEST(ContextQueue, AWaitedBlockOnAnIdleQueueRunsInPlaceAndCountsAsOnTheQueue) {
    auto ctx = openTestStore(testStorePath("inplace"));
    std::thread::id ran;
    bool onQueue = false;
    // Nothing has been performed on this context yet, so its queue is idle and the calling thread
    // can take the block itself.
    ctx->performAndWait([&] {
        ran = std::this_thread::get_id();
        onQueue = ctx->isOnQueue();
    });
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_TRUE(onQueue);
    // The same thread got true a moment ago inside the block, so the answer depends on the running
    // block and not on which thread asks.
    EXPECT_FALSE(ctx->isOnQueue()) << "only while the block runs";
    // The queue is free again: a queued block still runs on the context's own thread.
    std::promise<std::thread::id> queued;
    // The block refers to the local promise. The get() below waits until the value is set, which
    // both hands over the thread id and keeps the test from going on before the block has used the
    // promise.
    ctx->perform([&] { queued.set_value(std::this_thread::get_id()); });
    EXPECT_NE(queued.get_future().get(), std::this_thread::get_id());
    // An exception leaves the queue usable.
    EXPECT_THROW(ctx->performAndWait([] { throw std::runtime_error("in the block"); }), std::runtime_error);
    // Starts as false, so the check below fails if the throw made the queue drop later blocks; if
    // the throw left the queue marked as busy, the wait would hang instead.
    bool after = false;
    ctx->performAndWait([&] { after = true; });
    EXPECT_TRUE(after);
}

// A store that a static object owns waits for its last blocks from its destructor, which runs
// at exit after the main thread's own thread-local objects are gone. The small blocks asked
// for after it find the allocator intact (a write into freed memory there aborted the program).
TEST(ContextQueueDeathTest, AWaitedBlockFromAStaticDestructorAtExitRuns) {
    // With the threadsafe style, GoogleTest starts the test binary again for the child process and
    // runs this test up to the EXPECT_EXIT, instead of going on from a plain fork of a process
    // that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = testStorePath("static-owner");
    EXPECT_EXIT(
        {
            struct Owner {
                std::shared_ptr<NSManagedObjectContext> context;
                ~Owner() {
                    bool ran = false;
                    // The block writes to a local of the destructor through a reference, which
                    // works because performAndWait returns only after the block has run.
                    context->performAndWait([&] { ran = true; });
                    std::vector<void*> blocks;
                    // The 64 blocks are all held before the first is freed, so the allocator has
                    // to hand out 64 different ones instead of the same one again and again.
                    for (int i = 0; i < 64; ++i)
                        blocks.push_back(std::malloc(8));
                    for (void* b : blocks)
                        std::free(b);
                    // The exit code is 0 whether or not the block ran, so this text is what tells
                    // the two apart: EXPECT_EXIT looks for "waited block ran" in the error output,
                    // and the other message does not contain it.
                    std::fprintf(stderr, ran ? "waited block ran\n" : "waited block did not run\n");
                }
            };
            static Owner owner{openTestStore(path)};
            owner.context->performAndWait([] {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "waited block ran");
}

TEST(ContextQueue, PerformIsFifoAndSerialAcrossThreads) {
    auto ctx = openTestStore(testStorePath("fifo"));
    std::vector<int> order;
    // Counts the blocks that are inside at the moment. fetch_add returns the value from before the
    // addition, so anything but 0 means that another block had entered and not yet left.
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 50; ++i)
        ctx->perform([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            // A plain vector without a lock: it relies on the very property under test, that the
            // context runs one block at a time.
            order.push_back(i);
            running.fetch_sub(1);
        });
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            // The four threads ask for 20 waited blocks each, 80 in all, while the 50 performed
            // ones may still be queued. Waited blocks from other threads must therefore neither
            // overlap the queued ones nor change their order.
            for (int i = 0; i < 20; ++i)
                ctx->performAndWait([&] {
                    if (running.fetch_add(1) != 0) overlapped = true;
                    running.fetch_sub(1);
                });
        });
    for (auto& t : callers) t.join();
    // An empty waited block serves as a barrier. The 50 performed blocks were queued before it, so
    // once it returns they are done, and the test can read order and overlapped, and later let
    // these locals go, with no block still using them.
    ctx->performAndWait([] {});
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_FALSE(overlapped);
}

// Nobody waits on a performed block, so what it throws is logged, once, with the context's
// name; the queue goes on with the next block.
TEST(ContextQueue, AnExceptionOfAPerformedBlockIsLoggedOnce) {
    auto ctx = openTestStore(testStorePath("throws"));
    // The name is part of the prefix that the expected log lines carry.
    ctx->setName("library");
    std::mutex mutex;
    std::vector<std::string> lines;
    NSLogSetHandler([&](std::string_view line) {
        // The handler is called where the log line is written, which can be the context's own
        // thread, while the vector belongs to the test's thread.
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    bool after = false;
    // The two blocks cover both forms of the message: a std::exception is logged with its what()
    // text, while a thrown int has no text to give and gets a fixed wording.
    ctx->perform([] { throw std::runtime_error("disk full"); });
    ctx->perform([] { throw 42; });
    ctx->perform([&] { after = true; });
    // Waits for the three blocks queued before it, so that the log lines are complete when they
    // are compared.
    ctx->performAndWait([] {});
    // The handler refers to the local mutex and vector, so it has to be taken off before they go
    // out of scope. Taking it off only after the barrier keeps it from missing a line.
    NSLogSetHandler({});
    EXPECT_TRUE(after);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "[NSManagedObjectContext library] a performed block threw: disk full",
                  "[NSManagedObjectContext library] a performed block threw a non-standard exception"}));
}

TEST(ContextSave, FailedSaveRollsBackAndTheNextSaveIsClean) {
    auto path = testStorePath("rollback");
    auto ctx = openTestStore(path);
    auto id = UUID();
    ctx->performAndWait([&] {
        auto a = ctx->insertNewObject("Show");
        a->setValue("id", toSQL(id));
        a->setValue("name", "kept");
        // save() returns an error or nothing, so a false result means success. This save also
        // gives the row a committed state for the failed save to fall back to.
        ASSERT_FALSE(ctx->save());

        // A second row with the same key violates the unique id.
        auto dup = ctx->insertNewObject("Show");
        dup->setValue("id", toSQL(id));
        dup->setValue("name", "duplicate");
        // A valid change to the saved row shares the save with the row that breaks the unique id.
        // That it goes back to "kept" below shows that the whole save is undone and not just the
        // row that failed.
        a->setValue("name", "renamed in the failed save");
        auto error = ctx->save();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, NSSQLiteErrorDomain);
        // After a failed save nothing is pending any more: the inserted object is marked as
        // deleted and the changed one reads its last saved value. A caller who wants to try again
        // has to make the changes again.
        EXPECT_FALSE(ctx->hasChanges());
        EXPECT_TRUE(dup->isDeleted());
        EXPECT_EQ(sqlText(a->value("name")), "kept");

        // The failure does not poison later saves.
        auto b = ctx->insertNewObject("Show");
        b->setValue("id", toSQL(UUID()));
        b->setValue("name", "later");
        EXPECT_FALSE(ctx->save());
    });
    // A second context on the same path reads what is in the file, not what the first context's
    // objects hold. Neither "duplicate" nor "renamed in the failed save" may turn up there.
    auto reopened = openTestStore(path);
    reopened->performAndWait([&] {
        auto rows = reopened->fetch(NSFetchRequest("Show"));
        ASSERT_TRUE(rows.ok());
        EXPECT_EQ(names(*rows, "name"), (std::vector<std::string>{"kept", "later"}));
    });
}

TEST(ContextSave, SaveWithoutChangesWritesNothingAndQueriesSeePendingWork) {
    auto ctx = openTestStore(testStorePath("pending"));
    ctx->performAndWait([&] {
        EXPECT_FALSE(ctx->hasChanges());
        // Saving with nothing to save is a success, not an error.
        EXPECT_FALSE(ctx->save());
        auto s = ctx->insertNewObject("Show");
        s->setValue("tmdbID", 42);
        EXPECT_TRUE(ctx->hasChanges());
        NSFetchRequest request("Show");
        request.predicate = NSPredicate::equal("tmdbID", 42);
        // The show has not been saved, yet the query finds it, since a query takes pending work
        // into account. After the rollback the same request finds nothing.
        EXPECT_EQ(*ctx->count(request), 1);
        ctx->rollback();
        EXPECT_EQ(*ctx->count(request), 0);
    });
}

TEST(ContextValues, UnsetValuesAndClampedIntegers) {
    auto ctx = openTestStore(testStorePath("values"));
    ctx->performAndWait([&] {
        auto e = ctx->insertNewObject("Episode");
        auto numberIndex = e->entity().attributeIndex("number");
        // An unset number reads as 0 through integerValue, while an unset text or id reads as no
        // value at all. A caller of integerValue therefore cannot tell an unset number from a
        // stored 0.
        EXPECT_EQ(e->integerValue(numberIndex), 0);
        EXPECT_FALSE(e->stringValue(e->entity().attributeIndex("title")).has_value());
        EXPECT_FALSE(e->uuidValue(e->entity().attributeIndex("id")).has_value());
        // 40000 lies above the 16-bit maximum and becomes 32767; -70000 lies below the minimum and
        // becomes -32768. The value is clamped and not wrapped, which would have turned 40000 into
        // -25536. The clamped value already reads back before any save.
        e->setValue("number", int64_t(40000));
        EXPECT_EQ(e->integerValue(numberIndex), 32767);
        e->setValue("number", int64_t(-70000));
        EXPECT_EQ(e->integerValue(numberIndex), -32768);
        ASSERT_FALSE(ctx->save());
    });
}

TEST(ContextRelationships, OrderedToManyKeepsInsertionOrderAndFirstPosition) {
    auto path = testStorePath("ordered");
    auto ctx = openTestStore(path);
    ctx->performAndWait([&] {
        auto show = ctx->insertNewObject("Show");
        show->setValue("name", "S");
        std::vector<std::shared_ptr<NSManagedObject>> genres;
        // The names are deliberately out of alphabetical order, so the expected c, a, b can come
        // only from the order of the additions and not from a sort by name.
        for (const char* n : {"c", "a", "b"}) {
            auto g = ctx->insertNewObject("Genre");
            g->setValue("name", n);
            show->addToMany("genres", g);
            genres.push_back(g);
        }
        show->addToMany("genres", genres[0]);  // already there: stays first
        EXPECT_EQ(names(show->toMany("genres"), "name"), (std::vector<std::string>{"c", "a", "b"}));
        // The inverse side lists the show once.
        EXPECT_EQ(genres[0]->countOf("shows"), 1);

        // The episodes are linked from their to-one side. The show's list still follows the order
        // of these calls, so it has to read 3, 1, 2, though no call adds to that list directly.
        for (const char* t : {"3", "1", "2"}) {
            auto e = ctx->insertNewObject("Episode");
            e->setValue("title", t);
            e->setToOne("show", show);
        }
        auto eps = show->toMany("episodes");
        eps[0]->setToOne("show", show);  // same show again: keeps its place
        EXPECT_EQ(names(show->toMany("episodes"), "title"), (std::vector<std::string>{"3", "1", "2"}));
        ASSERT_FALSE(ctx->save());
    });
    // Lets the first context go before the file is opened again, so the order checked below has to
    // come from what was saved.
    ctx.reset();
    auto reopened = openTestStore(path);
    reopened->performAndWait([&] {
        auto shows = reopened->fetch(NSFetchRequest("Show"));
        ASSERT_TRUE(shows.ok());
        ASSERT_EQ(shows->size(), 1u);
        auto show = shows->front();
        EXPECT_EQ(names(show->toMany("genres"), "name"), (std::vector<std::string>{"c", "a", "b"}));
        EXPECT_EQ(names(show->toMany("episodes"), "title"), (std::vector<std::string>{"3", "1", "2"}));
        // Moving an episode to another show removes it from the first.
        auto other = reopened->insertNewObject("Show");
        auto eps = show->toMany("episodes");
        // The list is 3, 1, 2, so eps[1] is the episode titled "1". Taking it out must leave the
        // others in their order, 3 and then 2.
        eps[1]->setToOne("show", other);
        EXPECT_EQ(names(show->toMany("episodes"), "title"), (std::vector<std::string>{"3", "2"}));
        EXPECT_EQ(other->countOf("episodes"), 1);
        // Sets the whole list at once. Entry 2 of c, a, b is "b", so the links to c and a go away
        // and only b stays.
        show->setToMany("genres", {show->toMany("genres")[2]});
        EXPECT_EQ(names(show->toMany("genres"), "name"), (std::vector<std::string>{"b"}));
        ASSERT_FALSE(reopened->save());
    });
}

TEST(ContextRelationships, MembersOfManyRowsInOneReadMatchEachRowsOwnList) {
    auto ctx = openTestStore(testStorePath("membersofeach"));
    ctx->performAndWait([&] {
        std::vector<std::shared_ptr<NSManagedObject>> shows, genres;
        for (const char* n : {"s0", "s1", "s2"}) {
            shows.push_back(ctx->insertNewObject("Show"));
            shows.back()->setValue("name", n);
        }
        for (const char* n : {"g0", "g1", "g2", "g3"}) {
            genres.push_back(ctx->insertNewObject("Genre"));
            genres.back()->setValue("name", n);
        }
        // Interleaved additions, so that each list's order differs from the rows' order.
        shows[1]->addToMany("genres", genres[3]);
        shows[0]->addToMany("genres", genres[2]);
        shows[1]->addToMany("genres", genres[0]);
        // The lists are now g2, g0 for s0 and g3, g0 for s1, while s2 has none. Both run against
        // the order in which the genres were inserted, so a result sorted by row key would be
        // noticed.
        shows[0]->addToMany("genres", genres[0]);
        shows[1]->addToMany("genres", genres[3]);  // already there: keeps its place
        for (const char* t : {"e2", "e0", "e1"}) {
            auto e = ctx->insertNewObject("Episode");
            e->setValue("title", t);
            // t is a plain character pointer; making "e0" a std::string compares the texts and not
            // the addresses. The result is e2, e1 for s0, e0 for s2 and no episode for s1.
            e->setToOne("show", t == std::string("e0") ? shows[2] : shows[0]);
        }
        // Rows after the others, so that a few sources can lie far apart in their key range.
        std::vector<std::shared_ptr<NSManagedObject>> later;
        for (int i = 0; i < 6; ++i)
            later.push_back(ctx->insertNewObject("Show"));
        // Of the six later shows only the last has a genre. Asking for it together with shows[0]
        // leaves many rows between the two keys, with members among them that belong to neither.
        later.back()->addToMany("genres", genres[1]);
        ASSERT_FALSE(ctx->save());
        // An unsaved value change is what the members read.
        genres[0]->setValue("name", "g0 renamed");

        // One call to check: the rows to ask about, in the order of asking, the relationship to
        // follow, and the attribute by which the members are compared. Sources may be out of row
        // order and may repeat, as shows[1] does in the first case.
        struct Case {
            std::vector<std::shared_ptr<NSManagedObject>> sources;
            const char* relationship;
            const char* key;
        };
        // Inserted after the save, so it is still pending while the cases run.
        const auto fresh = ctx->insertNewObject("Show");  // no row yet: no members
        const Case cases[] = {
            {{shows[0], shows[1], shows[2], fresh, shows[1]}, "genres", "name"},
            {{genres[3], genres[0], genres[1], genres[2]}, "shows", "name"},
            {{shows[2], shows[0], shows[1]}, "episodes", "title"},
            // A source between the asked ones has members of its own, which are not theirs.
            {{shows[2], shows[0]}, "genres", "name"},
            {{shows[2], shows[0]}, "episodes", "title"},
            // Few sources far apart, with members on both sides of them.
            {{later.back(), shows[0]}, "genres", "name"},
            {{later.back(), shows[2]}, "episodes", "title"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.relationship);
            auto grouped = ctx->membersOfEach(c.sources, c.relationship);
            ASSERT_TRUE(grouped.ok()) << grouped.error().localizedDescription();
            // The result has one list for each source at the source's own position, with a list
            // also for repeated sources and for those without members. The loop below depends on
            // this when it uses one index for both.
            ASSERT_EQ(grouped->size(), c.sources.size());
            for (size_t i = 0; i < c.sources.size(); ++i) {
                // The single reads through toMany are the reference. Names are compared first,
                // since a difference in text is easier to read in a failure than one in pointers.
                EXPECT_EQ(names((*grouped)[i], c.key), names(c.sources[i]->toMany(c.relationship), c.key)) << i;
                // Members are the context's one object per row.
                EXPECT_EQ((*grouped)[i], c.sources[i]->toMany(c.relationship)) << i;
            }
            // Sources given by their row keys read the same lists.
            std::vector<int64_t> keys;
            for (const auto& source : c.sources)
                keys.push_back(source->objectID().pk);
            // A bare key does not say which entity it belongs to, so the entity is passed along.
            // It is taken from the first source, which means that a case has to keep to sources of
            // one entity.
            auto byKey = membersOfEachKey(*ctx, c.sources.front()->entity(), keys, c.relationship);
            ASSERT_TRUE(byKey.ok()) << byKey.error().localizedDescription();
            // This compares shared pointers, so the read by key has to give the very same objects
            // and not just rows with equal values.
            EXPECT_EQ(*byKey, *grouped);
        }
        EXPECT_EQ(names((*ctx->membersOfEach({shows[1]}, "genres"))[0], "name"),
                  (std::vector<std::string>{"g3", "g0 renamed"}));
        // Asking for no sources at all is a success with nothing in it. By contrast, a to-one
        // relationship, an unknown name, sources of two entities and a null source each give an
        // error below, so a wrong call cannot pass for an empty result.
        EXPECT_TRUE(ctx->membersOfEach({}, "genres").ok());
        EXPECT_FALSE(ctx->membersOfEach({shows[0]}, "poster").ok());
        EXPECT_FALSE(ctx->membersOfEach({shows[0]}, "nothing").ok());
        EXPECT_FALSE(ctx->membersOfEach({shows[0], genres[0]}, "genres").ok());
        EXPECT_FALSE(ctx->membersOfEach({nullptr}, "genres").ok());
        EXPECT_FALSE(membersOfEachKey(*ctx, shows[0]->entity(), {shows[0]->objectID().pk}, "poster").ok());
        // A key without a row is not an error: key 0 gets its own empty list.
        EXPECT_TRUE((*membersOfEachKey(*ctx, shows[0]->entity(), {0}, "genres"))[0].empty());
    });
}

// The distinct values over a to-many relationship are the ones its members' own rows give, each
// once: saved, pending and unset values alike, and the same from what a prefetch read.
TEST(ContextRelationships, DistinctMemberValuesAreThoseOfTheMembersEachOnce) {
    auto path = testStorePath("distinctmembers");
    auto ctx = openTestStore(path);
    using Values = std::set<SQLValue>;
    // The expected side: reads the members one by one and lets the set drop repeated values.
    auto ofMembers = [](const std::shared_ptr<NSManagedObject>& o, const char* relationship, const char* key) {
        Values out;
        for (const auto& m : o->toMany(relationship)) out.insert(m->value(key));
        return out;
    };
    // The side under test. The returned values are put into a set for comparing, which would hide
    // a repeated value, so the sizes are compared first: if a value came twice, the list would be
    // longer than the set.
    auto distinct = [](const std::shared_ptr<NSManagedObject>& o, const char* relationship, const char* key) {
        auto values = distinctMemberValues(*o, relationship, key);
        Values out(values.begin(), values.end());
        EXPECT_EQ(out.size(), values.size()) << relationship << " lists a value twice";
        return out;
    };
    ctx->performAndWait([&] {
        auto s0 = ctx->insertNewObject("Show"), s1 = ctx->insertNewObject("Show");
        s0->setValue("name", "s0");
        s1->setValue("name", "s1");
        std::vector<std::shared_ptr<NSManagedObject>> episodes;
        // Five episodes with the numbers 1, 1, 2, 0 and none. The repeated 1 counts once, and the
        // unset number falls together with the stored 0, so three distinct values are left.
        for (std::optional<int> n : {std::optional(1), std::optional(1), std::optional(2), std::optional(0),
                                     std::optional<int>()}) {
            episodes.push_back(ctx->insertNewObject("Episode"));
            if (n) episodes.back()->setValue("number", *n);
            episodes.back()->setToOne("show", s0);
        }
        for (const char* n : {"Drama", "Drama", "Crime"}) {
            auto g = ctx->insertNewObject("Genre");
            g->setValue("name", n);
            s0->addToMany("genres", g);
        }
        ASSERT_FALSE(ctx->save());
        // An unset number is stored as 0.
        EXPECT_EQ(distinct(s0, "episodes", "number"), (Values{int64_t(0), int64_t(1), int64_t(2)}));
        // What is not saved yet counts too.
        episodes[0]->setValue("number", 5);
        auto added = ctx->insertNewObject("Episode");
        added->setValue("number", 9);
        added->setToOne("show", s0);
        const auto fresh = ctx->insertNewObject("Show");  // no row yet: no members
        // Beside the show with pending changes, the cases cover the inverse direction from a
        // genre, a saved show without episodes and a show that has not been saved.
        const std::tuple<std::shared_ptr<NSManagedObject>, const char*, const char*> cases[] = {
            {s0, "episodes", "number"}, {s0, "genres", "name"}, {s1, "episodes", "number"},
            {s0->toMany("genres").front(), "shows", "name"}, {fresh, "episodes", "title"}};
        for (const auto& [object, relationship, key] : cases)
            EXPECT_EQ(distinct(object, relationship, key), ofMembers(object, relationship, key)) << relationship;
        // One of the two episodes numbered 1 became 5, but the other still holds the 1, so that
        // value stays. With 5 and the new episode's 9, the three values from before grow to five.
        EXPECT_EQ(distinct(s0, "episodes", "number"),
                  (Values{int64_t(0), int64_t(1), int64_t(2), int64_t(5), int64_t(9)}));
        EXPECT_EQ(distinct(s0, "genres", "name"), (Values{std::string("Crime"), std::string("Drama")}));
        EXPECT_TRUE(distinct(s1, "episodes", "number").empty());
        // An unknown attribute and a to-one relationship throw here, unlike in membersOfEach,
        // which reports a bad relationship through its result.
        EXPECT_THROW(distinctMemberValues(*s0, "episodes", "nothing"), std::invalid_argument);
        EXPECT_THROW(distinctMemberValues(*s0, "poster", "url"), std::invalid_argument);
        // This also saves the show without a name, so the reader below finds three shows and not
        // two.
        ASSERT_FALSE(ctx->save());
    });
    auto reader = openTestStore(path);
    reader->readTogether([&] {
        NSFetchRequest byName("Show");
        // In ascending order the show without a name comes first, before s0 and s1. That is why
        // shows[1] below is s0, the show with five distinct numbers.
        byName.sortDescriptors = {{"name", true}};
        auto shows = *reader->fetch(byName);
        ASSERT_EQ(shows.size(), 3u);
        // From here on the relationship reads in this block can be answered from what the prefetch
        // kept, so the comparison below covers that source of values as well as the plain one.
        ASSERT_FALSE(reader->prefetch(shows, {"episodes", "genres"}));
        for (const auto& show : shows)
            for (const char* relationship : {"episodes", "genres"}) {
                const char* key = relationship == std::string("episodes") ? "number" : "name";
                EXPECT_EQ(distinct(show, relationship, key), ofMembers(show, relationship, key)) << relationship;
            }
        EXPECT_EQ(distinct(shows[1], "episodes", "number").size(), 5u);
    });
}

TEST(ContextRelationships, OneToOneStaysOneToOne) {
    auto ctx = openTestStore(testStorePath("onetoone"));
    ctx->performAndWait([&] {
        auto show1 = ctx->insertNewObject("Show");
        auto show2 = ctx->insertNewObject("Show");
        auto poster = ctx->insertNewObject("Poster");
        show1->setToOne("poster", poster);
        EXPECT_EQ(poster->toOne("show"), show1);
        // The link is now set from the other end. Giving the poster to show2 has to clear show1's
        // side as well, or two shows would claim the same poster.
        poster->setToOne("show", show2);
        EXPECT_EQ(show1->toOne("poster"), nullptr);
        EXPECT_EQ(show2->toOne("poster"), poster);
        ASSERT_FALSE(ctx->save());
        // A saved row, new show pointing at it: the old link goes too.
        auto show3 = ctx->insertNewObject("Show");
        // No call touches show2 here, yet its side of the link must be cleared too, this time for
        // a link that is already in the saved rows.
        show3->setToOne("poster", poster);
        EXPECT_EQ(show2->toOne("poster"), nullptr);
        EXPECT_EQ(poster->toOne("show"), show3);
        ASSERT_FALSE(ctx->save());
    });
}

TEST(ContextSave, InsertedObjectsDroppedBeforeTheSaveStayNewAndAreSavedOrRolledBack) {
    auto path = testStorePath("dropped");
    auto ctx = openTestStore(path);
    // Matches only one of the two episodes made below, so finding exactly one row also shows that
    // the values were written with the right rows.
    NSFetchRequest byNumber("Episode");
    byNumber.predicate = NSPredicate::equal("number", 7);
    ctx->performAndWait([&] {
        {
            // The variables in this inner block are the only references the test holds to the new
            // objects. They end with the block, before anything has been saved.
            auto show = ctx->insertNewObject("Show");
            show->setValue("name", "S");
            auto poster = ctx->insertNewObject("Poster");
            poster->setToOne("show", show);
            for (int n : {7, 8}) {
                auto e = ctx->insertNewObject("Episode");
                e->setValue("number", n);
                e->setToOne("show", show);
            }
        }
        // Nobody holds the new objects any more; their rows must still be there, and new.
        auto found = ctx->fetch(byNumber);
        ASSERT_TRUE(found.ok());
        ASSERT_EQ(found->size(), 1u);
        EXPECT_TRUE(found->front()->isInserted());
        auto show = found->front()->toOne("show");
        ASSERT_TRUE(show);
        EXPECT_EQ(sqlText(show->value("name")), "S");
        // The show was made again from its row: a new poster taking it must still unlink
        // the poster that pointed at it before.
        auto poster = show->toOne("poster");
        ASSERT_TRUE(poster);
        auto second = ctx->insertNewObject("Poster");
        second->setToOne("show", show);
        EXPECT_EQ(poster->toOne("show"), nullptr);
        EXPECT_EQ(show->toOne("poster"), second);

        ctx->rollback();
        // An object still held across a rollback that removed its row reports itself as deleted.
        EXPECT_TRUE(found->front()->isDeleted()) << "a row of the rolled back work";
        // Counts without a condition, so episode 8, which was not fetched again, has to be gone as
        // well as episode 7.
        EXPECT_EQ(*ctx->count(NSFetchRequest("Episode")), 0);

        {
            auto e = ctx->insertNewObject("Episode");
            e->setValue("number", 7);
            e->setValue("title", "kept");
        }
        ASSERT_EQ(*ctx->count(byNumber), 1);  // written, then let go
        ASSERT_FALSE(ctx->save());
        auto saved = ctx->fetch(byNumber);
        ASSERT_TRUE(saved.ok());
        ASSERT_EQ(saved->size(), 1u);
        // The same question gave true for the unsaved row earlier; once saved, a row no longer
        // counts as inserted.
        EXPECT_FALSE(saved->front()->isInserted());
    });
    ctx.reset();
    auto reopened = openTestStore(path);
    reopened->performAndWait([&] {
        auto rows = reopened->fetch(NSFetchRequest("Episode"));
        ASSERT_TRUE(rows.ok());
        EXPECT_EQ(names(*rows, "title"), (std::vector<std::string>{"kept"}));
    });
}

TEST(ContextFetch, RowsHandedOutOneByOneMayRunTheSameQueryAgain) {
    auto ctx = openTestStore(testStorePath("fetcheach"));
    ctx->performAndWait([&] {
        for (const char* n : {"a", "b", "c"}) {
            auto s = ctx->insertNewObject("Show");
            s->setValue("name", n);
        }
        ASSERT_FALSE(ctx->save());
        NSFetchRequest all("Show");
        std::vector<std::string> seen;
        std::vector<size_t> inner;
        // The handler's result decides whether the read goes on: true asks for the next row, false
        // ends it.
        auto status = ctx->fetchEach(all, [&](const std::shared_ptr<NSManagedObject>& row) {
            seen.push_back(sqlText(row->value("name")).value_or("-"));
            // The same query while the outer one is between rows: both run to their end.
            auto again = ctx->fetch(all);
            inner.push_back(again.ok() ? again->size() : 0);
            return seen.size() < 10;  // an outer run cut short would start over without end
        });
        EXPECT_FALSE(status);
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
        // Three outer rows with one complete inner fetch at each give three entries of 3. An inner
        // run that shared its position with the outer one would change one of the two lists.
        EXPECT_EQ(inner, (std::vector<size_t>{3, 3, 3}));

        seen.clear();
        status = ctx->fetchEach(all, [&](const std::shared_ptr<NSManagedObject>& row) {
            seen.push_back(sqlText(row->value("name")).value_or("-"));
            // After the first row 1 < 2 holds and the read goes on; after the second it does not,
            // so two of the three rows are seen. Stopping this way is no error, and the status
            // stays empty.
            return seen.size() < 2;
        });
        EXPECT_FALSE(status);
        EXPECT_EQ(seen.size(), 2u) << "stops when the handler says so";
        // The statement stopped half-way is ready for the next run.
        EXPECT_EQ(ctx->fetch(all)->size(), 3u);

        NSFetchRequest unknown("Nope");
        // The true result means an error here: the request names an entity that the model does not
        // have.
        EXPECT_TRUE(ctx->fetchEach(unknown, [](const std::shared_ptr<NSManagedObject>&) { return true; }));
    });
}

// Rows handed out one by one and let go share their storage with the rows after them; every
// row must still read as its own, and rows kept, changed or looked up again keep theirs.
TEST(ContextFetch, EachRowReadOneByOneReadsAsItsOwnWhateverTheRowsBeforeIt) {
    auto ctx = openTestStore(testStorePath("fetcheach-rows"));
    ctx->performAndWait([&] {
        // Long, missing, empty and short names follow one another, so a text or length left over
        // from the row before would show in the next one. A name's index is also its row's tmdbID,
        // by which the handler below picks out rows 5, 6 and 7.
        const std::vector<std::optional<std::string>> names = {
            std::string(300, 'x'), std::nullopt, "b", std::string(), std::string(40, 'y'), "kept", "changed", "z"};
        for (size_t i = 0; i < names.size(); ++i) {
            auto s = ctx->insertNewObject("Show");
            if (names[i]) s->setValue("name", *names[i]);
            // Only odd rows get a rating, so a row with a rating is followed by one without, and a
            // value carried over would be noticed.
            if (i % 2) s->setValue("rating", 0.5 * double(i));
            s->setValue("tmdbID", int64_t(i));
        }
        ASSERT_FALSE(ctx->save());
        // Turns a row into a tuple of its own values, which can still be compared after the row
        // object is gone or its storage holds another row.
        auto read = [](const NSManagedObject& row) {
            return std::make_tuple(sqlText(row.value("name")), sqlDouble(row.value("rating")),
                                   sqlInteger(row.value("tmdbID")));
        };
        auto expected = ctx->fetch(NSFetchRequest("Show"));
        ASSERT_TRUE(expected.ok());
        std::vector<decltype(read(*expected->front()))> want;
        for (auto& row : *expected) want.push_back(read(*row));
        // Lets the fetched objects go before the rows are read one by one. The context has one
        // object per row, so objects still held here could be handed out again and the shared
        // storage would not be put to use.
        expected->clear();

        std::vector<decltype(want)::value_type> seen;
        std::shared_ptr<NSManagedObject> kept;
        std::optional<std::string> previousName, previousLookedUp;
        auto status = ctx->fetchEach(NSFetchRequest("Show"), [&](const std::shared_ptr<NSManagedObject>& row) {
            // Reads the row before the lines below change it, so row 6 is recorded as "changed",
            // as in the reference, and becomes "renamed" only afterwards.
            seen.push_back(read(*row));
            if (std::get<2>(seen.back()) == 5) kept = row;
            if (std::get<2>(seen.back()) == 6) row->setValue("name", std::string("renamed"));
            if (std::get<2>(seen.back()) == 7) {
                // The row before, looked up again while this one is current, reads as it did.
                NSFetchRequest before("Show");
                // Looks for row 6 while row 7 is being handed out. The rename is still unsaved at
                // this point, so the lookup has to give the pending name and not the stored one.
                before.predicate = NSPredicate::equal("tmdbID", int64_t(6));
                auto rows = ctx->fetch(before);
                if (rows.ok() && rows->size() == 1) previousLookedUp = sqlText(rows->front()->value("name"));
            }
            return true;
        });
        EXPECT_FALSE(status);
        ASSERT_EQ(seen.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(seen[i], want[i]) << "row " << i;
        ASSERT_TRUE(kept);
        EXPECT_EQ(read(*kept), want[5]) << "a row kept by the handler keeps its values after the rows read later";
        EXPECT_EQ(previousLookedUp, "renamed");
        ASSERT_FALSE(ctx->save());
        NSFetchRequest changed("Show");
        changed.predicate = NSPredicate::equal("tmdbID", int64_t(6));
        auto rows = ctx->fetch(changed);
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ(sqlText(rows->front()->value("name")), "renamed") << "a row changed and let go is saved";
        NSFetchRequest next("Show");
        next.predicate = NSPredicate::equal("tmdbID", int64_t(7));
        // Row 7 was the current one while row 6 was looked up, so its own name is checked once
        // more after the save.
        EXPECT_EQ(sqlText(ctx->fetch(next)->front()->value("name")), "z");
    });
}

// Rows read as statement columns are the rows fetch() gives, in its order, with the values its
// objects hold: saved, pending, changed, deleted and unset alike, whatever the request's
// condition, order and range.
TEST(ContextFetch, AttributesReadAsColumnsAreThoseOfTheFetchedObjects) {
    auto ctx = openTestStore(testStorePath("fetchattributes"));
    ctx->performAndWait([&] {
        std::vector<std::shared_ptr<NSManagedObject>> shows;
        for (int i = 0; i < 7; ++i) {
            shows.push_back(ctx->insertNewObject("Show"));
            // Rows 0 to 6 get s0, s1, s2, no name, s0, a name of 300 characters, and s2. Rows 0
            // and 4 still share a name after the changes below, so a sort by name has a tie, which
            // both ways of reading must settle alike.
            const std::string name = i == 5 ? std::string(300, 'n') : "s" + std::to_string(i % 4);
            if (i != 3) shows.back()->setValue("name", name);
            if (i % 2) shows.back()->setValue("rating", 0.5 * i);
            // The numbers run from 10 down to 4, against the order of insertion.
            shows.back()->setValue("tmdbID", int64_t(10 - i));
        }
        ASSERT_FALSE(ctx->save());
        // Left unsaved: a change, a deletion and a new row.
        shows[1]->setValue("name", std::string("renamed"));
        ctx->deleteObject(shows[2]);
        ctx->insertNewObject("Show")->setValue("name", std::string("new"));

        const std::vector<std::string> attributes = {"name", "rating", "tmdbID"};
        auto byName = [](bool ascending) {
            NSFetchRequest r("Show");
            r.sortDescriptors = {{"name", ascending}};
            return r;
        };
        NSFetchRequest some("Show");
        // Greater than 5 leaves the rows with 10, 9, 7 and 6, since the one with 8 is deleted
        // below the save. Two of these have no rating, so the descending sort has to place unset
        // values as fetch() does.
        some.predicate = NSPredicate::compare("tmdbID", NSComparison::greater, int64_t(5));
        some.sortDescriptors = {{"rating", false}};
        NSFetchRequest range = byName(true);
        // Seven rows are left after one deletion and one insertion. Skipping 2 and taking 3 gives
        // the third to the fifth by name, which shifts at once if the pending rows were left out
        // or sorted differently.
        range.fetchLimit = 3;
        range.fetchOffset = 2;
        for (const NSFetchRequest& request : {NSFetchRequest("Show"), byName(true), byName(false), some, range}) {
            using Row = std::tuple<int64_t, SQLValue, SQLValue, SQLValue>;
            std::vector<Row> want, seen;
            auto objects = ctx->fetch(request);
            ASSERT_TRUE(objects.ok());
            for (const auto& o : *objects)
                want.emplace_back(o->objectID().pk, o->value("name"), o->value("rating"), o->value("tmdbID"));
            auto status = fetchAttributesEach(*ctx, request, attributes, [&](SQLiteStatement& s) {
                // Column 0 is the row's key, and the attributes asked for follow from column 1 in
                // the order of the list. The tuples built from the objects use the same layout.
                seen.emplace_back(sqlInteger(s.column(0)), s.column(1), s.column(2), s.column(3));
                return true;
            });
            EXPECT_FALSE(status);
            EXPECT_EQ(seen, want) << request.sortDescriptors.size() << " sorts, limit " << request.fetchLimit;
            // Two empty lists would be equal too, so this makes sure that the request had rows to
            // compare.
            EXPECT_FALSE(want.empty());
        }

        size_t handed = 0;
        // The handler counts first and then compares: 1 < 2 goes on, 2 < 2 stops. It has been
        // called twice by then, and the early stop leaves no error.
        EXPECT_FALSE(fetchAttributesEach(*ctx, NSFetchRequest("Show"), attributes, [&](SQLiteStatement&) {
            return ++handed < 2;
        }));
        EXPECT_EQ(handed, 2u) << "stops when the handler says so";
        // Tells whether the call came back with an error. One bad name is enough for that, even if
        // a good one stands beside it, as in the first check.
        auto refused = [&](const NSFetchRequest& request, const std::vector<std::string>& names) {
            return fetchAttributesEach(*ctx, request, names, [](SQLiteStatement&) { return true; }).has_value();
        };
        EXPECT_TRUE(refused(NSFetchRequest("Show"), {"name", "nothing"})) << "only the entity's attributes";
        EXPECT_TRUE(refused(NSFetchRequest("Show"), {"name\" FROM Show; --"}));
        EXPECT_TRUE(refused(NSFetchRequest("Show"), {"episodes"})) << "a relationship is no attribute";
        EXPECT_TRUE(refused(NSFetchRequest("Nope"), {"name"}));
    });
}

TEST(ContextBatch, DeleteLeavesNoStaleLinksAndUpdateCounts) {
    auto ctx = openTestStore(testStorePath("batch"));
    ctx->performAndWait([&] {
        auto genre = ctx->insertNewObject("Genre");
        for (int i = 0; i < 4; ++i) {
            auto s = ctx->insertNewObject("Show");
            // The shows are numbered 0 to 3, share one genre and have one episode each, so the
            // counts below can be worked out: two shows are below 2, and two stay.
            s->setValue("tmdbID", i);
            s->addToMany("genres", genre);
            auto e = ctx->insertNewObject("Episode");
            e->setToOne("show", s);
        }
        ASSERT_FALSE(ctx->save());

        NSBatchUpdateRequest update("Show");
        update.predicate = NSPredicate::compare("tmdbID", NSComparison::less, int64_t(2));
        update.propertiesToUpdate = {{"isPrivacy", true}, {"rating", 9.5}};
        update.resultType = NSBatchRequestResultType::countResultType;
        auto updated = ctx->execute(update);
        ASSERT_TRUE(updated.ok());
        EXPECT_EQ(updated->count, 2);
        // With the count as result type the keys are left out, so a caller who needs them has to
        // ask for them as below.
        EXPECT_TRUE(updated->objectIDs.empty());
        // Asked for, the keys are the changed rows' own.
        update.resultType = NSBatchRequestResultType::objectIDsResultType;
        // The same update runs a second time. The two shows already hold the new values and are
        // still counted, so the count is of the rows that match the condition, not of those whose
        // values differ.
        auto listed = ctx->execute(update);
        ASSERT_TRUE(listed.ok());
        EXPECT_EQ(listed->count, 2);
        std::set<int64_t> keys;
        for (const auto& id : listed->objectIDs)
            keys.insert(id.pk);
        std::set<int64_t> expected;
        NSFetchRequest rated("Show");
        rated.predicate = NSPredicate::compare("tmdbID", NSComparison::less, int64_t(2));
        auto shows = ctx->fetch(rated);
        ASSERT_TRUE(shows.ok());
        for (const auto& show : *shows)
            expected.insert(show->objectID().pk);
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(keys.size(), 2u);

        NSFetchRequest privateShows("Show");
        privateShows.predicate = NSPredicate::equal("isPrivacy", true);
        // The condition is the flag that the update has just set, so the shows numbered 0 and 1
        // are deleted.
        NSBatchDeleteRequest remove(privateShows);
        remove.resultType = NSBatchRequestResultType::objectIDsResultType;
        auto deleted = ctx->execute(remove);
        ASSERT_TRUE(deleted.ok());
        EXPECT_EQ(deleted->objectIDs.size(), 2u);
        // The genre object has been held since before the delete. Refreshing makes it read the
        // links as they are now: 4 shows less the 2 deleted ones.
        ctx->refreshAllObjects();
        EXPECT_EQ(genre->countOf("shows"), 2);
        NSFetchRequest orphans("Episode");
        orphans.predicate = NSPredicate::isNull("show");
        // The episodes of the deleted shows are still there, with their show unset. Deleting a
        // show in a batch therefore clears the links to it and does not remove the episodes.
        EXPECT_EQ(*ctx->count(orphans), 2);

        NSBatchInsertRequest insert("Genre", {{{"name", "x"}}, {{"name", "y"}}});
        auto inserted = ctx->execute(insert);
        ASSERT_TRUE(inserted.ok());
        EXPECT_EQ(inserted->count, 2);
        // The first row is valid and the second names an unknown attribute. The request fails as a
        // whole, so "z" is not inserted either: the count stays at the first genre plus x and y,
        // which makes 3.
        NSBatchInsertRequest bad("Genre", {{{"name", "z"}}, {{"nope", 1}}});
        EXPECT_FALSE(ctx->execute(bad).ok());
        EXPECT_EQ(*ctx->count(NSFetchRequest("Genre")), 3);
    });
}

// The shared read keeps one snapshot for the block's reads, and a write in the block, made after
// another connection has committed, is neither refused for the old snapshot nor held back.
TEST(ContextReadTogether, ReadsShareASnapshotAndAWriteInTheBlockIsSavedAgainstTheNewestState) {
    std::string path = testStorePath("read-together-write");
    auto ctx = openTestStore(path), other = openTestStore(path);
    auto showCount = [](const std::shared_ptr<NSManagedObjectContext>& c) { return *c->count(NSFetchRequest("Show")); };
    // Starts at -1, a count that cannot occur, so a block that did not run cannot pass the check
    // for 0.
    int64_t first = -1, second = -1;
    Status saved;
    ctx->readTogether([&] {
        first = showCount(ctx);
        // The other context has a queue of its own, so waiting for it inside this block does not
        // wait for the block itself. Its save commits between the two counts.
        other->performAndWait([&] {
            other->insertNewObject("Show")->setValue("name", "theirs");
            ASSERT_FALSE(other->save());
        });
        second = showCount(ctx);
        ctx->insertNewObject("Show")->setValue("name", "mine");
        saved = ctx->save();
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0) << "one snapshot for the whole block";
    EXPECT_FALSE(saved) << saved->localizedDescription();
    // Counted through the other connection, which sees only what was committed: the show saved in
    // the middle of the block and the one saved at its end.
    other->performAndWait([&] { EXPECT_EQ(showCount(other), 2); });
}

// A batch request commits at once outside the block; inside it, it must too, not wait in the
// read transaction for a save that a later rollback() would throw away.
TEST(ContextReadTogether, ABatchWriteInTheBlockIsCommittedAtOnce) {
    std::string path = testStorePath("read-together-batch");
    auto ctx = openTestStore(path), other = openTestStore(path);
    ctx->performAndWait([&] {
        for (int i = 0; i < 3; ++i) ctx->insertNewObject("Show")->setValue("tmdbID", i);
        ASSERT_FALSE(ctx->save());
    });
    ctx->readTogether([&] {
        EXPECT_EQ(*ctx->count(NSFetchRequest("Show")), 3);
        NSBatchUpdateRequest update("Show");
        // No condition is set, so the rating goes to all three shows.
        update.propertiesToUpdate = {{"rating", 7.0}};
        ASSERT_TRUE(ctx->execute(update).ok());
        NSBatchInsertRequest insert("Genre", {{{"name", "x"}}});
        ASSERT_TRUE(ctx->execute(insert).ok());
    });
    // Would throw away the two batch writes if they were still pending in this context. The counts
    // below are then taken through the other connection, so they show what was really committed.
    ctx->performAndWait([&] { ctx->rollback(); });
    other->performAndWait([&] {
        NSFetchRequest rated("Show");
        rated.predicate = NSPredicate::equal("rating", 7.0);
        EXPECT_EQ(*other->count(rated), 3);
        EXPECT_EQ(*other->count(NSFetchRequest("Genre")), 1);
    });
}

// Called from another thread while the context is busy, the block waits its turn on the queue
// instead of running beside the context's own block.
TEST(ContextReadTogether, FromAnotherThreadTheBlockRunsInTheQueuesTurn) {
    auto ctx = openTestStore(testStorePath("read-together-queue"));
    std::promise<void> started, release;
    // A shared future can be copied, so the block holds its own, while the promise stays with the
    // test.
    auto releaseFuture = release.get_future().share();
    std::vector<int> order;
    ctx->perform([&, releaseFuture] {
        started.set_value();
        releaseFuture.wait();
        order.push_back(1);
    });
    // Goes on only when the first block is running. Without this wait the other thread might find
    // the queue idle, and the test would not cover the busy case.
    started.get_future().wait();
    std::thread caller([&] {
        ctx->readTogether([&] {
            EXPECT_TRUE(ctx->isOnQueue());
            order.push_back(2);
        });
    });
    // The other thread may or may not have asked for its block by now. The order must be 1, 2
    // either way, since the first block already holds the queue.
    release.set_value();
    // The joined thread's block ran after the first one, so both have finished with order when it
    // is compared.
    caller.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// What a prefetch reads stands in for each row's own relationship reads, in their order, and is
// never served once something was written.
TEST(ContextReadTogether, PrefetchedRelationshipsReadAsTheirOwnReadsAndNeverGoStale) {
    std::string path = testStorePath("read-together-prefetch");
    auto writer = openTestStore(path);
    writer->performAndWait([&] {
        std::vector<std::shared_ptr<NSManagedObject>> shows, genres;
        for (const char* n : {"s0", "s1", "s2"}) {
            shows.push_back(writer->insertNewObject("Show"));
            shows.back()->setValue("name", n);
        }
        for (const char* n : {"g0", "g1", "g2"}) {
            genres.push_back(writer->insertNewObject("Genre"));
            genres.back()->setValue("name", n);
        }
        shows[1]->addToMany("genres", genres[2]);
        shows[0]->addToMany("genres", genres[1]);
        // The genres are now g1 for s0 and g2, g0 for s1, with none for s2, so one prefetch has to
        // deal with a single member, a list against the row order and an empty list.
        shows[1]->addToMany("genres", genres[0]);
        for (const char* t : {"e2", "e0", "e1"}) {
            auto e = writer->insertNewObject("Episode");
            e->setValue("title", t);
            e->setToOne("show", t == std::string("e0") ? shows[2] : shows[0]);
        }
        auto poster = writer->insertNewObject("Poster");
        poster->setValue("url", "p1");
        shows[1]->setToOne("poster", poster);
        ASSERT_FALSE(writer->save());
    });
    // Each show as its own relationship reads give it.
    auto describe = [](const std::shared_ptr<NSManagedObject>& show) {
        // Puts a show and its links into one line, such as "s0: g=g1/s0 e=e2@s0 e=e1@s0". The part
        // after the slash reads back from the genre to its shows, and the part after @ from the
        // episode to its show, so the second steps of the prefetched paths are read too.
        std::string out = sqlText(show->value("name")).value_or("-") + ":";
        for (const auto& g : show->toMany("genres")) {
            out += " g=" + sqlText(g->value("name")).value_or("-") + "/";
            for (const auto& other : g->toMany("shows")) out += sqlText(other->value("name")).value_or("-");
        }
        for (const auto& e : show->toMany("episodes"))
            out += " e=" + sqlText(e->value("title")).value_or("-") + "@" +
                   sqlText(e->toOne("show")->value("name")).value_or("-");
        if (auto p = show->toOne("poster")) out += " p=" + sqlText(p->value("url")).value_or("-");
        return out;
    };
    NSFetchRequest byName("Show");
    byName.sortDescriptors = {{"name", true}};
    std::vector<std::string> expected;
    // A context that prefetches nothing provides the reference, through plain relationship reads.
    auto plain = openTestStore(path);
    plain->performAndWait([&] {
        auto shows = plain->fetch(byName);
        ASSERT_TRUE(shows.ok());
        for (const auto& show : *shows) expected.push_back(describe(show));
    });
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], "s0: g=g1/s0 e=e2@s0 e=e1@s0");

    // A fresh context, so that no object or link read by the other two can answer in place of the
    // prefetch.
    auto ctx = openTestStore(path);
    ctx->readTogether([&] {
        auto shows = *ctx->fetch(byName);
        // A dotted path goes on from the members of its first step: "genres.shows" reads the
        // genres of the shows and then the shows of those genres. The three paths cover the
        // relationships that describe() reads.
        auto status = ctx->prefetch(shows, {"genres.shows", "episodes.show", "poster"});
        ASSERT_FALSE(status) << status->localizedDescription();
        std::vector<std::string> seen;
        for (const auto& show : shows) seen.push_back(describe(show));
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(ctx->prefetch(shows, {"episodes.nothing"}).has_value()) << "an unknown relationship is an error";

        // A new link, written or still pending, shows at once.
        auto genre = ctx->insertNewObject("Genre");
        genre->setValue("name", "g3");
        shows[2]->addToMany("genres", genre);
        auto episode = ctx->insertNewObject("Episode");
        episode->setValue("title", "e9");
        episode->setToOne("show", shows[2]);
        // The prefetch kept no genre and one episode for this show. Both new links have to appear
        // all the same, with e9 after e0, in the order in which they were linked.
        EXPECT_EQ(describe(shows[2]), "s2: g=g3/s2 e=e0@s2 e=e9@s2");
        ctx->rollback();
    });
}

// A member many rows share is one object for all of them, and prefetching the same paths again
// in one read replaces what the first read kept instead of adding to it.
TEST(ContextReadTogether, ASharedMemberAndARepeatedPrefetchListEachMemberOnce) {
    std::string path = testStorePath("read-together-prefetch-shared");
    auto writer = openTestStore(path);
    writer->performAndWait([&] {
        auto shared = writer->insertNewObject("Genre");
        shared->setValue("name", "shared");
        for (const char* n : {"s0", "s1", "s2"}) {
            auto show = writer->insertNewObject("Show");
            show->setValue("name", n);
            show->addToMany("genres", shared);
        }
        ASSERT_FALSE(writer->save());
    });
    // Joins the names into one text with a space after each, including the last, which is why the
    // expected text below ends with a space. It stands in for the helper of the same name at the
    // top within this test.
    auto names = [](const std::vector<std::shared_ptr<NSManagedObject>>& rows) {
        std::string out;
        for (const auto& row : rows) out += sqlText(row->value("name")).value_or("-") + " ";
        return out;
    };
    NSFetchRequest byName("Show");
    byName.sortDescriptors = {{"name", true}};
    auto ctx = openTestStore(path);
    ctx->readTogether([&] {
        auto shows = *ctx->fetch(byName);
        ASSERT_EQ(shows.size(), 3u);
        // The second pass prefetches the same path for the same rows. If it added to what the
        // first one kept, a show would list its genre twice, and the genre would list six shows
        // instead of three.
        for (int pass = 0; pass < 2; ++pass) {
            auto status = ctx->prefetch(shows, {"genres.shows"});
            ASSERT_FALSE(status) << status->localizedDescription();
            for (const auto& show : shows) {
                auto genres = show->toMany("genres");
                ASSERT_EQ(genres.size(), 1u) << "pass " << pass;
                EXPECT_EQ(genres[0], shows[0]->toMany("genres")[0]) << "one object for the shared row";
                EXPECT_EQ(sqlText(genres[0]->value("name")), "shared");
                EXPECT_EQ(names(genres[0]->toMany("shows")), "s0 s1 s2 ") << "pass " << pass;
            }
        }
    });
}

}  // namespace
