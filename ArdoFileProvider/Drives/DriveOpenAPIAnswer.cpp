#include "ArdoFileProvider/Drives/DriveOpenAPIAnswer.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace DriveOpenAPI {

using json = nlohmann::json;

std::optional<std::string> serverDescription(const std::optional<Data>& body) {
    return DriveRequests::serverDescription(body);
}

std::optional<NSError> refusal(const json& answer) {
    auto code = AliyunJSON::integer<long>(answer, "code");
    if (!code || *code == 0) return std::nullopt;
    return NSError(AliyunJSON::text(answer, "message").value_or(""), *code);
}

const json* successData(const json& answer) {
    if (AliyunJSON::integer<long>(answer, "code") != std::optional<long>(0)) return nullptr;
    auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) return nullptr;
    return &*data;
}

void setExtensionFlags(FileObject& file, const std::string& name) {
    file.setIsVideo(false);
    file.setIsSubtitle(false);
    file.setIsTextSubtitle(false);
    file.setIsXML(false);
    if (file.isDirectory()) return;
    auto dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    file.setIsVideo(FileObjectVocabulary::isVideoExtension(extension));
    file.setIsSubtitle(FileObjectVocabulary::isSubtitleExtension(extension));
    file.setIsTextSubtitle(FileObjectVocabulary::isTextSubtitleExtension(extension));
    file.setIsXML(extension == "xml");
}

} // namespace DriveOpenAPI
