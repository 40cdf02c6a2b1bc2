#include "ArdoFileProvider/WebDAV/AlistAnswer.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

AlistAnswer AlistAnswer::read(const std::optional<Data>& body) {
    AlistAnswer answer;
    if (!body || body->empty()) return answer;
    auto json = JSONSerialization::parsed(*body);
    if (json.is_discarded() || !json.is_object()) return answer;
    answer.isObject = true;
    auto code = json.find("code");
    // 200 as text, or as 200.0, is another code.
    answer.ok = code != json.end() && code->is_number_integer() && code->get<int64_t>() == 200;
    if (!answer.ok) return answer;
    auto data = json.find("data");
    if (data == json.end() || !data->is_object()) return answer;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto member = data->find(key);
        if (member == data->end() || !member->is_string()) return std::nullopt;
        return member->get<std::string>();
    };
    answer.token = text("token");
    answer.basePath = text("base_path");
    answer.rawURL = text("raw_url");
    answer.sign = text("sign");
    return answer;
}
