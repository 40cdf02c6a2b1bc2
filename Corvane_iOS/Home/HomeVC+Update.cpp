// One row changed in place: decided on the update queue, applied on the main queue as one batch
// of the collection view. The semaphore taken on the queue is released from the main queue once
// the batch is done, so the next job decides against what the view then shows.
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Brings one home row up to date without rebuilding the rest. updateSection compares the row's
// stored items with the new ones and boils the difference down to a single SectionChange.
// applySectionChange carries that to the main queue, and runSectionChange edits the model and the
// view together. The semaphore travels along with the change, so each path has to end in exactly
// one signal: a missing one would block later jobs, and an extra one would let two overlap.
std::string describe(const std::vector<IndexPath>& paths) {
    std::string out = "[";
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i) out += ", ";
        out += "[" + std::to_string(paths[i].section) + ", " + std::to_string(paths[i].item) + "]";
    }
    return out + "]";
}

// Succeeds only when each element holds exactly a T, so the result also tells which kind of row
// this is. One element of another type gives nullopt, while an empty list succeeds for any T.
template <class T>
std::optional<std::vector<T>> itemsOf(const std::vector<std::any>& items) {
    std::vector<T> out;
    out.reserve(items.size());
    for (const auto& item : items) {
        auto* value = std::any_cast<T>(&item);
        if (!value) return std::nullopt;
        out.push_back(*value);
    }
    return out;
}

template <class T>
std::vector<std::any> anyList(const std::vector<T>& values) {
    return {values.begin(), values.end()};
}

// A missing file date counts as the present moment.
double fileDate(const DisplayMediaItem& item, double now) {
    return item.fileCreateDate ? item.fileCreateDate->timeIntervalSince1970() : now;
}

// Which old positions leave the row and which new values join it, by the tiles' identity.
template <class T>
void diff(const std::vector<T>& oldItems, const std::vector<T>& newItems, int section, std::vector<IndexPath>& deletions,
          std::vector<T>& additions) {
    // Sets make the membership tests below cheap. Old [A, B, C] against new [B, D, A] gives
    // deletion position 2 and addition D; the changed order of A and B goes unnoticed.
    std::unordered_set<T> fresh(newItems.begin(), newItems.end()), kept(oldItems.begin(), oldItems.end());
    for (size_t k = 0; k < oldItems.size(); ++k)
        if (!fresh.count(oldItems[k])) deletions.push_back(IndexPath(static_cast<int>(k), section));
    for (const auto& item : newItems)
        if (!kept.count(item)) additions.push_back(item);
}

// Where each addition goes: the working list (old tiles still in the row) and the additions are
// sorted together by the row's order, then each one not already held is placed at the first
// position, from where the previous one went, that does not sort before it.
template <class T, class Before, class Same>
std::vector<std::pair<int, T>> placements(std::vector<T> working, const std::vector<T>& additions, Before before,
                                          Same same) {
    // Example with newest first: working dates [50, 30] and additions [40, 10] sort to 50, 40, 30,
    // 10. 40 passes 50 and goes in at 1, then 10 passes 40 and 30 and goes in at 3.
    std::vector<T> sorted = working;
    sorted.insert(sorted.end(), additions.begin(), additions.end());
    // Stable, and the old tiles come first in the input, so among equals an old tile stays ahead
    // of an addition.
    std::stable_sort(sorted.begin(), sorted.end(), before);
    std::vector<std::pair<int, T>> out;
    size_t p = 0;
    for (const auto& e : sorted) {
        // Working also holds the tiles inserted by earlier turns of this loop, so a second
        // addition with the same key is skipped.
        if (std::any_of(working.begin(), working.end(), [&](const T& w) { return same(w, e); })) continue;
        while (p < working.size() && !before(e, working[p])) ++p;
        // p never moves back, and the next element passes the one just inserted because it does
        // not sort before it. Later insertions therefore land further right, and the positions
        // already reported stay final, as the inserts of a batch need.
        working.insert(working.begin() + static_cast<long>(p), e);
        out.emplace_back(static_cast<int>(p), e);
    }
    return out;
}

