#pragma once
// A read-only XML tree for server answers whose dialect varies (WebDAV multistatus bodies).
// No namespace processing: element names keep their prefixes ("D:response", "lp1:getetag"),
// so callers match names themselves. No DTD is read and no entity beyond the five predefined
// ones is expanded: a hostile body can neither fetch anything nor grow without bound.
//
// An XMLElement is a light handle into its document and keeps the document alive; handles
// may be copied and read from any thread, as nothing changes after parsing.

#include "Platform/Foundation/Data.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

class XMLElement {
public:
    std::string name() const;
    // The same without a copy; valid while this element (or any handle of its document) lives.
    std::string_view nameView() const;
    // The element's own text (its text and CDATA children, joined), trimmed of white space
    // and line ends; none when that leaves nothing.
    std::optional<std::string> value() const;
    // The element's own text exactly as written: its text and CDATA children joined in document
    // order, entities replaced, nothing trimmed; "" when it has none. Text inside child elements
    // does not count.
    std::string text() const;
    // text() without a copy, for the usual element of at most one text child: valid while a
    // handle of its document lives. None when the text comes in pieces (text() joins them).
    std::optional<std::string_view> soleTextView() const;
    // The attribute named exactly `name`, as written (entities replaced); none when absent.
    std::optional<std::string> attribute(const std::string& name) const;
    // Child elements in document order.
    std::vector<XMLElement> children() const;
    // The first child element, and the next element among this one's siblings: a walk over
    // the children that builds no list (a listing's body has thousands).
    std::optional<XMLElement> firstChildElement() const;
    std::optional<XMLElement> nextSiblingElement() const;
    // The child elements named exactly `name`, in document order.
    std::vector<XMLElement> children(const std::string& name) const;
    // The one child element named exactly `name`; none when there is none or more than one.
    std::optional<XMLElement> soleChild(const std::string& name) const;
    // The first child element named exactly `name`.
    std::optional<XMLElement> child(const std::string& name) const;
    // The element written back out: its name, attributes and children.
    std::string xmlString() const;
    // No attributes and no content at all: xmlString() would give the name alone.
    bool isBare() const;

private:
    friend class XMLDocument;
    XMLElement(std::shared_ptr<const pugi::xml_document> document, pugi::xml_node_struct* node)
        : document_(std::move(document)), node_(node) {}

    std::shared_ptr<const pugi::xml_document> document_;
    pugi::xml_node_struct* node_;
};

class XMLDocument {
public:
    // The root element of a well-formed body; none for anything else.
    static std::optional<XMLElement> rootElement(const Data& data);
    static std::optional<XMLElement> rootElement(std::string_view text);
    // The top-level elements of a UTF-8 text, also of one that is not well formed: the elements
    // read before the error are kept (side files written by hand are often cut short), and so is
    // text of white space alone.
    static std::vector<XMLElement> topLevelElements(const Data& data);
    static std::vector<XMLElement> topLevelElements(std::string_view text);
};
