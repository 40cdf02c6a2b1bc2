#include "ArdoFileProvider/Core/SyncXMLParser.h"

#include "Platform/Foundation/CocoaError.h"

#include <pugixml.hpp>

SyncXMLParser::SyncXMLParser(Data data, Completion completion)
    : data_(std::move(data)), completion_(std::move(completion)) {}

namespace {

void gather(const pugi::xml_node& element, std::map<std::string, std::string>& result) {
    std::string text;
    bool hasText = false;
    for (const auto& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
            hasText = true;
        }
    }
    if (hasText) result[element.name()] = text;
    for (const auto& child : element.children())
        if (child.type() == pugi::node_element) gather(child, result);
}

} // namespace

Status SyncXMLParser::parse() {
    if (used_)
        return NSError(NSCocoaErrorDomain, 1, {{NSLocalizedDescriptionKey, "The parser was used already."}});
    used_ = true;
    pugi::xml_document document;
    // Whitespace-only text between tags is layout, except as an element's only content.
    auto parsed =
        document.load_buffer(data_.data(), data_.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed)
        return NSError(NSCocoaErrorDomain, 4864 /* NSXMLParserReadingError */,
                       {{NSLocalizedDescriptionKey, std::string("The XML answer could not be read: ") +
                                                        parsed.description() + " at offset " +
                                                        std::to_string(parsed.offset)}});
    std::map<std::string, std::string> result;
    for (const auto& child : document.children())
        if (child.type() == pugi::node_element) gather(child, result);
    if (completion_) completion_(result);
    return std::nullopt;
}

Result<std::map<std::string, std::string>> SyncXMLParser::collect(const Data& data) {
    std::map<std::string, std::string> collected;
    SyncXMLParser parser(data, [&](const auto& result) { collected = result; });
    if (auto error = parser.parse()) return *error;
    return collected;
}
