// Kept apart from the requests so that the error readers can be tried on any body alone.
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "Platform/Foundation/UTF8.h"

namespace DriveRequests {

std::optional<std::string> serverDescription(const std::optional<Data>& body) {
    if (!body) return std::nullopt;
    auto answer = AliyunJSON::parse(body);
    if (answer.is_object()) {
        if (auto message = AliyunJSON::text(answer, "message")) return message;
        return AliyunJSON::text(answer, "code");
    }
    std::string text = body->toString();
    if (!utf8::valid(text)) return std::nullopt;
    return text;
}

} // namespace DriveRequests
