// Batch updates of the collection view: cells follow their items through inserts, deletes and
// reloads; a batch whose counts the data source denies is reported and reloads; the completion
// runs exactly once, with or without a window.
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/FailOnUIKitErrors.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Dim = NSCollectionLayoutDimension;
using Model = std::vector<std::vector<int>>;

// Sections of item ids; each cell is tagged with the id it shows, and every ask is counted.
struct Ids : UICollectionViewDataSource {
    // Tests assign this inside the updates closure, since every data source answer is read from it
    // live. Changing it earlier would let the view see the new counts before it knows of the
    // edits.
    Model model;
    std::map<int, int> asked; // id → cellForItemAt calls
    int numberOfSections(UICollectionView&) override { return int(model.size()); }
    int numberOfItemsInSection(UICollectionView&, int section) override { return int(model[section].size()); }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& cv, const IndexPath& ip) override {
        auto cell = cv.dequeueReusableCell("cell", ip);
        // The tag carries the id and not the position, so a cell can still be recognised after its
        // index path has moved.
        cell->tag = model[ip.section][ip.item];
        ++asked[cell->tag];
        return cell;
    }
};

// Tiles are 50 wide and 10 apart, so item k starts at 60 k. The longest row in the table of edits
// has five items and ends at 290, inside the 400-point view, so each of its items has a cell to
// read.
std::shared_ptr<NSCollectionLayoutSection> sidewaysRow() {
    auto item = NSCollectionLayoutItem::make({Dim::fractionalWidth(1), Dim::fractionalHeight(1)});
    auto group = NSCollectionLayoutGroup::horizontal({Dim::absolute(50), Dim::absolute(40)}, {item});
    auto section = NSCollectionLayoutSection::make(group);
    section->interGroupSpacing = 10;
    section->orthogonalScrollingBehavior = UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous;
    return section;
}

// The cell class and the data source are in place before the layout is set, so whatever asks for
// cells afterwards finds both. The provider ignores its section index, which lets a batch insert
// sections without touching the layout.
std::shared_ptr<UICollectionView> makeView(const std::shared_ptr<Ids>& ids, CGSize size = {400, 600}) {
    auto cv = std::make_shared<UICollectionView>(CGRect{0, 0, size.width, size.height}, nullptr);
    cv->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "cell");
    cv->dataSource = ids;
    cv->setCollectionViewLayout(std::make_shared<UICollectionViewCompositionalLayout>([](int) { return sidewaysRow(); }));
    return cv;
}

// The ids the view shows, section by section, read from its cells.
Model shown(UICollectionView& cv, const Model& shape) {
    // Only the section and item counts of `shape` are used; its ids are not looked at. An item
    // without a cell reads as -1, an id no model here contains, so a missing cell shows up as a
    // mismatch with the expected model.
    Model out(shape.size());
    for (size_t s = 0; s < shape.size(); ++s)
        for (size_t i = 0; i < shape[s].size(); ++i) {
            auto cell = cv.cellForItem({int(i), int(s)});
            out[s].push_back(cell ? cell->tag : -1);
        }
    return out;
}

// The pointers serve as identities and are compared, not followed. Ids have to be unique within a
// model, because a second cell with the same id would replace the first in the map.
std::map<int, UICollectionViewCell*> cellsById(UICollectionView& cv) {
    std::map<int, UICollectionViewCell*> out;
    for (auto& cell : cv.visibleCells()) out[cell->tag] = cell.get();
    return out;
}

