#pragma once
// A folder of a file source whose videos are hidden from the library.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct PrivacyFolder;

#include <memory>
#include <optional>
#include <string>
#include <vector>


class PrivacyFolderEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "PrivacyFolderEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_PRIVACY_FOLDER_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_PRIVACY_FOLDER_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const PrivacyFolder& from);
};
