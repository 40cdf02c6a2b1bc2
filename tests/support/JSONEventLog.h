// A JSON text's events written down, from nlohmann's own parser or from JSONEvents, so that a
// test or a fuzzer can hold the two readings side by side.
#pragma once

#include "Platform/Foundation/JSONEvents.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct JSONEventLog {
    struct Event {
        char kind; // n b i u d s k { } [ ]
        std::uint64_t bits = 0;
        std::string text;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    // Stops the read at this event (counted from 1); 0 reads to the end.
    std::size_t stopAt = 0;

    bool add(char kind, std::uint64_t bits = 0, std::string text = {}) {
        events.push_back({kind, bits, std::move(text)});
        return stopAt == 0 || events.size() < stopAt;
    }
    static std::uint64_t bitsOf(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }

    // nlohmann's SAX handler.
    bool null() { return add('n'); }
    bool boolean(bool v) { return add('b', v); }
    bool number_integer(std::int64_t v) { return add('i', std::uint64_t(v)); }
    bool number_unsigned(std::uint64_t v) { return add('u', v); }
    bool number_float(double v, const std::string&) { return add('d', bitsOf(v)); }
    bool string(std::string& v) { return add('s', 0, v); }
    bool binary(std::vector<std::uint8_t>&) { return add('x'); }
    bool start_object(std::size_t) { return add('{'); }
    bool key(std::string& v) { return add('k', 0, v); }
    bool end_object() { return add('}'); }
    bool start_array(std::size_t) { return add('['); }
    bool end_array() { return add(']'); }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        events.clear();
        return false;
    }
};

// The same log as a sink of JSONEvents.
class JSONEventLogSink final : public JSONEventSink {
public:
    explicit JSONEventLogSink(JSONEventLog& log) : log_(log) {}
    bool null() override { return log_.null(); }
    bool boolean(bool v) override { return log_.boolean(v); }
    bool integer(std::int64_t v) override { return log_.number_integer(v); }
    bool natural(std::uint64_t v) override { return log_.number_unsigned(v); }
    bool real(double v) override { return log_.number_float(v, {}); }
    bool string(std::string& v) override { return log_.string(v); }
    bool key(std::string& v) override { return log_.key(v); }
    bool startObject() override { return log_.start_object(0); }
    bool endObject() override { return log_.end_object(); }
    bool startArray(std::size_t elements) override { return log_.start_array(elements); }
    bool endArray() override { return log_.end_array(); }

private:
    JSONEventLog& log_;
};
