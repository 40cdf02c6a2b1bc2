#pragma once
// The steps the writers of fetched records share: their log line, their notification, the home
// row's fields and the drive folder name that privacy folders of some drives need.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/UUID.h"

#include <cstddef>
#include <optional>
#include <string>

class HomeResourceEntity;
class LocalDBManager;
struct HomeResourceDisplayType;

namespace CloudApply {

// "[LocalDBManager+Cloud] <method> <count>" at info level.
void logStart(const std::string& method, size_t count);
// The notification, without object, from a block queued on the main queue.
void postOnMain(const char* name);
// Display type, switch, sequence (absent: 0; the store clamps it to 16 bits) and both dates.
void write(HomeResourceEntity& row, const HomeResourceDisplayType& from);

// The name of the file source's folder on a drive that names its items below it (the kinds with
// needCustomizePath): asked of the drive and waited for at most the provider's request time-out
// on the shared clock. None when the kind needs none, the source or provider is not stored, no
// provider object can be made, or the drive gives no item in time. An error only when the store
// could not be read. Never call it on the store's queue: the drive is waited for.
Result<std::optional<std::string>> sourceFolderName(LocalDBManager& store, const UUID& fileSourceID,
                                                    const UUID& fileSourceProviderID);

} // namespace CloudApply
