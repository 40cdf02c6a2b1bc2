#include "Platform/Foundation/JSONEvents.h"

#include "Platform/Foundation/JSON.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

namespace dom = simdjson::dom;

// A parser keeps the buffers of the largest text it read; a thread keeps one only while they
// stay small, so a rare large answer does not hold its buffers for the thread's life.
constexpr std::size_t keptCapacity = std::size_t(1) << 20;
// Small answers one after another share one allocation.
constexpr std::size_t minimumCapacity = std::size_t(64) << 10;

struct ThreadParser {
    std::unique_ptr<dom::parser> parser;
    bool busy = false; // a handler that reads JSON itself gets a parser of its own
};
thread_local ThreadParser threadParser;

// simdjson's own implementation objects are statics of the library, destroyed by exit while a
// worker may still read (a sync pull when the app quits), and a parser made then called into a
// destroyed one. Ours is made once on the heap and never destroyed, every parser is given its
// buffers by it, and the library's active pointer (a plain atomic, which exit leaves alone) is
// set to it for any path inside simdjson that looks there.
// The implementation, made on the heap and released there for the life of the process and past
// it, when this machine runs it.
template <class Implementation> const simdjson::implementation* madeIfSupported() {
    auto candidate = std::make_unique<Implementation>();
    return candidate->supported_by_runtime_system() ? candidate.release() : nullptr;
}

const simdjson::implementation& ownImplementation() {
    static std::once_flag chosen;
    static const simdjson::implementation* ours = nullptr;
    std::call_once(chosen, [] {
        // The library's order of preference, without asking the library's list for it.
#if SIMDJSON_IMPLEMENTATION_ICELAKE
        if (!ours) ours = madeIfSupported<simdjson::icelake::implementation>();
#endif
#if SIMDJSON_IMPLEMENTATION_HASWELL
        if (!ours) ours = madeIfSupported<simdjson::haswell::implementation>();
#endif
#if SIMDJSON_IMPLEMENTATION_WESTMERE
        if (!ours) ours = madeIfSupported<simdjson::westmere::implementation>();
#endif
#if SIMDJSON_IMPLEMENTATION_ARM64
        if (!ours) ours = madeIfSupported<simdjson::arm64::implementation>();
#endif
        if (!ours) ours = madeIfSupported<simdjson::fallback::implementation>();
        simdjson::get_active_implementation() = ours;
    });
    return *ours;
}

// A parser's buffers come from our implementation, so its reads and growth never reach the
// library's statics (allocate of a parser that has them stays inside its own objects).
simdjson::error_code allocate(dom::parser& parser, std::size_t capacity, std::size_t depth) {
    if (!parser.implementation)
        return ownImplementation().create_dom_parser_implementation(capacity, depth, parser.implementation);
    return parser.allocate(capacity, depth);
}

// "-0" is a whole number to nlohmann (number_integer) and a zero simdjson cannot tell from
// "0". A match inside a string only sends the text to nlohmann.
bool mayHoldNegativeZero(std::string_view text) {
    const char* at = text.data();
    const char* end = at + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, '-', std::size_t(end - at))))) {
        ++at;
        if (at == end || *at != '0') continue;
        const char* next = at + 1;
        if (next == end) return true;
        switch (*next) {
        case ' ': case '\t': case '\r': case '\n': case ',': case ']': case '}':
            return true;
        default:
            break;
        }
    }
    return false;
}

// The document's events, in text order, without recursion: one frame per open container.
JSONEvents::Outcome send(dom::element root, JSONEventSink& sink) {
    struct Frame {
        bool object;
        dom::array::iterator item, itemsEnd;
        dom::object::iterator member, membersEnd;
    };
    std::vector<Frame> open;
    std::string text;
    // One value; a container is opened and left for the loop below.
    auto value = [&](dom::element element) -> bool {
        switch (element.type()) {
        case dom::element_type::ARRAY: {
            dom::array array = element.get_array().value_unsafe();
            open.push_back({false, array.begin(), array.end(), {}, {}});
            // The tape's count stops at 0xFFFFFF: a count there may be larger.
            const std::size_t count = array.size();
            return sink.startArray(count < 0xFFFFFF ? count : JSONEventSink::unknownCount);
        }
        case dom::element_type::OBJECT: {
            dom::object object = element.get_object().value_unsafe();
            open.push_back({true, {}, {}, object.begin(), object.end()});
            return sink.startObject();
        }
        case dom::element_type::INT64: {
            const std::int64_t whole = element.get_int64().value_unsafe();
            return whole < 0 ? sink.integer(whole) : sink.natural(std::uint64_t(whole));
        }
        case dom::element_type::UINT64:
            return sink.natural(element.get_uint64().value_unsafe());
        case dom::element_type::DOUBLE:
            return sink.real(element.get_double().value_unsafe());
        case dom::element_type::STRING:
            text.assign(element.get_string().value_unsafe());
            return sink.string(text);
        case dom::element_type::BOOL:
            return sink.boolean(element.get_bool().value_unsafe());
        case dom::element_type::NULL_VALUE:
            return sink.null();
        }
        return false;
    };
    if (!value(root)) return JSONEvents::Outcome::stopped;
    while (!open.empty()) {
        Frame& frame = open.back();
        bool more;
        if (frame.object) {
            if (frame.member == frame.membersEnd) {
                open.pop_back();
                more = sink.endObject();
            } else {
                const dom::key_value_pair member = *frame.member;
                ++frame.member;
                text.assign(member.key);
                more = sink.key(text) && value(member.value);
            }
        } else if (frame.item == frame.itemsEnd) {
            open.pop_back();
            more = sink.endArray();
        } else {
            const dom::element item = *frame.item;
            ++frame.item;
            more = value(item);
        }
        if (!more) return JSONEvents::Outcome::stopped;
    }
    return JSONEvents::Outcome::read;
}

} // namespace

JSONEvents::Outcome JSONEvents::read(std::string_view text, JSONEventSink& sink) {
    // An empty text (maybe with no buffer at all) is nlohmann's to refuse.
    if (text.empty() || text.size() > maximumLength || mayHoldNegativeZero(text))
        return Outcome::notRead;
    ThreadParser& mine = threadParser;
    std::unique_ptr<dom::parser> own;
    dom::parser* parser;
    if (mine.busy) {
        own = std::make_unique<dom::parser>();
        parser = own.get();
    } else {
        if (!mine.parser) mine.parser = std::make_unique<dom::parser>();
        parser = mine.parser.get();
    }
    // Bounded as the builders bound it: a deeper text is refused by nlohmann, with its reason.
    if (parser->max_depth() != std::size_t(JSONSerialization::maximumDepth) ||
        parser->capacity() < text.size()) {
        if (allocate(*parser, std::max(text.size(), minimumCapacity), std::size_t(JSONSerialization::maximumDepth)) !=
            simdjson::SUCCESS)
            return Outcome::notRead;
    }
    dom::element root;
    if (parser->parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return Outcome::notRead;
    if (own) return send(root, sink);
    mine.busy = true;
    struct Release {
        ThreadParser& mine;
        ~Release() {
            mine.busy = false;
            if (mine.parser->capacity() > keptCapacity) mine.parser.reset();
        }
    } release{mine};
    return send(root, sink);
}
