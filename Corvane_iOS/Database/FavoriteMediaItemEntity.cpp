#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"


namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription FavoriteMediaItemEntity::entityDescription() {
    using T = NSAttributeType;
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {
        {"id", T::UUID, false, true},
        {"updateDate", T::Date},
        {"backdropImage", T::URI},
        {"cloudDriveFileID", T::String},
        {"createDate", T::Date},
        {"mediaItemId", T::UUID},
        {"mediaItemPath", T::String},
        {"movieCollectionTmdbId", T::Integer64},
        {"thumbnailImage", T::URI},
        {"tvTmdbId", T::Integer64},
        {"type", T::String},
    };
    e.instantiate = [] { return std::make_shared<FavoriteMediaItemEntity>(); };
    return e;
}

