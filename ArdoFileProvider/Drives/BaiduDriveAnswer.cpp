#include "ArdoFileProvider/Drives/BaiduDriveAnswer.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"

#include <nlohmann/json.hpp>

namespace BaiduDriveAnswer {

std::optional<nlohmann::json> listAnswer(const std::optional<Data>& body) {
    auto answer = AliyunJSON::parse(body);
    if (!answer.is_object()) return std::nullopt;
    auto list = answer.find("list");
    if (list == answer.end() || !list->is_array()) return std::nullopt;
    return answer;
}

std::optional<int64_t> nextCursor(const nlohmann::json& answer) {
    if (AliyunJSON::integer<int64_t>(answer, "has_more") != 1) return std::nullopt;
    return AliyunJSON::integer<int64_t>(answer, "cursor");
}

std::vector<std::shared_ptr<BaiduDriveFileObject>> records(const nlohmann::json& answer) {
    std::vector<std::shared_ptr<BaiduDriveFileObject>> items;
    auto list = answer.find("list");
    if (list == answer.end() || !list->is_array()) return items;
    items.reserve(list->size());
    for (const auto& entry : *list)
        if (auto item = BaiduDriveFileObject::make(entry)) items.push_back(std::move(item));
    return items;
}

std::optional<Page> page(const std::optional<Data>& body) {
    auto answer = listAnswer(body);
    if (!answer) return std::nullopt;
    Page result;
    result.entryCount = (*answer)["list"].size();
    result.items = records(*answer);
    result.nextCursor = nextCursor(*answer);
    return result;
}

std::shared_ptr<BaiduDriveFileObject> firstItem(const std::optional<Data>& body) {
    auto answer = AliyunJSON::parse(body);
    if (!answer.is_object()) return nullptr;
    auto list = answer.find("list");
    if (list == answer.end() || !list->is_array() || list->empty()) return nullptr;
    return BaiduDriveFileObject::make(list->front());
}

std::optional<long> errorNumber(const std::optional<Data>& body) {
    return AliyunJSON::integer<long>(AliyunJSON::parse(body), "errno");
}

std::optional<NSError> refusal(const std::optional<Data>& body) {
    auto number = errorNumber(body);
    if (!number || *number == 0) return std::nullopt;
    return NSError(apiErrorDomain, *number);
}

std::optional<std::optional<std::string>> userName(const std::optional<Data>& body) {
    auto answer = AliyunJSON::parse(body);
    if (!answer.is_object()) return std::nullopt;
    return AliyunJSON::text(answer, "baidu_name");
}

std::optional<BaiduVipType> vipType(const std::optional<Data>& body) {
    auto number = AliyunJSON::integer<int64_t>(AliyunJSON::parse(body), "vip_type");
    return number ? baiduVipType(*number) : std::nullopt;
}

std::optional<NSError> streamingFailure(std::optional<int> status,
                                        const std::optional<std::string>& contentType,
                                        const std::optional<Data>& body) {
    if (!status) return NSError(unknownErrorDomain, -1);
    if (*status != 200) return NSError(streamErrorDomain, *status);
    auto answer = AliyunJSON::parse(body);
    if (answer.is_object()) {
        // A JSON object is never a playlist.
        if (auto number = AliyunJSON::integer<long>(answer, "errno")) return NSError(apiErrorDomain, *number);
        return NSError(unknownErrorDomain, -1);
    }
    if (contentType == "application/x-mpegURL") return std::nullopt;
    return NSError(unknownErrorDomain, -1);
}

} // namespace BaiduDriveAnswer