// Each case loads `before`, notes which cell shows which id and how often it was asked for, then
// runs one batch towards `after`. Comparing ids alone would also pass if the view simply reloaded;
// the cell identities and ask counts are what tell a real batch from a reload.
TEST(BatchUpdates, CellsFollowTheirItemsThroughEveryKindOfEdit) {
    struct Case {
        std::string name;
        Model before, after;
        std::function<void(UICollectionView&)> edits;
        std::set<int> fresh; // ids whose cell is asked for anew
    };
    const std::vector<Case> cases = {
        {"insert in the middle", {{1, 2, 3}}, {{1, 9, 2, 3}}, [](UICollectionView& cv) { cv.insertItems({{1, 0}}); },
         {9}},
        {"deletes by old index, inserts by final index",
         {{1, 2, 3, 4, 5}},
         {{2, 7, 4, 8}},
         [](UICollectionView& cv) {
             // Indices 0, 2 and 4 name 1, 3 and 5 in the old row, which leaves 2 and 4. The
             // inserts then name places in the finished row: 7 at index 1 and 8 at index 3 give 2,
             // 7, 4, 8.
             cv.deleteItems({{0, 0}, {2, 0}, {4, 0}});
             cv.insertItems({{1, 0}, {3, 0}});
         },
         {7, 8}},
        {"reload one item", {{1, 2, 3}}, {{1, 20, 3}}, [](UICollectionView& cv) { cv.reloadItems({{1, 0}}); }, {20}},
        {"insert a section before the others",
         {{1, 2}, {3}},
         {{5, 6}, {1, 2}, {3}},
         [](UICollectionView& cv) { cv.insertSections({0}); },
         {5, 6}},
        {"delete a section", {{1, 2}, {3}, {4}}, {{1, 2}, {4}}, [](UICollectionView& cv) { cv.deleteSections({1}); },
         {}},
        {"reload a section", {{1, 2}, {3, 4}}, {{1, 2}, {30, 40, 50}},
         [](UICollectionView& cv) { cv.reloadSections({1}); }, {30, 40, 50}},
        {"section insert with an item insert in a moved section",
         {{1, 2}, {3}},
         {{1, 2}, {5}, {3, 8}},
         [](UICollectionView& cv) {
             // Both calls use final indices. The new section takes place 1 and pushes {3} to
             // section 2, so the item insert has to say section 2 to put 8 behind the 3. The 5
             // needs no insert of its own, as it arrives with its section.
             cv.insertSections({1});
             cv.insertItems({{1, 2}});
         },
         {5, 8}},
        {"the last item of the last section deleted with its section",
         {{1}, {2}},
         {{1}},
         [](UICollectionView& cv) {
             // Both edits name old section 1, so the lost item is covered twice. It must count
             // once: the section goes, and section 0 keeps its one item.
             cv.deleteItems({{0, 1}});
             cv.deleteSections({1});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host({400, 600}, 1, {});
        auto ids = std::make_shared<Ids>();
        ids->model = c.before;
        auto cv = makeView(ids);
        host.window()->addSubview(cv);
        // The first layout has to happen before the batch, otherwise there would be no cells to
        // follow.
        host.drain();
        // Stops the case here if the starting state is wrong, since the later comparisons are with
        // these cells.
        ASSERT_EQ(shown(*cv, c.before), c.before);
        auto cellsBefore = cellsById(*cv);
        // A copy, because the data source goes on counting in its own map during the batch.
        auto askedBefore = ids->asked;
        int completions = 0;
        cv->performBatchUpdates(
            [&] {
                ids->model = c.after;
                c.edits(*cv);
            },
            [&](bool finished) {
                EXPECT_TRUE(finished);
                ++completions;
            });
        host.drain();
        ASSERT_TRUE(MainLoop::runUntil([&] { return completions > 0; }, 10));
        // Drains once more after the completion was seen, so that a second call still waiting
        // would be counted by the next check.
        host.drain();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(shown(*cv, c.after), c.after);
        auto cellsAfter = cellsById(*cv);
        for (const auto& [id, cell] : cellsAfter) {
            if (c.fresh.count(id)) {
                // An id that was not shown before has no entry, and `askedBefore[id]` then yields
                // 0. For the inserted 9 this demands exactly one ask.
                EXPECT_EQ(ids->asked[id], askedBefore[id] + 1) << "id " << id << " asked for anew";
            } else {
                // A kept item keeps its cell, untouched by the data source.
                EXPECT_EQ(cell, cellsBefore[id]) << "id " << id;
                EXPECT_EQ(ids->asked[id], askedBefore[id]) << "id " << id;
            }
        }
    }
}

// The view adds the edits to the old counts and compares the result with the data source. On a
// mismatch one error is reported, the completion still runs, and the view ends up showing the new
// model.
TEST(BatchUpdates, ACountTheDataSourceDeniesIsReportedAndTheViewReloads) {
    struct Case {
        std::string name;
        Model before, after;
        std::function<void(UICollectionView&)> edits;
        std::string says;
    };
    // In the first case 2 items plus 1 insert make 3, but the data source says 4. In the last the
    // counts do agree, 2 - 1 = 1, so the error has to come from the index itself: item 5 of a row
    // of two. The message writes the section first, while the index path here takes the item
    // first.
    const std::vector<Case> cases = {
        {"two new items, one insert", {{1, 2}}, {{1, 2, 3, 4}}, [](UICollectionView& cv) { cv.insertItems({{2, 0}}); },
         "section 0 would have 3 items"},
        {"a new section not inserted", {{1}}, {{1}, {2}}, [](UICollectionView&) {}, "would have 1 sections"},
        {"a delete past the end", {{1, 2}}, {{1}}, [](UICollectionView& cv) { cv.deleteItems({{5, 0}}); },
         "delete of item [0, 5]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host({400, 600}, 1, {});
        auto ids = std::make_shared<Ids>();
        ids->model = c.before;
        auto cv = makeView(ids);
        host.window()->addSubview(cv);
        host.drain();
        // Created after the first load and just before the batch, once per case, so no case sees
        // the messages of another.
        lumora_test::ExpectUIKitErrors errors;
        int completions = 0;
        cv->performBatchUpdates(
            [&] {
                ids->model = c.after;
                c.edits(*cv);
            },
            [&](bool) { ++completions; });
        host.drain();
        ASSERT_TRUE(MainLoop::runUntil([&] { return completions > 0; }, 10));
        auto messages = errors.messages();
        // An assertion that ends the test, because the next line reads the first message.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
        EXPECT_EQ(completions, 1);
        // Reloaded: the view shows the model as it is now.
        EXPECT_EQ(shown(*cv, c.after), c.after);
    }
}

TEST(BatchUpdates, TheCompletionRunsOnceWithoutAWindowAndBeforeAnyLayoutPass) {
    auto ids = std::make_shared<Ids>();
    ids->model = {{1, 2}};
    auto cv = makeView(ids);
    // Never laid out, never in a window: the edits refer to what the data source said before.
    int completions = 0, nested = 0;
    // There is no host to drain here, so the completions depend on the main queue alone. The inner
    // batch is started while the outer one is still collecting edits, and each has to run its own
    // completion.
    cv->performBatchUpdates(
        [&] {
            ids->model = {{1, 2, 3}};
            cv->insertItems({{2, 0}});
            cv->performBatchUpdates([&] {}, [&](bool) { ++nested; });
        },
        [&](bool) { ++completions; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return completions > 0 && nested > 0; }, 10));
    // Another turn or two of the queue must not run them again.
    bool later = false;
    // The inner block is queued only when the outer one runs. By the time `later` is set, whatever
    // was queued before has had its turn.
    DispatchQueue::main()->async([&] { DispatchQueue::main()->async([&] { later = true; }); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return later; }, 10));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(cv->numberOfItemsInSection(0), 3);
    // A second batch after the first refers to the counts the first left.
    cv->performBatchUpdates([&] {
        // Item 0 is the 1 of {1, 2, 3}, the row the first batch left; removing it gives {2, 3}.
        // With the older count of 2, one delete would not match the two items the model now has.
        ids->model = {{2, 3}};
        cv->deleteItems({{0, 0}});
    });
    // Without a window nothing drives a layout pass, so it is forced here before the cells are
    // read.
    cv->layoutIfNeeded();
    EXPECT_EQ(shown(*cv, ids->model), ids->model);
}

TEST(BatchUpdates, ARowKeepsItsSidewaysOffsetWhenASectionIsInsertedAboveIt) {
    HeadlessHost host({400, 600}, 1, {});
    auto ids = std::make_shared<Ids>();
    ids->model = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    auto cv = makeView(ids);
    host.window()->addSubview(cv);
    host.drain();
    // Twelve tiles make 12 × 50 + 11 × 10 = 710 points, so the row can scroll by up to 310 and 120
    // is not clamped.
    cv->setOrthogonalContentOffset(0, 120);
    host.drain();
    cv->performBatchUpdates([&] {
        ids->model.insert(ids->model.begin(), std::vector<int>{100});
        cv->insertSections({0});
    });
    host.drain();
    // The offset belongs to the section and not to its index: the old row is now section 1 and
    // keeps 120, while the new section 0 starts at 0 and must not inherit it.
    EXPECT_DOUBLE_EQ(cv->orthogonalContentOffset(1), 120);
    EXPECT_DOUBLE_EQ(cv->orthogonalContentOffset(0), 0);
}

} // namespace
