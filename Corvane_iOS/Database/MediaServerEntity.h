#pragma once
// One saved media-server account. password, token and plexAccessToken are kept in the app's
// string cipher, like every other stored account: their accessors take and give plain text, the
// column holds the cipher's Base64 text. A value that does not decrypt reads as absent.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>


class MediaServerEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "MediaServerEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_MEDIA_SERVER_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_MEDIA_SERVER_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)
    // Plain text in and out; stored encrypted.
    std::optional<std::string> password() const;
    void setPassword(const std::optional<std::string>& value);
    // Plain text in and out; stored encrypted.
    std::optional<std::string> token() const;
    void setToken(const std::optional<std::string>& value);
    // Plain text in and out; stored encrypted.
    std::optional<std::string> plexAccessToken() const;
    void setPlexAccessToken(const std::optional<std::string>& value);
};
