#include "Corvane_iOS/Database/PrivacyFolderEntity.h"

#include "Corvane_iOS/Model/PrivacyFolder.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription PrivacyFolderEntity::entityDescription() {
    using T = NSAttributeType;
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {
        {"id", T::UUID, false, true},
        {"fileSourceProviderID", T::UUID, true},
        {"fileSourceID", T::UUID, true},
        {"fileSourceProviderType", T::String},
        {"path", T::String, true},
        {"cloudDriveFileID", T::String},
        {"createDate", T::Date},
        {"updateDate", T::Date},
    };
    e.instantiate = [] { return std::make_shared<PrivacyFolderEntity>(); };
    return e;
}

void PrivacyFolderEntity::fill(const PrivacyFolder& from) {
    setId(from.id);
    setFileSourceProviderID(from.fileSourceProviderID);
    setFileSourceID(from.fileSourceID);
    setFileSourceProviderType(rawValue(from.fileSourceProviderType));
    setPath(from.path);
    setCloudDriveFileID(from.cloudDriveFileID);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
}
