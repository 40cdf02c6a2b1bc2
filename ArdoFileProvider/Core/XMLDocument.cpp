/*
 * Parses XML text with pugixml and answers questions about its elements through light handles.
 * XMLDocument's functions load the text into a document on the heap and hand out XMLElement
 * values, each holding a shared pointer to that document and a raw pointer to one node. An
 * accessor wraps the node pointer in a temporary pugi::xml_node and reads from it; an element it
 * returns gets the same document pointer, so it stays usable after the handle it came from is
 * gone. Nothing here changes a tree once it is parsed.
 */
#include "ArdoFileProvider/Core/XMLDocument.h"

#include <pugixml.hpp>

#include <sstream>

namespace {

// Returns a view into the caller's characters, so it allocates nothing and lives only as long as
// they do: "  a b \n" gives "a b", and blanks alone give an empty view.
std::string_view trimmed(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool isText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

std::string XMLElement::name() const {
    return pugi::xml_node(node_).name();
}

std::string_view XMLElement::nameView() const {
    return pugi::xml_node(node_).name();
}

std::optional<std::string> XMLElement::value() const {
    // Nearly always one text child: read it in place rather than joining.
    pugi::xml_node only;
    int texts = 0;
    for (const auto& child : pugi::xml_node(node_).children())
        if (isText(child) && ++texts == 1) only = child;
    // No text child and blank text give the same answer, so a caller cannot tell <a/> from <a>
    // </a> here.
    if (texts == 0) return std::nullopt;
    if (texts == 1) {
        auto text = trimmed(only.value());
        if (text.empty()) return std::nullopt;
        return std::string(text);
    }
    // Joining comes before trimming, so blanks where two pieces meet survive: <n>a
    // <![CDATA[b]]></n> gives "a b", where trimming each piece would give "ab".
    std::string joined;
    for (const auto& child : pugi::xml_node(node_).children())
        if (isText(child)) joined += child.value();
    auto text = trimmed(joined);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::string XMLElement::text() const {
    std::string joined;
    for (const auto& child : pugi::xml_node(node_).children())
        if (isText(child)) joined += child.value();
    return joined;
}

std::optional<std::string_view> XMLElement::soleTextView() const {
    pugi::xml_node only;
    for (const auto& child : pugi::xml_node(node_).children())
        if (isText(child)) {
            // A second piece cannot be shown as one view without copying, so the search ends and
            // the caller has to turn to text().
            if (only) return std::nullopt;
            only = child;
        }
    // No text at all is an empty view and not none, which leaves none to mean only that the text
    // is in pieces.
    if (!only) return std::string_view();
    return std::string_view(only.value());
}

std::optional<std::string> XMLElement::attribute(const std::string& name) const {
    auto found = pugi::xml_node(node_).attribute(name.c_str());
    // An attribute written as x="" is found and gives an empty string; only a missing one gives
    // none.
    if (!found) return std::nullopt;
    return std::string(found.value());
}

std::vector<XMLElement> XMLElement::children(const std::string& name) const {
    std::vector<XMLElement> elements;
    for (const auto& child : pugi::xml_node(node_).children(name.c_str()))
        elements.push_back(XMLElement(document_, child.internal_object()));
    return elements;
}

std::vector<XMLElement> XMLElement::children() const {
    std::vector<XMLElement> elements;
    // Without a name to match, the walk also meets text and CDATA nodes, so the type has to be
    // checked.
    for (const auto& child : pugi::xml_node(node_).children())
        if (child.type() == pugi::node_element) elements.push_back(XMLElement(document_, child.internal_object()));
    return elements;
}

std::optional<XMLElement> XMLElement::firstChildElement() const {
    for (auto child = pugi::xml_node(node_).first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) return XMLElement(document_, child.internal_object());
    return std::nullopt;
}

std::optional<XMLElement> XMLElement::nextSiblingElement() const {
    for (auto sibling = pugi::xml_node(node_).next_sibling(); sibling; sibling = sibling.next_sibling())
        if (sibling.type() == pugi::node_element) return XMLElement(document_, sibling.internal_object());
    return std::nullopt;
}

std::optional<XMLElement> XMLElement::soleChild(const std::string& name) const {
    auto first = pugi::xml_node(node_).child(name.c_str());
    // Looking for a next sibling of the same name finds a duplicate without counting; siblings
    // with other names do not matter.
    if (!first || first.next_sibling(name.c_str())) return std::nullopt;
    return XMLElement(document_, first.internal_object());
}

std::optional<XMLElement> XMLElement::child(const std::string& name) const {
    auto found = pugi::xml_node(node_).child(name.c_str());
    if (!found) return std::nullopt;
    return XMLElement(document_, found.internal_object());
}

std::string XMLElement::xmlString() const {
    std::ostringstream out;
    // The raw format adds no indentation or line breaks, so the output gains no white space that
    // the tree does not hold.
    pugi::xml_node(node_).print(out, "", pugi::format_raw);
    return out.str();
}

bool XMLElement::isBare() const {
    pugi::xml_node node(node_);
    // Text counts as a child: <a/> and <a></a> are bare, <a>x</a> and <a b=""/> are not.
    return !node.first_child() && !node.first_attribute();
}

namespace {
// No parse_doctype: a DOCTYPE is skipped unread, so no entity it declares exists, and a
// reference to one stays as written. Only the five predefined entities and character
// references expand.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;
} // namespace

std::vector<XMLElement> XMLDocument::topLevelElements(const Data& data) {
    return topLevelElements(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::vector<XMLElement> XMLDocument::topLevelElements(std::string_view text) {
    auto document = std::make_shared<pugi::xml_document>();
    // A failed parse keeps the nodes read before the error. Text of white space alone is kept:
    // it is an element's text as written.
    document->load_buffer(text.data(), text.size(), kParseOptions | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    // The handles share ownership through this const pointer, so the tree outlives this function
    // for as long as one of them exists. The input text may go at once, as load_buffer parses its
    // own copy.
    std::shared_ptr<const pugi::xml_document> shared = document;
    std::vector<XMLElement> elements;
    for (const auto& child : document->children())
        if (child.type() == pugi::node_element) elements.push_back(XMLElement(shared, child.internal_object()));
    return elements;
}

std::optional<XMLElement> XMLDocument::rootElement(const Data& data) {
    return rootElement(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<XMLElement> XMLDocument::rootElement(std::string_view text) {
    auto document = std::make_shared<pugi::xml_document>();
    // Unlike topLevelElements, this leaves out parse_ws_pcdata, so the layout between tags makes
    // no nodes and <a> </a> comes out without a child.
    unsigned options = kParseOptions;
    auto parsed = document->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    // A parse error drops the whole tree, including elements that were read before it.
    if (!parsed) return std::nullopt;
    auto root = document->document_element();
    if (!root) return std::nullopt;
    return XMLElement(std::shared_ptr<const pugi::xml_document>(document), root.internal_object());
}
