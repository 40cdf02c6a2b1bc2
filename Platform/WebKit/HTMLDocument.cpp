/*
 * Turns HTML text into a title and a flat list of styled blocks. parse() makes one forward pass,
 * cutting the input at angle brackets and handing text runs and tags in document order to a
 * Reader. Tags mostly change the Reader's state (block kind, style depths, link, list stack), and
 * text is written into the current block under that state. A block opens when its first content
 * arrives and is trimmed and stored when a block-level tag or the end of input closes it.
 * Malformed markup is tolerated rather than reported.
 */
#include "Platform/WebKit/HTMLDocument.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast matters because std::tolower is undefined for negative char values, which UTF-8
    // bytes can be. The length stays the same, so positions found in the result also fit the
    // original.
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void appendUtf8(std::string& out, uint32_t code) {
    // Zero, surrogates and values above the Unicode range have no valid encoding here and become
    // U+FFFD.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) out += char(code);
    else if (code < 0x800) out += char(0xC0 | (code >> 6)), out += char(0x80 | (code & 0x3F));
    else if (code < 0x10000)
        out += char(0xE0 | (code >> 12)), out += char(0x80 | ((code >> 6) & 0x3F)), out += char(0x80 | (code & 0x3F));
    else
        out += char(0xF0 | (code >> 18)), out += char(0x80 | ((code >> 12) & 0x3F)),
            out += char(0x80 | ((code >> 6) & 0x3F)), out += char(0x80 | (code & 0x3F));
}

// Text with its entities decoded; an unknown or unterminated entity stays as written.
std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t end = text.find(';', i);
        // A semicolon more than 10 bytes on is taken to belong to the text, so a bare ampersand
        // stays. Only the '&' is written here; the loop then copies what follows as ordinary text.
        if (end == std::string_view::npos || end - i > 10) {
            out += '&';
            continue;
        }
        // Lowercased, so "&AMP;" and "&#X41;" work like their lower-case forms.
        const std::string name = lower(text.substr(i + 1, end - i - 1));
        uint32_t code = 0;
        if (name == "amp") code = '&';
        else if (name == "lt") code = '<';
        else if (name == "gt") code = '>';
        else if (name == "quot") code = '"';
        else if (name == "apos") code = '\'';
        else if (name == "nbsp") code = 0xA0;
        else if (name == "copy") code = 0xA9;
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            // Seven digits at most keep std::stoul within 32 bits, and the digit check keeps it
            // from throwing. "&#x41;" has the digits "41" and gives 65, the letter A.
            if (!digits.empty() && digits.size() <= 7 &&
                std::all_of(digits.begin(), digits.end(), [&](char c) { return hex ? std::isxdigit(c) : std::isdigit(c); }))
                code = uint32_t(std::stoul(digits, nullptr, hex ? 16 : 10));
            // A malformed or zero number becomes the replacement character, unlike an unknown
            // name, which keeps code 0 and stays as written.
            if (code == 0) code = 0xFFFD;
        }
        if (code == 0) {
            out += '&';
            continue;
        }
        appendUtf8(out, code);
        // Leaves i on the semicolon; the loop's own increment steps past it.
        i = end;
    }
    return out;
}

struct Tag {
    std::string name; // lower case, without '/'
    bool closing = false;
    std::string attributes;

    // Finds a value by searching the raw attribute text. The wanted name must be lower case, as it
    // is looked up in a lowercased copy, while the value is cut from the original to keep its
    // case. A missing attribute, or one without '=', gives an empty string.
    std::string attribute(std::string_view wanted) const {
        const std::string text = attributes;
        const std::string lowered = lower(text);
        size_t at = 0;
        while ((at = lowered.find(wanted, at)) != std::string::npos) {
            // The name must start the text or follow white space, so "data-href" does not answer
            // for "href".
            const bool startsWord = at == 0 || std::isspace(static_cast<unsigned char>(lowered[at - 1]));
            size_t p = at + wanted.size();
            while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
            if (!startsWord || p >= text.size() || text[p] != '=') {
                at += wanted.size();
                continue;
            }
            ++p;
            while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
            if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
                const size_t close = text.find(text[p], p + 1);
                // A quote that is not closed takes the rest of the tag as the value.
                return decodeEntities(text.substr(p + 1, (close == std::string::npos ? text.size() : close) - p - 1));
            }
            size_t end = p;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            return decodeEntities(text.substr(p, end - p));
        }
        return {};
    }
};

// Collects blocks from the alternating text() and tag() calls. The caller must end with finish(),
// or the last open block is lost.
class Reader {
public:
    HTMLDocument document;

