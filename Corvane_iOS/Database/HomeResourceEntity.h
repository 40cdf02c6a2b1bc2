#pragma once
// One section of the home screen, keyed by its displayType code.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>


class HomeResourceEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "HomeResourceEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kDisplayType = 0,
        kIsEnable = 1,
        kSequence = 2,
        kCreateDate = 3,
        kUpdateDate = 4,
    };

    int16_t displayType() const { return static_cast<int16_t>(integerValue(kDisplayType)); }
    void setDisplayType(int64_t value) { setPrimitiveValue(kDisplayType, toSQL(value)); }
    bool isEnable() const { return boolValue(kIsEnable); }
    void setIsEnable(bool value) { setPrimitiveValue(kIsEnable, toSQL(value)); }
    int16_t sequence() const { return static_cast<int16_t>(integerValue(kSequence)); }
    void setSequence(int64_t value) { setPrimitiveValue(kSequence, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
};
