#pragma once
// One file or folder of an Aliyun drive, read from one file record of the drive's API. Its path
// is "<file id>@<drive id>" (the file id alone when the record names no drive); its real path is
// the human-readable one under the folder it was listed from. The video, subtitle, text-subtitle
// and XML flags are always stored, so the drive's own "category" can make a video of a file
// whose extension says otherwise.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class AliyunDriveFileObject : public FileObject {
    struct PrivateKey {};

public:
    // None for a record in the recycle bin, or one without a text "name" or "file_id". Other
    // values of the wrong type count as missing.
    static std::shared_ptr<AliyunDriveFileObject> make(const nlohmann::json& json,
                                                       const std::optional<std::string>& parentPath);

    explicit AliyunDriveFileObject(PrivateKey) : FileObject(ResourceValues{}) {}
};
