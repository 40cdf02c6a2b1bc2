/*
 * Parses a body with pugixml and hands out handles that each pair the shared State with a raw node
 * pointer. The shared pointer keeps the nodes alive, and its failed flag collects the failures of
 * all handles. Scalar reads go through raw() and then convert the text; missing() decides whether
 * an absent field counts as a failure. Read a whole record first, then ask failed().
 */
#include "Platform/Foundation/XMLKeyedDecoder.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>

struct XMLKeyedContainer::State {
    pugi::xml_document document;
    bool failed = false;
};

namespace {

// pugixml wants a non-const pointer, hence the const_cast. The handle owns nothing and is good as
// long as the document lives.
pugi::xml_node nodeOf(const void* node) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(node)));
}

// The last colon counts: "s:Key" gives "Key", a name without a colon comes back whole. The result
// points into the argument.
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

std::string trimmed(std::string text) {
    const char* space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Joins the element's direct text and CDATA children before trimming, so " 4<![CDATA[2]]> " reads
// as "42". Text inside nested elements is left out.
std::string textOf(pugi::xml_node element) {
    std::string text;
    for (auto child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return trimmed(std::move(text));
}

// from_chars takes a minus but no plus, so a leading plus is skipped here. "+42" gives 42; "12px"
// stops early and gives none, as does a number beyond 64 bits.
std::optional<int64_t> decimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;
    int64_t value = 0;
    auto [stop, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

} // namespace

std::optional<XMLKeyedContainer> XMLKeyedContainer::root(const Data& body) {
    auto state = std::make_shared<State>();
    const auto& bytes = body.bytes();
    // No parse_doctype: a DTD is skipped unread, and no entity of it is ever expanded.
    unsigned options = pugi::parse_default & ~pugi::parse_doctype;
    // load_buffer copies the bytes, so the document does not depend on the body afterwards.
    auto result = state->document.load_buffer(bytes.data(), bytes.size(), options);
    if (!result) return std::nullopt;
    auto element = state->document.document_element();
    if (!element) return std::nullopt;
    return XMLKeyedContainer(state, element.internal_object());
}

bool XMLKeyedContainer::failed() const {
    return state_->failed;
}

// Returns an empty string optional so that string reads can return it directly; the other reads
// call it for the flag alone.
std::optional<std::string> XMLKeyedContainer::missing(bool required) const {
    if (required) state_->failed = true;
    return std::nullopt;
}

// An attribute wins over a child element of the same name, and the first match in document order
// is taken. Sets no failure itself.
std::optional<std::string> XMLKeyedContainer::raw(const char* key, bool attributesOnly) const {
    auto node = nodeOf(node_);
    for (auto attribute : node.attributes())
        if (std::strcmp(localName(attribute.name()), key) == 0) return trimmed(attribute.value());
    if (attributesOnly) return std::nullopt;
    for (auto child : node.children())
        if (child.type() == pugi::node_element && std::strcmp(localName(child.name()), key) == 0)
            return textOf(child);
    return std::nullopt;
}

std::optional<std::string> XMLKeyedContainer::string(const char* key, bool required) const {
    auto value = raw(key, false);
    return value ? value : missing(required);
}

std::optional<std::string> XMLKeyedContainer::attributeString(const char* key, bool required) const {
    auto value = raw(key, true);
    return value ? value : missing(required);
}

std::optional<int64_t> XMLKeyedContainer::integer(const char* key, bool required) const {
    auto value = raw(key, false);
    if (!value) {
        missing(required);
        return std::nullopt;
    }
    auto number = decimal(*value);
    // Text that is present but not a number fails the decode even when the field is optional.
    if (!number) state_->failed = true;
    return number;
}

std::optional<int64_t> XMLKeyedContainer::attributeInteger(const char* key, bool required) const {
    auto value = raw(key, true);
    if (!value) {
        missing(required);
        return std::nullopt;
    }
    auto number = decimal(*value);
    if (!number) state_->failed = true;
    return number;
}

std::optional<bool> XMLKeyedContainer::boolean(const char* key, bool required) const {
    auto value = raw(key, false);
    if (!value) {
        missing(required);
        return std::nullopt;
    }
    if (*value == "true" || *value == "1") return true;
    if (*value == "false" || *value == "0") return false;
    state_->failed = true;
    return std::nullopt;
}

// The new handle shares state_, so a failure inside the nested record shows on its parent too.
std::optional<XMLKeyedContainer> XMLKeyedContainer::nested(const char* key, bool required) const {
    auto node = nodeOf(node_);
    for (auto child : node.children())
        if (child.type() == pugi::node_element && std::strcmp(localName(child.name()), key) == 0)
            return XMLKeyedContainer(state_, child.internal_object());
    missing(required);
    return std::nullopt;
}

// No match gives an empty list and is not a failure.
std::vector<XMLKeyedContainer> XMLKeyedContainer::elements(const char* key) const {
    std::vector<XMLKeyedContainer> all;
    for (auto child : nodeOf(node_).children())
        if (child.type() == pugi::node_element && std::strcmp(localName(child.name()), key) == 0)
            all.push_back(XMLKeyedContainer(state_, child.internal_object()));
    return all;
}

std::vector<std::string> XMLKeyedContainer::strings(const char* key) const {
    std::vector<std::string> all;
    for (auto child : nodeOf(node_).children())
        if (child.type() == pugi::node_element && std::strcmp(localName(child.name()), key) == 0)
            all.push_back(textOf(child));
    return all;
}
