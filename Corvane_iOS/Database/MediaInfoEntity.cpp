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
    using T = NSAttributeType;
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {
        {"createDate", T::Date},
        {"duration", T::Double},
        {"fileSize", T::Integer64},
        {"height", T::Integer16},
        {"id", T::UUID, false, true},
        {"isDolbyVision", T::Boolean},
        {"isDolbyVisionP5", T::Boolean},
        {"isHDR", T::Boolean},
        {"isVertical", T::Boolean},
        {"name", T::String},
        {"resolution", T::String},
        {"updateDate", T::Date},
        {"width", T::Integer16},
        {"hasFFmpegInfo", T::Boolean},
    };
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
