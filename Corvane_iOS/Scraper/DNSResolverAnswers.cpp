#include "Corvane_iOS/Scraper/DNSResolverAnswers.h"

#include "Corvane_iOS/Model/TMDBJSON.h"
#include "Corvane_iOS/Scraper/ScrapperAnswers.h"
#include "Platform/Foundation/JSON.h"

#include <arpa/inet.h>

namespace DNSResolverAnswers {

std::optional<std::vector<std::string>> readAddressList(const Data& body) {
    auto json = JSONSerialization::parsed(body);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::optional<std::string> addressLiteral(const std::string& text) {
    // inet_pton reads up to the first NUL: a text with one inside is no address.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    unsigned char buffer[16];
    if (inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1)
        return text;
    return std::nullopt;
}

std::string urlHost(const std::string& literal) {
    return literal.find(':') != std::string::npos ? "[" + literal + "]" : literal;
}

std::optional<URL> readTestImagePosterPath(const Data& body) {
    std::string problem;
    auto answer = ScrapperAnswers::parse(body, problem);
    if (!answer || !answer->is_object()) return std::nullopt;
    if (TMDBJSON::integer(*answer, "code") != 0) return std::nullopt;
    const auto* data = TMDBJSON::object(*answer, "data");
    if (!data) return std::nullopt;
    auto poster = TMDBJSON::text(*data, "poster_path");
    if (!poster) return std::nullopt;
    return URL::string(*poster);
}

HostParts splitHost(const std::string& host) {
    auto colon = host.rfind(':');
    if (colon == std::string::npos || host.find(']') != std::string::npos || host.find(':') != colon)
        return {host, ""};
    return {host.substr(0, colon), host.substr(colon)};
}

} // namespace DNSResolverAnswers
