#pragma once
// One person of the cast or crew.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct MediaItemPersonInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CreditInfoEntity;

class PersonInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "PersonInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kCreateDate = 0,
        kId = 1,
        kName = 2,
        kProfileImage = 3,
        kTmdbID = 4,
        kUpdateDate = 5,
        kGender = 6,
    };

    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<URL> profileImage() const { return urlValue(kProfileImage); }
    void setProfileImage(const std::optional<URL>& value) { setPrimitiveValue(kProfileImage, toSQL(value)); }
    int64_t tmdbID() const { return integerValue(kTmdbID); }
    void setTmdbID(int64_t value) { setPrimitiveValue(kTmdbID, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    int16_t gender() const { return static_cast<int16_t>(integerValue(kGender)); }
    void setGender(int64_t value) { setPrimitiveValue(kGender, toSQL(value)); }

    std::vector<std::shared_ptr<CreditInfoEntity>> credits() const;
    void addCreditsObject(const std::shared_ptr<CreditInfoEntity>& value);
    void addCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values);
    void removeCreditsObject(const std::shared_ptr<CreditInfoEntity>& value);
    void setCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemPersonInfo& from);
    // Rewrites a found row from its record; keeps id and createDate (and the reuse key
    // where the row is shared by it).
    void update(const MediaItemPersonInfo& from);
};