// The order of a group row. A release-date or rating group without its upper bound sorts after
// every group that has one, in query order among themselves.
bool groupBefore(MediaDisplayType type, const DisplayMediaItemGroup& a, const DisplayMediaItemGroup& b) {
    using enum MediaDisplayType;
    if (type == byReleaseDate) {
        // With both bounds missing the answer is false either way round, so the two count as equal
        // and the stable sort keeps their order. The sort needs this consistency.
        if (!a.filterMaxDateValue || !b.filterMaxDateValue) return a.filterMaxDateValue && !b.filterMaxDateValue;
        return *a.filterMaxDateValue > *b.filterMaxDateValue;
    }
    if (type == byRating) {
        if (!a.filterMaxDoubleValue || !b.filterMaxDoubleValue)
            return a.filterMaxDoubleValue.has_value() && !b.filterMaxDoubleValue;
        // Highest bound first: bounds 6.0, none and 8.0 come out as 8.0, 6.0, none.
        return *a.filterMaxDoubleValue > *b.filterMaxDoubleValue;
    }
    return a.name < b.name;
}

} // namespace

// Decides how the row must change and hands on at most one SectionChange. The new items are the
// row's complete new content, while updatedItem and thumbnailItem name a single tile to look at.
// If both are given, updatedItem wins.
void HomeVC::updateSection(MediaDisplayType displayType, std::vector<std::any> items,
                           std::optional<DisplayMediaItem> updatedItem, std::optional<DisplayMediaItem> thumbnailItem) {
    dispatchPrecondition(DispatchPredicate::onQueue(updateHomeCollectionQueue));
    // From here on each return must go through release or applySectionChange, which passes the
    // duty to signal on to the main queue.
    collectionSemaphore->wait();
    auto semaphore = collectionSemaphore;
    auto release = [semaphore] { DispatchQueue::main()->async([semaphore] { semaphore->signal(); }); };
    // The main queue writes the rows only while it holds the semaphore, which this job now has.
    const auto& rows = mediaHomeDisplayTypeSectionList;
    auto rowAt = std::find_if(rows.begin(), rows.end(), [&](const auto& s) { return s.displayType == displayType; });
    // A type that is not among the saved rows has no place on the screen, so its update is
    // dropped.
    if (rowAt == rows.end()) return release();
    // Two indexes are in play: j is the row's place in the full saved list, used to edit the
    // model, and v below is its section among the shown rows, used to edit the view. A saved row
    // that is not shown has a j but no v.
    const size_t j = static_cast<size_t>(rowAt - rows.begin());
    const auto shown = displaySectionList();
    const auto oldMedia = itemsOf<DisplayMediaItem>(rowAt->items);
    const auto oldGroups = itemsOf<DisplayMediaItemGroup>(rowAt->items);
    const std::string rowTitle = ::title(displayType);
    std::optional<int> v;
    for (size_t s = 0; s < shown.size(); ++s)
        if (shown[s].displayType == displayType) {
            v = static_cast<int>(s);
            break;
        }

    if (!v) {
        CXLogger::debug("[HomeVC] Current section not exists " + rowTitle);
        if (items.empty()) {
            release();
            CXLogger::debug("[HomeVC] Current section has no items, do nothing");
            return;
        }
        CXLogger::debug("[HomeVC] Current section has items, start insert");
        std::map<MediaDisplayType, size_t> order;
        // Built from the full list, since a row that is not shown yet has its position only there.
        for (size_t k = 0; k < rows.size(); ++k) order.emplace(rows[k].displayType, k);
        if (shown.empty()) {
            CXLogger::debug("[HomeVC] Update Home Page - Has no old sections, insert section at index 0");
            return applySectionChange(SectionChange(SectionChange::Kind::insertFirst, j, 0, std::move(items)));
        }
        // The first shown row whose saved position comes after this row's.
        const size_t own = order.at(displayType);
        // Starts out as an append at the end. With saved positions 0 and 3 shown and own position
        // 2, the loop stops at the second row and gives 1; with own position 4 it runs through and
        // leaves 2.
        int at = static_cast<int>(shown.size());
        // Only picks the wording of the log line later; the insert position is at.
        bool between = false;
        for (size_t k = 0; k < shown.size(); ++k) {
            auto it = order.find(shown[k].displayType);
            if (it != order.end() && it->second > own) {
                at = static_cast<int>(k);
                between = true;
                break;
            }
        }
        SectionChange change(SectionChange::Kind::insertElsewhere, j, at, std::move(items));
        change.insertBetween = between;
        return applySectionChange(std::move(change));
    }

    CXLogger::debug("[HomeVC] Current section already exist, update section items");
    // Checked before the single-tile cases, so a row that has run empty is removed even when
    // updatedItem or thumbnailItem is given.
    if (items.empty()) {
        CXLogger::debug("[HomeVC] Update Home Page - Current section has no items, delete section: " +
                        std::to_string(*v));
        return applySectionChange(SectionChange(SectionChange::Kind::deleteSection, j, *v));
    }
    CXLogger::debug("[HomeVC] Current section has items, update items under section");
    const auto newMedia = itemsOf<DisplayMediaItem>(items);
    const auto newGroups = itemsOf<DisplayMediaItemGroup>(items);

    if (updatedItem) {
        CXLogger::debug("[HomeVC] Current section has specific updated item, update specific item");
        const std::string updatedTitle = updatedItem->title.value_or("");
        if (oldMedia) {
            auto at = std::find(oldMedia->begin(), oldMedia->end(), *updatedItem);
            if (at != oldMedia->end()) {
                // Equality finds the tile, but the text on it may still differ. If title and
                // detail text both match, nothing is redrawn and the stored item stays as it was.
                if (at->title == updatedItem->title && at->detailText() == updatedItem->detailText()) return release();
                CXLogger::debug(
                    "[HomeVC] Update Home Page - Specific display item already exists in current section, reload it. "
                    "section " +
                    std::to_string(*v) + ", item " + updatedTitle);
                // Only this one element is replaced in the model; the rest of the new items is not
                // installed on this path.
                SectionChange change(SectionChange::Kind::reloadItem, j, *v);
                change.item = static_cast<int>(at - oldMedia->begin());
                change.replacement = *updatedItem;
                return applySectionChange(std::move(change));
            }
        }
        CXLogger::debug("[HomeVC] Specific display item not exists in current section: " + updatedTitle);
        // The tile is not in the row yet, so the lists are compared as a whole. This needs both to
        // consist of media items throughout.
        if (newMedia && oldMedia) {
            SectionChange change(SectionChange::Kind::mediaTiles, j, *v, std::move(items));
            std::vector<DisplayMediaItem> additions;
            diff(*oldMedia, *newMedia, *v, change.deletions, additions);
            CXLogger::debug("[HomeVC] DisplayItems to delete: " + std::to_string(change.deletions.size()));
            CXLogger::debug("[HomeVC] DisplayItems to add: " + std::to_string(additions.size()));
            CXLogger::debug("[HomeVC] Old DisplayItems: " + std::to_string(oldMedia->size()));
            CXLogger::debug("[HomeVC] New DisplayItems: " + std::to_string(newMedia->size()));
            // Same members means no change, even if the new query returned them in another order.
            if (change.deletions.empty() && additions.empty()) {
                CXLogger::debug("[HomeVC] Enter Main Thread: no need to delete and insert media item");
                return release();
            }
            // The old tiles that survive, in their old order. This is the state of the section
            // once the deletions are done, and the insert positions are worked out against it.
            std::vector<DisplayMediaItem> working;
            std::unordered_set<DisplayMediaItem> fresh(newMedia->begin(), newMedia->end());
            for (const auto& item : *oldMedia)
                if (fresh.count(item)) working.push_back(item);
            // Read once for the whole sort. If each comparison took its own time, items without a
            // file date would keep changing rank and break the ordering the sort relies on.
            const double now = Date::now().timeIntervalSince1970();
            for (auto& [p, item] : placements(
                     working, additions,
                     [now](const DisplayMediaItem& a, const DisplayMediaItem& b) {
                         // Newest file first. An item without a date is compared as if created
                         // now, so it goes ahead of files dated in the past.
                         return fileDate(a, now) > fileDate(b, now);
                     },
                     [](const DisplayMediaItem& a, const DisplayMediaItem& b) {
                         return a.compareString == b.compareString;
                     }))
                change.insertions.emplace_back(p, item.title.value_or(""));
            // Makes the completion reload each tile. The model takes the query's order while the
            // insert positions follow the file date, so a cell may otherwise show a different item
            // than the model has at its position.
            change.reloadCount = static_cast<int>(newMedia->size());
            return applySectionChange(std::move(change));
        }
        if (newGroups && oldGroups) {
            SectionChange change(SectionChange::Kind::groupTiles, j, *v, std::move(items));
            std::vector<DisplayMediaItemGroup> additions;
            diff(*oldGroups, *newGroups, *v, change.deletions, additions);
            CXLogger::debug("[HomeVC] DisplayItemGroup to delete: " + std::to_string(change.deletions.size()));
            CXLogger::debug("[HomeVC] DisplayItemGroup to add: " + std::to_string(additions.size()));
            CXLogger::debug("[HomeVC] Old DisplayItemGroup: " + std::to_string(oldGroups->size()));
            CXLogger::debug("[HomeVC] New DisplayItemGroup: " + std::to_string(newGroups->size()));
            // Equal membership is enough to stop here too; a group that is still present is not
            // redrawn.
            if (change.deletions.empty() && additions.empty()) return release();
            std::vector<DisplayMediaItemGroup> working;
            std::unordered_set<DisplayMediaItemGroup> fresh(newGroups->begin(), newGroups->end());
            for (const auto& group : *oldGroups)
                if (fresh.count(group)) working.push_back(group);
            // Same scheme as for media tiles, but ordered by groupBefore for this row's type and
            // matched by name.
            for (auto& [p, group] : placements(
                     working, additions,
                     [displayType](const DisplayMediaItemGroup& a, const DisplayMediaItemGroup& b) {
                         return groupBefore(displayType, a, b);
                     },
                     [](const DisplayMediaItemGroup& a, const DisplayMediaItemGroup& b) { return a.name == b.name; }))
                change.insertions.emplace_back(p, group.name);
            return applySectionChange(std::move(change));
        }
        // A playlists row changes no tile this way.
        return release();
    }
    // Unlike the updatedItem case, nothing is compared first: a new thumbnail does not show in the
    // title or detail text, so a tile that is found is reloaded.
    if (thumbnailItem) {
        CXLogger::debug("[HomeVC] Current section has specific thumbnail updated video item, update specific item");
        if (oldMedia) {
            auto at = std::find(oldMedia->begin(), oldMedia->end(), *thumbnailItem);
            if (at != oldMedia->end()) {
                SectionChange change(SectionChange::Kind::updateThumbnail, j, *v);
                change.item = static_cast<int>(at - oldMedia->begin());
                change.replacement = *thumbnailItem;
                return applySectionChange(std::move(change));
            }
        }
        // The tile is not in this row, so the row is left alone and the new items are not
        // installed.
        return release();
    }
    CXLogger::debug("[HomeVC] Update Home Page - Current section has no specific updated item, reload the whole section");
    applySectionChange(SectionChange(SectionChange::Kind::reloadSection, j, *v, std::move(items)));
}

