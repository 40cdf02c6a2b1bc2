/*
 * Gives typed access to a volume's attribute dictionary. Getters look up a key under the mutex and
 * setters go through put(), which takes the same mutex. Usage is not stored: it is derived from
 * total and available capacity, and setting it rewrites the available capacity.
 */
#include "ArdoFileProvider/Core/VolumeObject.h"

namespace K = URLResourceKeys;

VolumeObject::VolumeObject(ResourceValues allValues) : values_(std::move(allValues)) {}

// Returns a copy made under the lock, so the caller can iterate it while other threads change the
// volume.
ResourceValues VolumeObject::allValues() const {
    std::lock_guard lock(mutex_);
    return values_;
}

// An absent value erases the key, so a cleared attribute reads the same as one that was never set.
// It locks the mutex itself, so callers must not hold it.
void VolumeObject::put(const URLResourceKey& key, std::optional<ResourceValue> value) {
    std::lock_guard lock(mutex_);
    if (value)
        values_.insert_or_assign(key, std::move(*value));
    else
        values_.erase(key);
}

namespace {
// Lifts an optional of a concrete type into an optional of the variant, keeping absence so that
// put() erases the key.
template <class T> std::optional<ResourceValue> wrap(const std::optional<T>& v) {
    return v ? std::optional<ResourceValue>(*v) : std::nullopt;
}
} // namespace

// Expands to two statements, the second a return, so it must be the whole body of a getter. The
// lock lasts until the value has been copied out.
#define VOLUME_GET(T, key)                                                                                   \
    std::lock_guard lock(mutex_);                                                                            \
    return resourceValue<T>(values_, key)

std::optional<URL> VolumeObject::url() const {
    VOLUME_GET(URL, K::volumeURLKey);
}
void VolumeObject::setUrl(std::optional<URL> url) {
    put(K::volumeURLKey, wrap(url));
}
std::optional<std::string> VolumeObject::name() const {
    VOLUME_GET(std::string, K::volumeNameKey);
}
void VolumeObject::setName(std::optional<std::string> name) {
    put(K::volumeNameKey, wrap(name));
}
std::optional<std::string> VolumeObject::uuid() const {
    VOLUME_GET(std::string, K::volumeUUIDStringKey);
}
void VolumeObject::setUuid(std::optional<std::string> uuid) {
    put(K::volumeUUIDStringKey, wrap(uuid));
}
std::optional<Date> VolumeObject::creationDate() const {
    VOLUME_GET(Date, K::volumeCreationDateKey);
}
void VolumeObject::setCreationDate(std::optional<Date> date) {
    put(K::volumeCreationDateKey, wrap(date));
}
#undef VOLUME_GET

// -1 stands for an unknown total, which usage() and setUsage() test for. The lookup wants exactly
// int64_t, so a capacity stored as a plain int on a platform where the types differ also reads as
// unknown.
int64_t VolumeObject::totalCapacity() const {
    std::lock_guard lock(mutex_);
    return resourceValue<int64_t>(values_, K::volumeTotalCapacityKey).value_or(-1);
}
void VolumeObject::setTotalCapacity(int64_t bytes) {
    put(K::volumeTotalCapacityKey, bytes);
}

// Unlike the total, a missing value reads as 0, so it looks the same as a full volume.
int64_t VolumeObject::availableCapacity() const {
    std::lock_guard lock(mutex_);
    return resourceValue<int64_t>(values_, K::volumeAvailableCapacityKey).value_or(0);
}
void VolumeObject::setAvailableCapacity(int64_t bytes) {
    put(K::volumeAvailableCapacityKey, bytes);
}

// With total 100 and available 30 the usage is 70. Without a total, the available capacity is
// taken as the negated usage. No lock is taken here, as each getter takes its own.
int64_t VolumeObject::usage() const {
    int64_t total = totalCapacity();
    return total < 0 ? -availableCapacity() : total - availableCapacity();
}

// The inverse of usage(): with total 100, 70 stores 30 as available; with no total it stores -70,
// which usage() turns back into 70. Set the total first, because changing it later changes the
// usage that is read back.
void VolumeObject::setUsage(int64_t bytes) {
    int64_t total = totalCapacity();
    setAvailableCapacity(total < 0 ? -bytes : total - bytes);
}

bool VolumeObject::isReadOnly() const {
    std::lock_guard lock(mutex_);
    return resourceValue<bool>(values_, K::volumeIsReadOnlyKey).value_or(false);
}
void VolumeObject::setIsReadOnly(bool value) {
    put(K::volumeIsReadOnlyKey, value);
}

bool VolumeObject::isEncrypted() const {
    std::lock_guard lock(mutex_);
    return resourceValue<bool>(values_, K::volumeIsEncryptedKey).value_or(false);
}
void VolumeObject::setIsEncrypted(bool value) {
    put(K::volumeIsEncryptedKey, value);
}
