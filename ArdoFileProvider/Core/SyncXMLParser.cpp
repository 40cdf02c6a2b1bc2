/*
 * Parses an XML answer with pugixml and flattens it into a map from element name to text. parse()
 * loads the document, walks it with gather(), which records each element through gatherText(), and
 * then calls the completion before returning. collect() wraps these steps for callers that want
 * the map directly.
 */
#include "ArdoFileProvider/Core/SyncXMLParser.h"

#include "Platform/Foundation/CocoaError.h"

#include <pugixml.hpp>

SyncXMLParser::SyncXMLParser(Data data, Completion completion)
    : data_(std::move(data)), completion_(std::move(completion)) {}

namespace {

// Only direct children count: <a>x<b>y</b>z</a> gives "xz" for a, and b gets its "y" when the walk
// reaches it.
void gatherText(const pugi::xml_node& element, std::map<std::string, std::string>& result) {
    std::string text;
    // Kept apart from the text so that an empty CDATA section still makes an entry with an empty
    // string.
    bool hasText = false;
    for (const auto& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
            hasText = true;
        }
    }
    // A later element of the same name overwrites the entry, but one without text leaves it:
    // <a>1</a><a/> inside a root still gives "1".
    if (hasText) result[element.name()] = text;
}

// Every element in document order, without recursion: a hostile answer nests as deep as it
// likes, and a walk of one call per level ran out of stack at 50 000. False past the bound.
bool gather(const pugi::xml_document& document, std::map<std::string, std::string>& result) {
    int depth = 0; // elements open above `node`
    for (pugi::xml_node node = document.first_child(); node;) {
        if (node.type() == pugi::node_element) {
            // The outermost element has depth 0, so 512 nested elements pass and the 513th is
            // refused.
            if (depth >= SyncXMLParser::maximumDepth) return false;
            gatherText(node, result);
            if (node.first_child()) {
                node = node.first_child();
                ++depth;
                continue;
            }
        }
        // Climbs until a node has a next sibling or is at the top level, undoing one depth step
        // per level. In <a><b>1</b><c/></a> the text "1" is at depth 2; one climb reaches b at
        // depth 1, whose sibling is c. From c it climbs to a, which has no sibling, and the walk
        // ends.
        while (!node.next_sibling() && node.parent() != document) {
            node = node.parent();
            --depth;
        }
        node = node.next_sibling();
    }
    return true;
}

} // namespace

Status SyncXMLParser::parse() {
    if (used_)
        return NSError(NSCocoaErrorDomain, 1, {{NSLocalizedDescriptionKey, "The parser was used already."}});
    // Set before loading, so a failed parse uses up the parser too.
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
    if (!gather(document, result))
        return NSError(
            NSCocoaErrorDomain, 4864 /* NSXMLParserReadingError */,
            {{NSLocalizedDescriptionKey, "The XML answer could not be read: elements nested deeper than " +
                                             std::to_string(maximumDepth) + " levels"}});
    // Runs synchronously, and only after the whole walk succeeded, so the receiver never sees a
    // partial map.
    if (completion_) completion_(result);
    return std::nullopt;
}

Result<std::map<std::string, std::string>> SyncXMLParser::collect(const Data& data) {
    std::map<std::string, std::string> collected;
    // Capturing the local by reference works because the completion runs inside parse(), while
    // this frame is alive.
    SyncXMLParser parser(data, [&](const auto& result) { collected = result; });
    if (auto error = parser.parse()) return *error;
    return collected;
}
