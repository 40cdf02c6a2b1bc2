#pragma once
// Reading the 115 and 123 open APIs' answers: both wrap every answer in {"code", "message",
// "data"}. Lenient: a value of another JSON type counts as absent.

#include "ArdoFileProvider/Core/FileObject.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace DriveOpenAPI {

// The server's words for a failed status: the body's "message" text, else its "code" when that
// is text; the whole body as UTF-8 when it is no JSON object; none without a body.
std::optional<std::string> serverDescription(const std::optional<Data>& body);

// The envelope's refusal: {"code": n != 0, "message": m} as an error of domain m (empty when
// absent) and code n. None for code 0, or a body without an integer "code".
std::optional<NSError> refusal(const nlohmann::json& answer);

// The "data" object of an answer whose "code" is 0; null otherwise.
const nlohmann::json* successData(const nlohmann::json& answer);

// The extension flags of a drive item named `name`: for a non-folder the text after its last
// "." (the whole name without one), lower-cased, decides video, subtitle, text subtitle and XML.
void setExtensionFlags(FileObject& file, const std::string& name);

} // namespace DriveOpenAPI
