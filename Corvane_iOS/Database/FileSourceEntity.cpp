/*
 * Describes the file source entity to the store and copies a FileSource record into a row through
 * the setters.
 */
#include "Corvane_iOS/Database/FileSourceEntity.h"

#include "Corvane_iOS/Model/FileSource.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription FileSourceEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    // This list has to keep the order of the Attribute enum, whose values are positions in it:
    // createDate is 0 and updateDate is 9.
    e.attributes = {CORVANE_FILE_SOURCE_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.instantiate = [] { return std::make_shared<FileSourceEntity>(); };
    return e;
}

void FileSourceEntity::fill(const FileSource& from) {
    setId(from.id);
    setName(from.name);
    setPath(from.path);
    setIsEnable(from.isEnable);
    setShare(from.share);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
    setProviderId(from.providerId);
    // The attribute is text, so the type is stored as its raw value.
    setProviderType(rawValue(from.providerType));
    setRelativePathForDocumentsSandBox(from.relativePathForDocumentsSandBox);
}
