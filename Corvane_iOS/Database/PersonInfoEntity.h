#pragma once
// One person of the cast or crew.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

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
    enum Attribute : int { CORVANE_PERSON_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_PERSON_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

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
