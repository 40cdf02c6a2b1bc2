// Batch updates of the collection view: the edits recorded inside the block are checked against
// the data source's new counts and applied to the cells on screen by moving them with their items.
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIKitErrors.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace {

// Where each of `oldCount` survivors (those not in `removed`) lands among `newCount` slots once
// `inserted` (final positions) are taken: -1 for the removed ones, nullopt when they do not fit.
std::optional<std::vector<int>> placeSurvivors(int oldCount, const std::set<int>& removed, const std::set<int>& inserted,
                                               int newCount) {
    // Survivors keep their order and take the lowest slots that no insertion claims. With oldCount
    // 4, removed {1}, inserted {0} and newCount 4 the result is {1, -1, 2, 3}: old 0 is pushed to
    // 1, while 2 and 3 stay put because one removal and one insertion cancel out.
    std::vector<int> to(oldCount, -1);
    int slot = 0;
    for (int k = 0; k < oldCount; ++k) {
        if (removed.count(k)) continue;
        while (inserted.count(slot)) ++slot;
        if (slot >= newCount) return std::nullopt;
        to[k] = slot++;
    }
    return to;
}

// Section first, then item: the reverse of the order in which applyBatch fills an IndexPath's
// braces.
std::string describe(const IndexPath& ip) {
    return "[" + std::to_string(ip.section) + ", " + std::to_string(ip.item) + "]";
}

} // namespace

void UICollectionView::performBatchUpdates(const std::function<void()>& updates,
                                           std::function<void(bool finished)> completion) {
    // Holds a strong reference for the whole call, since the block may drop the last outside owner
    // of the view.
    auto keep = shared();
    if (batch_) {
        // A batch inside a batch joins the outer one.
        if (updates) updates();
        if (completion)
            DispatchQueue::main()->async([completion = std::move(completion)] { completion(true); });
        return;
    }
    // What the edits refer to: the counts on screen, or, before the first pass or with a reload
    // pending, what the data source says before the block changes its model.
    std::vector<int> oldCounts;
    if (shownCountsValid_ && !needsReload_) {
        oldCounts = shownCounts_;
    } else if (auto source = dataSource.lock()) {
        const int sections = std::max(0, source->numberOfSections(*this));
        for (int s = 0; s < sections; ++s) oldCounts.push_back(std::max(0, source->numberOfItemsInSection(*this, s)));
    }
    // While batch_ is set the edit methods only record into it; otherwise each would start a batch
    // of its own.
    batch_.emplace();
    if (updates) updates();
    // Taken out and cleared before applying, so that an edit made from a data source call during
    // applyBatch opens a new batch instead of joining one that has already been read.
    Batch batch = std::move(*batch_);
    batch_.reset();
    applyBatch(batch, oldCounts);
    // The completion is what callers wait for (a semaphore released from it), so it always runs.
    if (completion) DispatchQueue::main()->async([completion = std::move(completion)] { completion(true); });
}

