#pragma once
// One file or folder of a OneDrive drive, read from a Graph driveItem record. Its path is the
// slash path from the drive root when the record names its parent's path, else "id:" + its id.
// A file plays from its downloadURL (the record's "@microsoft.graph.downloadUrl"); one without
// it is not downloadable.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/OneDriveRoute.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class OneDriveFileObject final : public FileObject {
    struct PrivateKey {};

public:
    // None for a record without a text "name" and "id". The item's url is its Graph URL under
    // `baseURL` (none without one).
    static std::shared_ptr<OneDriveFileObject> make(const std::optional<URL>& baseURL,
                                                    const OneDriveRoute& route, const nlohmann::json& json);

    OneDriveFileObject(PrivateKey, std::optional<URL> url, std::string name, std::string path)
        : FileObject(std::move(url), std::move(name), std::move(path)) {}

    // "application/octet-stream" when the record names none.
    std::string mimeType() const;
    void setMimeType(std::optional<std::string> type);
    // The content hash (sha1, else quickXor), under the document identifier key.
    std::optional<std::string> fileHash() const;
    void setFileHash(std::optional<std::string> hash);
};