    void text(std::string_view raw) {
        const std::string decoded = decodeEntities(raw);
        // Title text goes to the document and opens no block; its white space is kept.
        if (inTitle_) {
            document.title += decoded;
            return;
        }
        if (preDepth_ > 0) {
            ensureBlock(HTMLBlock::Kind::preformatted);
            // The line break right after <pre> is not part of the text.
            std::string_view body = decoded;
            if (current_.text.empty() && !body.empty() && body.front() == '\n') body.remove_prefix(1);
            append(std::string(body));
            return;
        }
        std::string collapsed;
        for (char c : decoded) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                // White space is only remembered here and written before the next visible
                // character, so runs shrink to one space even across tags.
                pendingSpace_ = true;
                continue;
            }
            // A space is dropped at the start of a block and after a line break. For "a <b>b</b>"
            // the first call writes "a" and the second writes " b".
            if (pendingSpace_ && (!collapsed.empty() || (open_ && !current_.text.empty() && !endsWithSpace())))
                collapsed += ' ';
            pendingSpace_ = false;
            collapsed += c;
        }
        // White space between tags does not open a block, but pendingSpace_ stays set for the text
        // that follows.
        if (collapsed.empty()) return;
        ensureBlock(blockKind_);
        // The space before a link belongs to the text before it, not to the link.
        if (collapsed.front() == ' ' && !link_.empty()) {
            // The link is lifted for this one append, so the space gets a span without it.
            const std::string link = std::exchange(link_, {});
            append(" ");
            link_ = link;
            collapsed.erase(0, 1);
        }
        append(collapsed);
    }

    void tag(const Tag& t) {
        const std::string& n = t.name;
        if (n == "title") {
            inTitle_ = !t.closing;
            return;
        }
        if (n == "h1" || n == "h2" || n == "h3" || n == "p" || n == "div" || n == "li" || n == "pre" || n == "ul" ||
            n == "ol" || n == "blockquote" || n == "tr" || n == "dt" || n == "dd" || n == "h4" || n == "h5" ||
            n == "h6" || n == "hr" || n == "body") {
            // Opening and closing tags both end the current block, so a missing closing tag does
            // not run two paragraphs together.
            finishBlock();
            if (n == "ul" || n == "ol") {
                if (t.closing) {
                    // The check lets a stray closing list tag pass without popping an empty stack.
                    if (!lists_.empty()) lists_.pop_back();
                } else {
                    lists_.push_back({n == "ol", 0});
                }
                blockKind_ = HTMLBlock::Kind::paragraph;
                return;
            }
            if (n == "pre") {
                // Clamped at 0, so a stray closing tag cannot cancel a later opening one.
                preDepth_ = t.closing ? std::max(0, preDepth_ - 1) : preDepth_ + 1;
                blockKind_ = HTMLBlock::Kind::paragraph;
                return;
            }
            // Text after a closing tag falls back to a plain paragraph.
            blockKind_ = HTMLBlock::Kind::paragraph;
            if (t.closing) return;
            if (n == "h1") blockKind_ = HTMLBlock::Kind::heading1;
            else if (n == "h2") blockKind_ = HTMLBlock::Kind::heading2;
            else if (n == "h3" || n == "h4" || n == "h5" || n == "h6") blockKind_ = HTMLBlock::Kind::heading3;
            else if (n == "li") {
                blockKind_ = HTMLBlock::Kind::listItem;
                // An item outside a list is treated as part of a bulleted one.
                if (lists_.empty()) lists_.push_back({false, 0});
                auto& list = lists_.back();
                // Each list level counts for itself: the second item of an ordered list gets "2.",
                // and a list nested inside starts again at "1.".
                ++list.count;
                itemMarker_ = list.ordered ? std::to_string(list.count) + "." : "•";
            }
            return;
        }
        if (n == "br" && !t.closing) {
            ensureBlock(preDepth_ > 0 ? HTMLBlock::Kind::preformatted : blockKind_);
            append("\n");
            // White space waiting before the break is dropped, so it does not turn up on the next
            // line.
            pendingSpace_ = false;
            return;
        }
        // Depths rather than flags: in "<b><strong>x</strong>y</b>" the y is still bold. Stray
        // closing tags stop at 0.
        if (n == "b" || n == "strong") bold_ = std::max(0, bold_ + (t.closing ? -1 : 1));
        else if (n == "i" || n == "em") italic_ = std::max(0, italic_ + (t.closing ? -1 : 1));
        else if (n == "code" || n == "tt") code_ = std::max(0, code_ + (t.closing ? -1 : 1));
        else if (n == "a") {
            if (t.closing) link_.clear(), target_.clear();
            else link_ = t.attribute("href"), target_ = t.attribute("target");
        }
    }

    void finish() { finishBlock(); }

