/*
 * Describes the favourites entity and fills its rows, using one field list for the attribute
 * descriptions here and for the positions and accessors in the class.
 */
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"

#include "Corvane_iOS/Database/ListedMediaItemFill.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>>
rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
} // namespace

NSEntityDescription FavoriteMediaItemEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_FAVORITE_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.instantiate = [] { return std::make_shared<FavoriteMediaItemEntity>(); };
    return e;
}

// The field copying is left to the shared helper for listed items.
void FavoriteMediaItemEntity::fill(const FavoriteMediaItem& from) {
    fillListedMediaItem(*this, from);
}
