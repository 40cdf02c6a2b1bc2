/*
 * Describes the MediaInfoEntity row, ties it to one MediaItemEntity and copies a
 * MediaItemLocalInfo record onto it. The link is made apart from fill, and is declared from both
 * ends: mediaItem here and localInfo on the item.
 */
#include "Corvane_iOS/Database/MediaInfoEntity.h"

#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Model/MediaItem.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription MediaInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_MEDIA_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.relationships = {
        {"mediaItem", "MediaItemEntity", "localInfo", false, false},
    };
    e.instantiate = [] { return std::make_shared<MediaInfoEntity>(); };
    return e;
}

std::shared_ptr<MediaItemEntity> MediaInfoEntity::mediaItem() const { return toOneAs<MediaItemEntity>("mediaItem"); }
void MediaInfoEntity::setMediaItem(const std::shared_ptr<MediaItemEntity>& value) { setToOne("mediaItem", value); }

void MediaInfoEntity::fill(const MediaItemLocalInfo& from) {
    setId(from.id);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
    // From here on, a missing number is stored as 0 and a missing flag as false. A file of unknown
    // duration therefore reads back just like one of duration 0, and an unknown isHDR just like a
    // known false.
    setDuration(from.duration.value_or(0));
    setFileSize(from.fileSize.value_or(0));
    setResolution(from.resolution);
    setName(from.name);
    setWidth(from.width.value_or(0));
    setHeight(from.height.value_or(0));
    setIsVertical(from.isVertical.value_or(false));
    setIsHDR(from.isHDR.value_or(false));
    setIsDolbyVision(from.isDolbyVision.value_or(false));
    setIsDolbyVisionP5(from.isDolbyVisionP5.value_or(false));
    setHasFFmpegInfo(from.hasFFmpegInfo.value_or(false));
}
