#pragma once
// One server item as a file or folder of the file-tree browsing. Its folders are known by the
// server's item id (resourceIdentifier), not by a path: the library's nested-source check tells
// them apart by class.

#include "ArdoFileProvider/Core/FileObject.h"
#include "Platform/Foundation/URL.h"

#include <nlohmann/json.hpp>

#include <memory>

class MediaServerFileObject : public FileObject {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // None without a text "Name" and a text "Id". `baseURL` ends with "/".
    static std::shared_ptr<MediaServerFileObject> make(const nlohmann::json& item, const URL& baseURL);
    explicit MediaServerFileObject(PrivateKey) : FileObject(ResourceValues{}) {}
};
