#pragma once
// One file or folder of a Google Drive account, read from a Drive v3 file record. Its path is
// the Drive file id (the drive has no slash paths); realPath is the display path the walk
// builds from folder names. Every item carries a downloadURL on the configured API host, which
// plays with the account's bearer token.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class GoogleDriveFileObject final : public FileObject {
    struct PrivateKey {};

public:
    // None for a record without a text "name" and "id", or one in the trash. `filesURL` is the
    // files endpoint the downloadURL is built on; `parentPath` prefixes realPath.
    static std::shared_ptr<GoogleDriveFileObject> make(const nlohmann::json& json, const URL& filesURL,
                                                       std::optional<std::string> parentPath = std::nullopt);

    explicit GoogleDriveFileObject(PrivateKey) : FileObject(ResourceValues{}) {}

    std::optional<std::string> webViewLink() const;
    void setWebViewLink(std::optional<std::string> link);
};
