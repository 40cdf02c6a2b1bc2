#pragma once
// One file or folder of a Dropbox account, read from a metadata record (a listing entry, a
// search match, an item lookup). Its path is the record's "path_display"; the record's "id"
// is kept as resourceIdentifier.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class DropboxFileObject final : public FileObject {
    struct PrivateKey {};

public:
    static constexpr const char* serverDateKey = "NSURLServerDateKey";
    static constexpr const char* revKey = "NSURLGenerationIdentifierKey";

    // None for a record without a text "name" or "path_display". A search match's record is
    // read from its "metadata". Values of the wrong JSON type count as absent.
    static std::shared_ptr<DropboxFileObject> make(const nlohmann::json& json);

    explicit DropboxFileObject(PrivateKey) : FileObject(ResourceValues{}) {}

    std::optional<Date> serverDate() const;
    void setServerDate(std::optional<Date> date);
    std::optional<std::string> rev() const;
    void setRev(std::optional<std::string> rev);
};
