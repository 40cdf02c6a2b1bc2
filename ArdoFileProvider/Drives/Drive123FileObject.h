#pragma once
// One file or folder of a 123 drive account, read from an item of an open-API answer. Its path
// is the decimal text of the item's file id; "/" stands for the root, id 0.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Drive123FileObject final : public FileObject {
    struct PrivateKey {};

public:
    // Every object makes an item. Dates are "yyyy-MM-dd HH:mm:ss" in the device's time zone,
    // read the same whatever the user's locale; realPath is `parentPath` + "/" + name ("/" +
    // name without a parent path).
    static std::shared_ptr<Drive123FileObject> make(const nlohmann::json& json,
                                                    std::optional<std::string> parentPath = std::nullopt);

    explicit Drive123FileObject(PrivateKey) : FileObject(ResourceValues{}) {}
};