private:
    struct List {
        bool ordered = false;
        int count = 0;
    };

    bool endsWithSpace() const { return !current_.text.empty() && (current_.text.back() == ' ' || current_.text.back() == '\n'); }

    // Does nothing while a block is open, so the kind, list depth and marker are those in force
    // when its first content arrived.
    void ensureBlock(HTMLBlock::Kind kind) {
        if (open_) return;
        open_ = true;
        current_ = HTMLBlock{};
        current_.kind = kind;
        if (kind == HTMLBlock::Kind::listItem) {
            current_.listDepth = int(std::max<size_t>(1, lists_.size()));
            current_.marker = itemMarker_;
        }
    }

    // Adds text under the current style. Span locations and lengths count UTF-8 bytes in the
    // block's text, not characters.
    void append(const std::string& piece) {
        if (piece.empty()) return;
        HTMLSpan span;
        span.location = current_.text.size();
        span.length = piece.size();
        span.bold = bold_ > 0, span.italic = italic_ > 0, span.code = code_ > 0 || preDepth_ > 0;
        span.link = link_, span.target = target_;
        current_.text += piece;
        auto& spans = current_.spans;
        if (!spans.empty()) {
            auto& last = spans.back();
            // Touching pieces of the same style become one span: "ab<!-- x -->cd" arrives as two
            // pieces but gives one span of length 4.
            if (last.location + last.length == span.location && last.bold == span.bold && last.italic == span.italic &&
                last.code == span.code && last.link == span.link && last.target == span.target) {
                last.length += span.length;
                return;
            }
        }
        spans.push_back(std::move(span));
    }

    void finishBlock() {
        // White space at the end of one block must not become a space in the next.
        pendingSpace_ = false;
        if (!open_) return;
        open_ = false;
        auto& text = current_.text;
        // Trailing white space and line breaks end nothing visible.
        size_t keep = text.size();
        while (keep > 0 && (text[keep - 1] == ' ' || text[keep - 1] == '\n')) --keep;
        // A block holding only spaces and breaks is discarded; the next ensureBlock() starts from
        // a fresh one.
        if (keep == 0) return;
        text.resize(keep);
        auto& spans = current_.spans;
        while (!spans.empty() && spans.back().location >= keep) spans.pop_back();
        // Spans must not reach past the trimmed text. "Hi<br>" holds "Hi\n" in a span of length 3,
        // which is cut to 2. Spans lying wholly in the trimmed part were removed just before.
        if (!spans.empty()) spans.back().length = std::min(spans.back().length, keep - spans.back().location);
        document.blocks.push_back(std::move(current_));
    }

    HTMLBlock current_;
    bool open_ = false, pendingSpace_ = false, inTitle_ = false;
    HTMLBlock::Kind blockKind_ = HTMLBlock::Kind::paragraph;
    int preDepth_ = 0, bold_ = 0, italic_ = 0, code_ = 0;
    std::string link_, target_, itemMarker_;
    std::vector<List> lists_;
};

// Skips past the element's closing tag (script and style bodies are never read as markup).
size_t skipRawText(std::string_view html, size_t from, const std::string& name) {
    // Only the part after from is lowercased, so at is relative to it and from is added back
    // below. An element that is not closed swallows the rest of the input.
    const std::string lowered = lower(html.substr(from));
    const size_t at = lowered.find("</" + name);
    if (at == std::string::npos) return html.size();
    const size_t close = html.find('>', from + at);
    return close == std::string_view::npos ? html.size() : close + 1;
}

} // namespace

HTMLDocument HTMLDocument::parse(std::string_view html) {
    Reader reader;
    size_t i = 0;
    while (i < html.size()) {
        const size_t open = html.find('<', i);
        if (open == std::string_view::npos) {
            reader.text(html.substr(i));
            break;
        }
        if (open > i) reader.text(html.substr(i, open - i));
        // Tested before the general tag case, since a comment may contain '>' and must be skipped
        // up to its own end mark.
        if (html.compare(open, 4, "<!--") == 0) {
            const size_t end = html.find("-->", open + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const size_t close = html.find('>', open + 1);
        // A '<' without any later '>' ends the parse; what follows it is dropped, and the text
        // before it has already been read.
        if (close == std::string_view::npos) break;
        std::string_view inside = html.substr(open + 1, close - open - 1);
        // Moved on before the checks below, so every early continue still makes progress.
        i = close + 1;
        // Doctype declarations and processing instructions have no content to show.
        if (inside.empty() || inside[0] == '!' || inside[0] == '?') continue;
        Tag tag;
        if (inside[0] == '/') tag.closing = true, inside.remove_prefix(1);
        size_t nameEnd = 0;
        while (nameEnd < inside.size() && (std::isalnum(static_cast<unsigned char>(inside[nameEnd])))) ++nameEnd;
        tag.name = lower(inside.substr(0, nameEnd));
        // The rest is kept raw and searched only when an attribute is asked for. "br/" gives the
        // name "br" and the attributes "/".
        tag.attributes = std::string(inside.substr(nameEnd));
        if (tag.name.empty()) continue;
        if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
            // Script or style code may contain '<', which would otherwise be read as tags and its
            // text as content.
            i = skipRawText(html, i, tag.name);
            continue;
        }
        reader.tag(tag);
    }
    // Stores a last block that no tag has closed, such as input that is plain text.
    reader.finish();
    return std::move(reader.document);
}
