#pragma once
// One file or folder of a Premiumize account. Its path is the item's Premiumize id; realPath is
// the display path from the listing's breadcrumbs ("My Files" is the root, dropped); every file
// carries its play and download link in downloadURL.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class PremiumizeFileObject final : public FileObject {
    struct PrivateKey {};

public:
    // An item record of a listing (with its breadcrumbs) or of "item/details" (without); none
    // for a record without a text "name" and "id".
    static std::shared_ptr<PremiumizeFileObject> make(const nlohmann::json& json,
                                                      const nlohmann::json* breadcrumbs = nullptr);
    // The head of a "folder/list" answer: none without a text "name" and "folder_id".
    static std::shared_ptr<PremiumizeFileObject> makeFolder(const nlohmann::json& folderJSON);

    explicit PremiumizeFileObject(PrivateKey) : FileObject(ResourceValues{}) {}
};
