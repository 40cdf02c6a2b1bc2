#pragma once
// A JSON text read by simdjson and handed on as nlohmann's SAX events, so that the readers
// built on those events (JSONSerialization's bounded builder, the one-pass page readers) keep
// their shape and their bounds while the text is scanned at simdjson's rate.
//
// simdjson takes only texts that nlohmann also takes with the same values; every other text
// (bad syntax, nesting past JSONSerialization::maximumDepth, numbers simdjson will not hold,
// a byte-order mark, "-0") is handed to nlohmann's own parser with the same handler, so that
// the refusals, their reasons and their exceptions are the ones the readers always had. The
// whole text is checked before the first event, so a handler never sees a part of a text
// that is then refused by the other parser.
//
// simdjson's buffers grow with the text (a structure index and a tape entry per value, some
// 8 bytes per byte of a list of small numbers) while nlohmann's scan keeps none, so a text
// longer than maximumLength is left to nlohmann too: a list bound (JSON.h) then still keeps an
// answer far longer than asked for from costing memory in proportion to its length.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class JSONEventSink {
public:
    static constexpr std::size_t unknownCount = std::size_t(-1);
    virtual ~JSONEventSink() = default;
    // Each returns false to stop the read.
    virtual bool null() = 0;
    virtual bool boolean(bool value) = 0;
    virtual bool integer(std::int64_t value) = 0;   // negative whole numbers
    virtual bool natural(std::uint64_t value) = 0;  // the other whole numbers
    virtual bool real(double value) = 0;
    virtual bool string(std::string& value) = 0;    // the sink may move from it
    virtual bool key(std::string& name) = 0;
    virtual bool startObject() = 0;
    virtual bool endObject() = 0;
    // `elements`: the array's entry count, or unknownCount (as nlohmann's own parser gives it).
    virtual bool startArray(std::size_t elements) = 0;
    virtual bool endArray() = 0;
};

class JSONEvents {
public:
    static constexpr std::size_t maximumLength = std::size_t(8) << 20;

    enum class Outcome { read, stopped, notRead };
    // Sends the events of `text` when simdjson takes it; notRead (no event sent) otherwise.
    static Outcome read(std::string_view text, JSONEventSink& sink);

    // nlohmann::json::sax_parse(text, sax) with simdjson's scan where it can: the same return,
    // the same events. number_float's text is not given (it is empty); start_array is given
    // the entry count where simdjson knows it.
    template <class Json = nlohmann::json, class Sax> static bool saxParse(std::string_view text, Sax* sax);
};

namespace json_detail {
template <class Sax> class SaxSink final : public JSONEventSink {
public:
    explicit SaxSink(Sax& sax) : sax_(sax) {}
    bool null() override { return sax_.null(); }
    bool boolean(bool value) override { return sax_.boolean(value); }
    bool integer(std::int64_t value) override { return sax_.number_integer(value); }
    bool natural(std::uint64_t value) override { return sax_.number_unsigned(value); }
    bool real(double value) override { return sax_.number_float(value, noText_); }
    bool string(std::string& value) override { return sax_.string(value); }
    bool key(std::string& name) override { return sax_.key(name); }
    bool startObject() override { return sax_.start_object(std::size_t(-1)); }
    bool endObject() override { return sax_.end_object(); }
    bool startArray(std::size_t elements) override { return sax_.start_array(elements); }
    bool endArray() override { return sax_.end_array(); }

private:
    Sax& sax_;
    const std::string noText_;
};
} // namespace json_detail

template <class Json, class Sax> bool JSONEvents::saxParse(std::string_view text, Sax* sax) {
    json_detail::SaxSink<Sax> sink(*sax);
    switch (read(text, sink)) {
    case Outcome::read:
        return true;
    case Outcome::stopped:
        return false;
    case Outcome::notRead:
        break;
    }
    return Json::sax_parse(text.begin(), text.end(), sax);
}
