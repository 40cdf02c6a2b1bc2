#pragma once
// Keyed decoding of an XML answer into value records. A field of a record comes either as an
// attribute of the record's element or as a child element of that name (prefixes are dropped:
// names compare by local name). Texts are trimmed of white space; an element holding only white
// space is the empty text. Integers are decimal text, Booleans true/1 and false/0. A required
// field that is missing, or any field whose text has the wrong form, fails the whole decode:
// a container remembers the failure for every container of the same document.
//
// No DTD is read and no entity beyond the five predefined ones is expanded, so a hostile answer
// can neither fetch anything nor grow without bound.
//
// Containers are light handles that keep their document alive; read them on one thread.

#include "Platform/Foundation/Data.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XMLKeyedContainer {
public:
    // The document's root element (its name is not looked at); none for a body that does not
    // parse or has no element.
    static std::optional<XMLKeyedContainer> root(const Data& body);

    std::optional<std::string> string(const char* key, bool required = false) const;
    std::optional<int64_t> integer(const char* key, bool required = false) const;
    std::optional<bool> boolean(const char* key, bool required = false) const;
    // A nested record: the first child element of that name.
    std::optional<XMLKeyedContainer> nested(const char* key, bool required = false) const;
    // Read only from an attribute.
    std::optional<std::string> attributeString(const char* key, bool required = false) const;
    std::optional<int64_t> attributeInteger(const char* key, bool required = false) const;
    // The child elements of that name, in document order.
    std::vector<XMLKeyedContainer> elements(const char* key) const;
    // The trimmed texts of the child elements of that name, in document order.
    std::vector<std::string> strings(const char* key) const;

    // True once any read of this document failed.
    bool failed() const;

    struct State;

private:
    XMLKeyedContainer(std::shared_ptr<State> state, const void* node) : state_(std::move(state)), node_(node) {}
    std::optional<std::string> raw(const char* key, bool attributesOnly) const;
    std::optional<std::string> missing(bool required) const;

    std::shared_ptr<State> state_;
    const void* node_;
};
