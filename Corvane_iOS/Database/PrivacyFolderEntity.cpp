/*
 * Describes the row of a hidden folder and copies a PrivacyFolder record into it. It has no
 * relationships: the file source is referred to by plain id attributes.
 */
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"

#include "Corvane_iOS/Model/PrivacyFolder.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription PrivacyFolderEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_PRIVACY_FOLDER_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // Creates the concrete class, because a plain NSManagedObject would lack the generated
    // accessors.
    e.instantiate = [] { return std::make_shared<PrivacyFolderEntity>(); };
    return e;
}

void PrivacyFolderEntity::fill(const PrivacyFolder& from) {
    setId(from.id);
    setFileSourceProviderID(from.fileSourceProviderID);
    setFileSourceID(from.fileSourceID);
    // The record holds a typed provider type; the row stores its raw value.
    setFileSourceProviderType(rawValue(from.fileSourceProviderType));
    setPath(from.path);
    setCloudDriveFileID(from.cloudDriveFileID);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
}
