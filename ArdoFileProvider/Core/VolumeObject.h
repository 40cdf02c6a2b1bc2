#pragma once
// The storage behind a provider: name, identity, capacity and free space,
// kept like FileObject in a dictionary keyed by resource (volume) keys with
// typed accessors and fixed fallbacks. Guarded by its own lock.

#include "ArdoFileProvider/Core/ResourceValue.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class VolumeObject {
public:
    explicit VolumeObject(ResourceValues allValues);
    virtual ~VolumeObject() = default;

    ResourceValues allValues() const;

    std::optional<URL> url() const;
    void setUrl(std::optional<URL> url);
    std::optional<std::string> name() const;
    void setName(std::optional<std::string> name);
    std::optional<std::string> uuid() const;
    void setUuid(std::optional<std::string> uuid);
    // Bytes; -1 when unknown.
    int64_t totalCapacity() const;
    void setTotalCapacity(int64_t bytes);
    // Bytes; 0 when unknown.
    int64_t availableCapacity() const;
    void setAvailableCapacity(int64_t bytes);
    // Used bytes: total - available, or -available while the total is unknown.
    // Writing it sets the available capacity so that it reads back.
    int64_t usage() const;
    void setUsage(int64_t bytes);
    std::optional<Date> creationDate() const;
    void setCreationDate(std::optional<Date> date);
    bool isReadOnly() const;
    void setIsReadOnly(bool value);
    bool isEncrypted() const;
    void setIsEncrypted(bool value);

private:
    void put(const URLResourceKey& key, std::optional<ResourceValue> value);
    mutable std::mutex mutex_;
    ResourceValues values_;
};

// The signed-in account of a cloud drive, as its account request reports it.
struct ThirdPartyCloudUserInfo {
    std::optional<std::string> name;
    std::optional<std::string> email;
};
