#pragma once
// One file or folder of a 189 drive account, read from the open API's item record. Its path
// is the item id in decimal (the root folder is -11); realPath is the display path a walk
// builds from folder names.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Drive189FileObject final : public FileObject {
    struct PrivateKey {};

public:
    static constexpr int64_t rootFolderId = -11;

    // Never fails: a record without an integer "id" gives an item without path. Dates are read
    // in the device's time zone, and only for ids of 1 and more.
    static std::shared_ptr<Drive189FileObject> make(const nlohmann::json& json, bool isFolder,
                                                    std::optional<std::string> parentRealPath = std::nullopt);

    explicit Drive189FileObject(PrivateKey) : FileObject(ResourceValues{}) {}
};
