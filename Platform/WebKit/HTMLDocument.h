#pragma once
// The part of HTML that the app's own local pages use, read into blocks of styled text:
// headings h1-h3, paragraphs, ordered and unordered list items, preformatted text, links
// (with their target), bold, italic, code and line breaks. Scripts and styles are dropped
// unread; other tags are ignored with their text kept. Entities: the named five, &nbsp;,
// &copy; and numeric ones. Never throws: bad markup gives whatever text it holds.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct HTMLSpan {
    size_t location = 0, length = 0; // bytes of the block's text
    bool bold = false, italic = false, code = false;
    std::string link;   // href, empty when the span is no link
    std::string target; // the link's target ("_blank" asks for a new window)
};

struct HTMLBlock {
    enum class Kind { paragraph, heading1, heading2, heading3, listItem, preformatted };
    Kind kind = Kind::paragraph;
    std::string text;           // collapsed white space, except in preformatted text
    std::vector<HTMLSpan> spans; // in text order, not overlapping
    int listDepth = 0;          // list items: 1 for a top-level list
    std::string marker;         // list items: "•" or "3."
};

struct HTMLDocument {
    std::string title;
    std::vector<HTMLBlock> blocks;

    static HTMLDocument parse(std::string_view html);
};
