#include "Corvane_iOS/Database/LocalTVInfoEntity.h"

#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription LocalTVInfoEntity::entityDescription() {
    using T = NSAttributeType;
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {
        {"certification", T::String},
        {"createDate", T::Date},
        {"genres", T::String},
        {"id", T::UUID, false, true},
        {"name", T::String},
        {"originalName", T::String},
        {"overview", T::String},
        {"releaseDate", T::Date},
        {"tmdbID", T::Integer64, true},
        {"updateDate", T::Date},
        {"voteAverage", T::Double},
    };
    e.relationships = {
        {"localScrapperFileInfo", "LocalScrapperFileInfoEntity", "localTVInfo", false, false},
    };
    e.instantiate = [] { return std::make_shared<LocalTVInfoEntity>(); };
    return e;
}

std::shared_ptr<LocalScrapperFileInfoEntity> LocalTVInfoEntity::localScrapperFileInfo() const { return toOneAs<LocalScrapperFileInfoEntity>("localScrapperFileInfo"); }
void LocalTVInfoEntity::setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value) { setToOne("localScrapperFileInfo", value); }