// Expects the model to be changed already, as the new counts are asked for here. The checks run in
// stages, and a stage that indexes with earlier results is skipped once an error is found. The
// view's own state is left alone until they have passed.
void UICollectionView::applyBatch(const Batch& batch, const std::vector<int>& oldCounts) {
    auto source = dataSource.lock();
    const int oldSections = int(oldCounts.size());
    // Without a data source this is 0, so the checks pass only if no old section survives;
    // `source` is then not dereferenced further down.
    const int newSections = source ? std::max(0, source->numberOfSections(*this)) : 0;
    std::vector<std::string> errors;

    // Sets drop repeats, so a section listed twice counts once in the sum below.
    std::set<int> deletedSections(batch.deletedSections.begin(), batch.deletedSections.end());
    std::set<int> reloadedSections(batch.reloadedSections.begin(), batch.reloadedSections.end());
    std::set<int> insertedSections(batch.insertedSections.begin(), batch.insertedSections.end());
    for (int s : deletedSections)
        if (s < 0 || s >= oldSections) errors.push_back("delete of section " + std::to_string(s) + " of " +
                                                        std::to_string(oldSections));
    for (int s : reloadedSections)
        if (s < 0 || s >= oldSections || deletedSections.count(s))
            errors.push_back("reload of section " + std::to_string(s) + " of " + std::to_string(oldSections));
    for (int s : insertedSections)
        if (s < 0 || s >= newSections) errors.push_back("insert of section " + std::to_string(s) + " of " +
                                                        std::to_string(newSections));
    // Reloads leave the count alone. Three sections with 0 deleted and 0 and 3 inserted give 3 - 1
    // + 2 = 4.
    const int expectedSections = oldSections - int(deletedSections.size()) + int(insertedSections.size());
    if (expectedSections != newSections)
        errors.push_back("the view would have " + std::to_string(expectedSections) +
                         " sections after the update, the data source has " + std::to_string(newSections));

    std::optional<std::vector<int>> sectionTo;
    if (errors.empty()) sectionTo = placeSurvivors(oldSections, deletedSections, insertedSections, newSections);
    if (errors.empty() && !sectionTo) errors.push_back("sections do not fit after the update");

    // Item edits per section: deletes and reloads by old section, inserts by final section.
    std::map<int, std::set<int>> deletedItems, reloadedItems, insertedItems;
    std::map<int, std::vector<int>> itemTo; // old section → final item index per old item
    if (errors.empty()) {
        // The range test comes first so that oldCounts is indexed only with valid sections.
        // Deletes inside a deleted or reloaded section are dropped, as its cells go as a whole.
        for (const auto& ip : batch.deletedItems) {
            if (ip.section < 0 || ip.section >= oldSections || ip.item < 0 || ip.item >= oldCounts[ip.section])
                errors.push_back("delete of item " + describe(ip) + " that the view does not show");
            else if (!deletedSections.count(ip.section) && !reloadedSections.count(ip.section))
                deletedItems[ip.section].insert(ip.item);
        }
        for (const auto& ip : batch.reloadedItems) {
            if (ip.section < 0 || ip.section >= oldSections || ip.item < 0 || ip.item >= oldCounts[ip.section])
                errors.push_back("reload of item " + describe(ip) + " that the view does not show");
            else if (deletedItems[ip.section].count(ip.item))
                errors.push_back("reload of item " + describe(ip) + " that is also deleted");
            else
                reloadedItems[ip.section].insert(ip.item);
        }
        // Sections whose contents are loaded anew, by final index because inserts use final
        // positions. With two old sections, an insert at 0 and a reload of old section 1, the set
        // is {0, 2}.
        std::set<int> freshSections = insertedSections;
        for (int s : reloadedSections) freshSections.insert((*sectionTo)[s]);
        for (const auto& ip : batch.insertedItems) {
            if (ip.section < 0 || ip.section >= newSections || ip.item < 0)
                errors.push_back("insert of item " + describe(ip) + " out of range");
            else if (!freshSections.count(ip.section))
                insertedItems[ip.section].insert(ip.item);
        }
    }
    if (errors.empty()) {
        for (int s = 0; s < oldSections; ++s) {
            const int f = (*sectionTo)[s];
            if (f < 0 || reloadedSections.count(s)) continue;
            // Deletes are looked up by old section, inserts by final section. Five items with two
            // deleted and one inserted must leave four in the data source. A missing key yields an
            // empty set, which counts as 0.
            const int expected = oldCounts[s] - int(deletedItems[s].size()) + int(insertedItems[f].size());
            const int actual = std::max(0, source->numberOfItemsInSection(*this, f));
            if (expected != actual) {
                errors.push_back("section " + std::to_string(f) + " would have " + std::to_string(expected) +
                                 " items after the update (" + std::to_string(oldCounts[s]) + " before, " +
                                 std::to_string(deletedItems[s].size()) + " deleted, " +
                                 std::to_string(insertedItems[f].size()) + " inserted), the data source has " +
                                 std::to_string(actual));
                continue;
            }
            auto to = placeSurvivors(oldCounts[s], deletedItems[s], insertedItems[f], actual);
            if (!to) errors.push_back("items of section " + std::to_string(f) + " do not fit after the update");
            else itemTo[s] = std::move(*to);
        }
    }

    if (!errors.empty()) {
        std::ostringstream message;
        message << "invalid batch update of the collection view:";
        for (const auto& e : errors) message << " " << e << ";";
        message << " reloading instead";
        reportUIKitError(message.str());
        reloadData();
        return;
    }

    // Cells move with their items; those of deleted and reloaded items go back to the spares.
    const auto& sections = *sectionTo;
    // nullopt means that neither cell nor selection carries over. The item comes first in the
    // braces: an old item that lands at item 2 of section 1 gives IndexPath{2, 1}.
    auto newPath = [&](const IndexPath& ip) -> std::optional<IndexPath> {
        if (ip.section < 0 || ip.section >= oldSections) return std::nullopt;
        if (sections[ip.section] < 0 || reloadedSections.count(ip.section)) return std::nullopt;
        if (reloadedItems[ip.section].count(ip.item)) return std::nullopt;
        const auto& to = itemTo[ip.section];
        if (ip.item < 0 || ip.item >= int(to.size()) || to[ip.item] < 0) return std::nullopt;
        return IndexPath{to[ip.item], sections[ip.section]};
    };
    if (isCompositional()) {
        // The next layoutCompositional pass matches these renumbered entries against its new
        // items, which is how a kept cell finds its new frame. An entry must let go of a recycled
        // cell, or that pass would use or recycle it again.
        for (auto& item : items_) {
            auto moved = newPath(item.indexPath);
            if (moved) {
                item.indexPath = *moved;
            } else {
                recycle(item.cell);
                item.cell.reset();
            }
        }
        for (auto& s : supplementaries_) {
            const bool kept = s.section >= 0 && s.section < oldSections && sections[s.section] >= 0 &&
                              !reloadedSections.count(s.section);
            if (kept) {
                s.section = sections[s.section];
            } else {
                recycle(s.view, s.kind);
                s.view.reset();
                // Matches no real section, so lookups skip this entry until the next pass rebuilds
                // the list.
                s.section = -1;
            }
        }
    } else {
        // The flow layout's lists are short: they are handed out again.
        needsReload_ = true;
    }
    // Built in a second map because renumbering in place could overwrite a key not yet read: after
    // an insert at 0, {0: 120, 1: 40} becomes {1: 120, 2: 40}. Reloaded sections lose their entry
    // and start at 0 again.
    std::map<int, double> offsets;
    for (const auto& [s, x] : orthogonalOffsets_)
        if (s >= 0 && s < oldSections && sections[s] >= 0 && !reloadedSections.count(s)) offsets[sections[s]] = x;
    orthogonalOffsets_ = std::move(offsets);
    std::set<IndexPath> selected;
    for (const auto& ip : selected_)
        if (auto moved = newPath(ip)) selected.insert(*moved);
    selected_ = std::move(selected);
    // A running slide names its section by the old number, so it cannot go on.
    slide_.reset();

    // Recorded at once, so that another batch before the next layout pass can count from the state
    // after this one. sectionsDirty_ makes a compositional pass fetch its section descriptions
    // again.
    shownCounts_.assign(newSections, 0);
    for (int f = 0; f < newSections; ++f) shownCounts_[f] = std::max(0, source->numberOfItemsInSection(*this, f));
    shownCountsValid_ = true;
    sectionsDirty_ = true;
    setNeedsLayout();
}

namespace {
template <class T> void appendAll(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}
} // namespace

// Outside a batch each edit is a batch of its own.
#define LUMORA_BATCH_EDIT(name, field, type)                                                                          \
    void UICollectionView::name(const std::vector<type>& list) {                                                     \
        if (batch_) {                                                                                                \
            appendAll(batch_->field, list);                                                                          \
            return;                                                                                                  \
        }                                                                                                            \
        performBatchUpdates([&] { appendAll(batch_->field, list); });                                                \
    }
// The lambda runs after performBatchUpdates has set batch_, so it can record there. A lone edit
// does not change the model: with valid counts on screen, the data source must already report 6
// items when item 5 is inserted into a section showing 5.
LUMORA_BATCH_EDIT(insertSections, insertedSections, int)
LUMORA_BATCH_EDIT(deleteSections, deletedSections, int)
LUMORA_BATCH_EDIT(reloadSections, reloadedSections, int)
LUMORA_BATCH_EDIT(insertItems, insertedItems, IndexPath)
LUMORA_BATCH_EDIT(deleteItems, deletedItems, IndexPath)
LUMORA_BATCH_EDIT(reloadItems, reloadedItems, IndexPath)
#undef LUMORA_BATCH_EDIT
