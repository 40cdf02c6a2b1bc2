#pragma once
// The technical data of one video file.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct MediaItemLocalInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaItemEntity;

class MediaInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "MediaInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kCreateDate = 0,
        kDuration = 1,
        kFileSize = 2,
        kHeight = 3,
        kId = 4,
        kIsDolbyVision = 5,
        kIsDolbyVisionP5 = 6,
        kIsHDR = 7,
        kIsVertical = 8,
        kName = 9,
        kResolution = 10,
        kUpdateDate = 11,
        kWidth = 12,
        kHasFFmpegInfo = 13,
    };

    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    double duration() const { return doubleValue(kDuration); }
    void setDuration(double value) { setPrimitiveValue(kDuration, toSQL(value)); }
    int64_t fileSize() const { return integerValue(kFileSize); }
    void setFileSize(int64_t value) { setPrimitiveValue(kFileSize, toSQL(value)); }
    int16_t height() const { return static_cast<int16_t>(integerValue(kHeight)); }
    void setHeight(int64_t value) { setPrimitiveValue(kHeight, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    bool isDolbyVision() const { return boolValue(kIsDolbyVision); }
    void setIsDolbyVision(bool value) { setPrimitiveValue(kIsDolbyVision, toSQL(value)); }
    bool isDolbyVisionP5() const { return boolValue(kIsDolbyVisionP5); }
    void setIsDolbyVisionP5(bool value) { setPrimitiveValue(kIsDolbyVisionP5, toSQL(value)); }
    bool isHDR() const { return boolValue(kIsHDR); }
    void setIsHDR(bool value) { setPrimitiveValue(kIsHDR, toSQL(value)); }
    bool isVertical() const { return boolValue(kIsVertical); }
    void setIsVertical(bool value) { setPrimitiveValue(kIsVertical, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<std::string> resolution() const { return stringValue(kResolution); }
    void setResolution(const std::optional<std::string>& value) { setPrimitiveValue(kResolution, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    int16_t width() const { return static_cast<int16_t>(integerValue(kWidth)); }
    void setWidth(int64_t value) { setPrimitiveValue(kWidth, toSQL(value)); }
    bool hasFFmpegInfo() const { return boolValue(kHasFFmpegInfo); }
    void setHasFFmpegInfo(bool value) { setPrimitiveValue(kHasFFmpegInfo, toSQL(value)); }

    std::shared_ptr<MediaItemEntity> mediaItem() const;
    void setMediaItem(const std::shared_ptr<MediaItemEntity>& value);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemLocalInfo& from);
};
