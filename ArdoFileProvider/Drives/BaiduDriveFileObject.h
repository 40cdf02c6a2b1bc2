#pragma once
// One file or folder of a Baidu drive, read from an entry of a listing or detail answer. Its
// path is the absolute drive path (also its real path); its numeric "fs_id" is kept as decimal
// text in resourceIdentifier, which the detail and link requests address it by.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class BaiduDriveFileObject final : public FileObject {
    struct PrivateKey {};

public:
    // None for an entry without a text name ("server_filename", else "filename"), a text
    // "path" or an integer "fs_id". Other values of the wrong type count as missing.
    static std::shared_ptr<BaiduDriveFileObject> make(const nlohmann::json& json);
    // The resourceIdentifier the entry's record would have; none where make() gives none. Cheap:
    // a walk tells new entries from repeated ones before it builds their records.
    static std::optional<std::string> identity(const nlohmann::json& json);

    explicit BaiduDriveFileObject(PrivateKey) : FileObject(ResourceValues{}) {}
};