// Moves the decision to the main queue and returns without waiting. The caller still holds the
// semaphore in effect, so the indexes in the change stay valid until the batch has run.
void HomeVC::applySectionChange(SectionChange change) {
    auto weak = weakSelf();
    auto semaphore = collectionSemaphore;
    DispatchQueue::main()->async([weak, semaphore, change = std::move(change)]() mutable {
        auto self = weak.lock();
        // A screen gone meanwhile must not keep later jobs of its queue waiting.
        if (!self) {
            semaphore->signal();
            return;
        }
        self->runSectionChange(std::move(change));
    });
}

// Applies one change and sees to it that the semaphore is signalled once, through the batch's
// completion, reloadInstead or the early return.
void HomeVC::runSectionChange(SectionChange change) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    using Kind = SectionChange::Kind;
    auto semaphore = collectionSemaphore;
    // Only a caller writing the rows behind the semaphore's back gets here with them gone.
    if (change.row >= mediaHomeDisplayTypeSectionList.size()) {
        DispatchQueue::main()->async([semaphore] { semaphore->signal(); });
        return;
    }
    // A reference into the vector, used by the edit closures below. It holds only as long as the
    // list is not replaced or resized before they run.
    auto& row = mediaHomeDisplayTypeSectionList[change.row];
    const std::string rowTitle = ::title(row.displayType);
    const int v = change.section;
    auto sectionItems = [&](size_t count) {
        CXLogger::debug("[HomeVC] Section Items - " + rowTitle + ": " + std::to_string(count));
    };
    auto cv = mediaCollectionView;
    auto weak = weakSelf();
    // Posted rather than called, so updateEmptyView runs on a later turn, when the row's new
    // content is in place.
    auto queueEmptyView = [weak] {
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->updateEmptyView();
        });
    };
    // One batch: the row's model changes inside it, with the view's edits; the completion then
    // releases the semaphore on a later turn. Without a view the model still changes.
    auto batch = [&](std::function<void(UICollectionView*)> edits, std::function<void()> done = {},
                     std::function<void()> afterRelease = {}) {
        // The order matters: done runs while the semaphore is still held, so its reload belongs to
        // this change, then the signal is posted, and afterRelease is queued behind it. All three
        // are captured by value because the completion can run after this method has returned.
        auto finish = [semaphore, done = std::move(done), afterRelease = std::move(afterRelease)](bool) {
            if (done) done();
            DispatchQueue::main()->async([semaphore] { semaphore->signal(); });
            if (afterRelease) DispatchQueue::main()->async(afterRelease);
        };
        if (!cv) {
            // The closures get a null view here and must test it before each edit.
            edits(nullptr);
            queueEmptyView();
            return finish(true);
        }
        cv->performBatchUpdates(
            [&] {
                edits(cv.get());
                queueEmptyView();
            },
            finish);
    };
    // Counts that disagree with the view: the row is installed and the whole view reloads.
    auto reloadInstead = [&](std::vector<std::any> items) {
        CXLogger::warning("[HomeVC] Section counts do not agree, reload the whole collection view: " + rowTitle);
        row.items = std::move(items);
        if (cv) {
            cv->reloadData();
            invalidateCollectionLayout();
        }
        queueEmptyView();
        DispatchQueue::main()->async([semaphore] { semaphore->signal(); });
    };

    switch (change.kind) {
    case Kind::insertFirst: {
        CXLogger::debug("[HomeVC] Enter Main Thread: insert first section");
        sectionItems(change.items.size());
        // A first section can only be inserted into a view that has none. UIKit raises an
        // exception when the counts before and after a batch do not fit its edits.
        if (cv && cv->numberOfSections() != 0) return reloadInstead(std::move(change.items));
        return batch([&](UICollectionView* view) {
            row.items = std::move(change.items);
            if (view) view->insertSections({0});
        });
    }
    case Kind::insertElsewhere: {
        CXLogger::debug("[HomeVC] Enter Main Thread: insert not first section");
        sectionItems(change.items.size());
        const int before = cv ? cv->numberOfSections() : 0;
        // The row is still unfilled here, so one is added for it. With 3 rows shown and 3 sections
        // in the view, 4 equals 3 + 1 and the batch runs; a view still at 2 sections gives 4
        // against 3 and reloads.
        const size_t shownAfter = displaySectionList().size() + 1;
        if (cv && static_cast<int>(shownAfter) != before + 1) return reloadInstead(std::move(change.items));
        return batch([&](UICollectionView* view) {
            row.items = std::move(change.items);
            if (change.insertBetween)
                CXLogger::debug("[HomeVC] Update Home Page - Has old sections, new section sequence is between the "
                                "first old section and the last old section, insert section at: " +
                                std::to_string(v));
            else
                CXLogger::debug(
                    "[HomeVC] Update Home Page - Has old sections, new section sequence is the last, insert section at: " +
                    std::to_string(v));
            if (view) view->insertSections({v});
        });
    }
    case Kind::deleteSection:
        CXLogger::debug("[HomeVC] Enter Main Thread: delete section");
        CXLogger::debug("[HomeVC] Delete section - " + rowTitle + " " + std::to_string(v));
        return batch(
            [&](UICollectionView* view) {
                // The entry itself stays in the list without items. It keeps its place in the
                // saved order, and a later update can insert it again.
                row.items.clear();
                if (view) view->deleteSections({v});
            },
            {}, [] { CXLogger::debug("[HomeVC] Delete section - finished"); });
    case Kind::reloadSection:
        CXLogger::debug("[HomeVC] Enter Main Thread: update items in section");
        sectionItems(change.items.size());
        return batch([&](UICollectionView* view) {
            // Installs the complete new list, so tiles may come, go or change order without
            // separate edits.
            row.items = std::move(change.items);
            if (view) view->reloadSections({v});
        });
    case Kind::updateThumbnail:
        CXLogger::debug("[HomeVC] Enter Main Thread: update thumbnail of media item");
        // From here a thumbnail change is the same edit as a text change: replace the one item and
        // reload its tile.
        [[fallthrough]];
    case Kind::reloadItem:
        sectionItems(row.items.size());
        return batch([&](UICollectionView* view) {
            // An index that no longer fits skips the edit, but the batch still completes and the
            // semaphore is released.
            if (change.item < 0 || change.item >= static_cast<int>(row.items.size())) return;
            // The replacement must be set for both kinds that arrive here, which updateSection
            // does when it builds them.
            row.items[static_cast<size_t>(change.item)] = *change.replacement;
            if (view) view->reloadItems({IndexPath(change.item, v)});
        });
    case Kind::mediaTiles:
    case Kind::groupTiles: {
        const bool media = change.kind == Kind::mediaTiles;
        CXLogger::debug(media ? "[HomeVC] Enter Main Thread: delete and insert media item in section"
                              : "[HomeVC] Enter Main Thread: delete and insert media type items");
        sectionItems(change.items.size());
        std::function<void()> done;
        if (media) {
            // Copied out because change is gone by the time the completion runs.
            const int count = change.reloadCount;
            done = [weak, v, count] {
                CXLogger::debug("[HomeVC] Enter Main Thread: delete and insert media item in section finished");
                auto self = weak.lock();
                // The screen or its view may have disappeared during the animation, in which case
                // there is nothing left to reload.
                if (!self || !self->mediaCollectionView || count <= 0) return;
                std::vector<IndexPath> all;
                for (int i = 0; i < count; ++i) all.push_back(IndexPath(i, v));
                // v still names the same section, since the semaphore is released only after this
                // callback.
                self->mediaCollectionView->reloadItems(all);
            };
        }
        return batch(
            [&](UICollectionView* view) {
                // The model takes the whole new list at once, while the view is told the
                // difference through the deletes and inserts below. The two have to arrive at the
                // same number of tiles.
                row.items = std::move(change.items);
                if (!change.deletions.empty()) {
                    CXLogger::debug(std::string(media ? "[HomeVC] Update Home Page - Delete not existed display item indexs "
                                                      : "[HomeVC] Update Home Page - Delete not existed display media "
                                                        "item group indexs ") +
                                    describe(change.deletions));
                    // These are positions in the old row, which is how UIKit reads deletes within
                    // a batch, so the inserts do not shift them.
                    if (view) view->deleteItems(change.deletions);
                }
                if (!change.insertions.empty())
                    CXLogger::debug(media ? "[HomeVC] Found new display media items, insert to section"
                                          : "[HomeVC] Found new display media item group, insert to section");
                // Positions come in ascending order and count in the finished row. The name is
                // used only in the log line for groups.
                for (const auto& [p, name] : change.insertions) {
                    if (media)
                        CXLogger::debug("[HomeVC] Update Home Page - Insert display items to " + rowTitle + ": " +
                                        std::to_string(p));
                    else
                        CXLogger::debug("[HomeVC] Update Home Page - Insert display item group: " + rowTitle + " " +
                                        name + " " + std::to_string(v) + " - " + std::to_string(p));
                    if (view) view->insertItems({IndexPath(p, v)});
                }
            },
            done);
    }
    }
}
