#pragma once
// One file or folder of a 115 drive account, read from an item of an open-API answer. Its path
// is the item's file id; a file also carries the pick code its download link is asked for by.
// Listings name the members short ("fn", "fid", ...), item details and link answers long
// ("file_name", "file_id", ...): the first member present with the right type wins.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Drive115FileObject final : public FileObject {
    struct PrivateKey {};

public:
    // Every object makes an item; members missing or of another type are left unset. realPath
    // is `parentPath` + "/" + name ("/" + name without a parent path).
    static std::shared_ptr<Drive115FileObject> make(const nlohmann::json& json,
                                                    std::optional<std::string> parentPath = std::nullopt);

    explicit Drive115FileObject(PrivateKey) : FileObject(ResourceValues{}) {}
};
