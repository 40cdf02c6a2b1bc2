#pragma once
// One folder (catalog) or file (content) of a 139 drive account, read from the relay's records.
// Its path is the catalog or content id; realPath is the display path a walk builds.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/Yun139XML.h"

#include <memory>
#include <optional>
#include <string>

class Yun139FileObject final : public FileObject {
    struct PrivateKey {};

public:
    // Times are "yyyyMMddHHmmss" in the device's time zone.
    static std::shared_ptr<Yun139FileObject> make(const Yun139XML::CatalogInfo& catalogInfo,
                                                  std::optional<std::string> parentPath = std::nullopt);
    static std::shared_ptr<Yun139FileObject> make(const Yun139XML::ContentInfo& contentInfo,
                                                  std::optional<std::string> parentPath = std::nullopt);

    explicit Yun139FileObject(PrivateKey) : FileObject(ResourceValues{}) {}
};
