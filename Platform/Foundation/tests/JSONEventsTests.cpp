#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/JSONEvents.h"
#include "tests/support/HostileJSON.h"
#include "tests/support/JSONEventLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Outcome = JSONEvents::Outcome;

// nlohmann's values compare a whole number with an unsigned one as equal; readers ask which.
bool sameReading(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameReading(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameReading(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float()) return JSONEventLog::bitsOf(a.get<double>()) == JSONEventLog::bitsOf(b.get<double>());
    return a == b;
}

// The reading as it was: nlohmann's parser under the same bounded builder.
nlohmann::json nlohmannReading(std::string_view text, bool& tooDeep) {
    json_detail::BoundedBuilder<nlohmann::json> builder(false, nullptr);
    const bool read = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    tooDeep = builder.tooDeep;
    if (!read || builder.failed || tooDeep) return nlohmann::json(nlohmann::json::value_t::discarded);
    return std::move(builder.root);
}

// Every text either is read by simdjson with exactly nlohmann's events, or is left to nlohmann
// (which then reads it as before). Both kinds of text are here, with the values nlohmann gives.
TEST(JSONEventsTests, ATextIsReadWithNlohmannsEventsOrLeftToIt) {
    struct Case {
        std::string text;
        Outcome simdjson;
    };
    const std::string page = R"({"MediaContainer":{"size":2,"Metadata":[)"
                             R"({"ratingKey":"1","title":"Caf\u00e9 \ud83c\udfac","addedAt":1700000000,)"
                             R"("rating":7.5,"originallyAvailableAt":"2023-05-01","viewOffset":-1,)"
                             R"("Genre":[{"tag":"Drama"}],"hidden":false,"thumb":null},{"ratingKey":"2"}]}})";
    // Longer than simdjson is given: nlohmann's scan reads past a list's bound in no memory.
    const std::string entry = "\"" + std::string(1000, 'x') + "\",";
    std::string longList = "[";
    while (longList.size() <= JSONEvents::maximumLength)
        longList += entry;
    longList += "0]";
    const Case cases[] = {
        {page, Outcome::read},
        {R"([0, 1, -1, 9223372036854775807, 9223372036854775808, 18446744073709551615])", Outcome::read},
        {R"([-9223372036854775808, 1.0, 1E5, -0.0, 2.5e-3, -1e-400, 0.1e-999])", Outcome::read},
        {R"({"a":1,"a":"two","b":{}, "c":[], "d":"\u0000\n\"\\\/"})", Outcome::read},
        {R"("a-0 b")", Outcome::notRead}, // harmless: nlohmann reads it the same
        {"5", Outcome::read},
        {"\"text\"", Outcome::read},
        {" \t\r\n[true] \n", Outcome::read},
        {deeplyNestedJSON(JSONSerialization::maximumDepth), Outcome::read},
        // Whole numbers nlohmann keeps apart from simdjson's.
        {"-0", Outcome::notRead},
        {"[-0]", Outcome::notRead},
        {R"({"a":-0,"b":1})", Outcome::notRead},
        {"18446744073709551616", Outcome::notRead},        // a real number to nlohmann
        {"-9223372036854775809", Outcome::notRead},        // the same
        {"123456789012345678901234567890", Outcome::notRead},
        {"\xEF\xBB\xBF{\"a\":1}", Outcome::notRead},       // nlohmann skips the byte-order mark
        // Refused by both.
        {"1e400", Outcome::notRead},
        {"", Outcome::notRead},
        {"   ", Outcome::notRead},
        {"[1,]", Outcome::notRead},
        {"{\"a\" 1}", Outcome::notRead},
        {"1 2", Outcome::notRead},
        {"[1", Outcome::notRead},
        {"\"\\udc00\"", Outcome::notRead},
        {"\"\\ud800\"", Outcome::notRead},
        {"\"\\ud800\\u0041\"", Outcome::notRead},
        {"\"\xFF\"", Outcome::notRead},
        {"\"\xC0\xAF\"", Outcome::notRead},                // overlong
        {"\"\xED\xA0\x80\"", Outcome::notRead},            // a surrogate as UTF-8
        {"\"tab\there\"", Outcome::notRead},
        {"[01]", Outcome::notRead},
        {"nul", Outcome::notRead},
        {std::string("[1]\0", 4), Outcome::notRead},
        {"/* note */ 1", Outcome::notRead},
        {deeplyNestedJSON(JSONSerialization::maximumDepth + 1), Outcome::notRead},
        {deeplyNestedJSON(100'000), Outcome::notRead},
        {longList, Outcome::notRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        JSONEventLog theirs, ours;
        const bool accepted = nlohmann::json::sax_parse(c.text.begin(), c.text.end(), &theirs);
        JSONEventLogSink sink(ours);
        const Outcome outcome = JSONEvents::read(c.text, sink);
        EXPECT_EQ(outcome, c.simdjson);
        if (outcome == Outcome::read) {
            EXPECT_TRUE(accepted);
            EXPECT_EQ(ours.events, theirs.events);
        } else {
            EXPECT_TRUE(ours.events.empty()) << "events sent for a text that was not read";
        }
        // And the reading every caller gets is the one it always had.
        bool tooDeep = false, tooDeepBefore = false;
        const auto now = JSONSerialization::boundedParse<nlohmann::json>(c.text, false, tooDeep);
        const auto before = nlohmannReading(c.text, tooDeepBefore);
        EXPECT_EQ(tooDeep, tooDeepBefore);
        EXPECT_EQ(now.is_discarded(), before.is_discarded());
        if (!now.is_discarded() && !before.is_discarded()) {
            EXPECT_TRUE(sameReading(now, before)) << now.dump();
        }
    }
    JSONEventLog none;
    JSONEventLogSink noneSink(none);
    EXPECT_EQ(JSONEvents::read(std::string_view(), noneSink), Outcome::notRead);
    EXPECT_TRUE(JSONSerialization::parsed(std::string_view()).is_discarded());
}

// A handler that stops the read gets no event after it, and the read says it was stopped, as
// nlohmann's sax_parse returns false then.
TEST(JSONEventsTests, AHandlerThatStopsEndsTheRead) {
    const std::string text = R"({"a":[1,2,{"b":"c"}],"d":true})";
    JSONEventLog whole;
    JSONEventLogSink wholeSink(whole);
    ASSERT_EQ(JSONEvents::read(text, wholeSink), Outcome::read);
    for (std::size_t stop = 1; stop <= whole.events.size(); ++stop) {
        JSONEventLog part;
        part.stopAt = stop;
        JSONEventLogSink sink(part);
        EXPECT_EQ(JSONEvents::read(text, sink), Outcome::stopped) << stop;
        EXPECT_EQ(part.events.size(), stop);
        EXPECT_TRUE(std::equal(part.events.begin(), part.events.end(), whole.events.begin()));
        JSONEventLog viaSax;
        viaSax.stopAt = stop;
        EXPECT_FALSE(JSONEvents::saxParse(text, &viaSax));
    }
}

namespace {

// Each array's count as given, and its entries as they came.
struct ArrayCounts {
    struct Open {
        bool array;
        std::size_t given = 0;
        std::size_t seen = 0;
    };
    std::vector<Open> open;
    std::vector<std::pair<std::size_t, std::size_t>> arrays; // given, seen; as they end
    bool entry() {
        if (!open.empty() && open.back().array) ++open.back().seen;
        return true;
    }
    bool null() { return entry(); }
    bool boolean(bool) { return entry(); }
    bool number_integer(std::int64_t) { return entry(); }
    bool number_unsigned(std::uint64_t) { return entry(); }
    bool number_float(double, const std::string&) { return entry(); }
    bool string(std::string&) { return entry(); }
    bool binary(std::vector<std::uint8_t>&) { return entry(); }
    bool key(std::string&) { return true; }
    bool start_object(std::size_t) {
        entry();
        open.push_back({false});
        return true;
    }
    bool end_object() {
        open.pop_back();
        return true;
    }
    bool start_array(std::size_t elements) {
        entry();
        open.push_back({true, elements});
        return true;
    }
    bool end_array() {
        arrays.emplace_back(open.back().given, open.back().seen);
        open.pop_back();
        return true;
    }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }
};

} // namespace

// A reader makes room for an array's entries from the count it is given, so the count must be
// exactly the entries that follow, at every depth; a text left to nlohmann gives none.
TEST(JSONEventsTests, AnArraysCountIsThatOfTheEntriesThatFollow) {
    std::string wide = R"({"MediaContainer":{"Metadata":[)";
    for (int i = 0; i < 70'000; ++i)
        wide += i ? R"(,{"ratingKey":"1","Genre":[{"tag":"a"},{"tag":"b"}]})" : R"({"ratingKey":"1"})";
    wide += "]}}";
    const std::string texts[] = {
        "[]",
        "[1]",
        R"([1, "[2,3]", [], {}, null, true, -2, 2.5, "\u005d"])",
        R"({"a":[[1,2],[[]],[{"b":[null,true,false]}]],"c":[{"d":[]},[[[4]]]]})",
        wide,
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        ArrayCounts counts;
        ASSERT_TRUE(JSONEvents::saxParse(text, &counts));
        ASSERT_FALSE(counts.arrays.empty());
        for (const auto& [given, seen] : counts.arrays)
            EXPECT_EQ(given, seen);
    }
    // "-0" keeps this one from simdjson.
    ArrayCounts counts;
    ASSERT_TRUE(JSONEvents::saxParse(std::string_view(R"([[1,-0],[]])"), &counts));
    ASSERT_EQ(counts.arrays.size(), 3u);
    for (const auto& [given, seen] : counts.arrays)
        EXPECT_EQ(given, JSONEventSink::unknownCount);
}

// A handler may read JSON itself (a mapping that decodes a member's text) while the outer text's
// events are still being sent: the thread's parser holds the outer document meanwhile. A text
// larger than the parser keeps for its thread is read in between, too.
TEST(JSONEventsTests, AHandlerReadsJSONWhileItsOwnTextIsBeingRead) {
    class Nested final : public JSONEventSink {
    public:
        std::vector<std::string> seen;
        std::string large;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool integer(std::int64_t) override { return true; }
        bool natural(std::uint64_t) override { return true; }
        bool real(double) override { return true; }
        bool string(std::string& value) override {
            const auto inner = JSONSerialization::parsed(value);
            seen.push_back(inner.is_discarded() ? "?" : inner.dump());
            const auto big = JSONSerialization::parsed(large);
            return big.is_array() && big.size() == 200'000;
        }
        bool key(std::string&) override { return true; }
        bool startObject() override { return true; }
        bool endObject() override { return true; }
        bool startArray(std::size_t) override { return true; }
        bool endArray() override { return true; }
    } sink;
    sink.large = "[";
    for (int i = 0; i < 200'000; ++i)
        sink.large += i ? ",\"entry\"" : "\"entry\"";
    sink.large += "]";
    ASSERT_GT(sink.large.size(), std::size_t(1) << 20);
    const std::string outer = R"(["{\"a\":[1,2]}", {"k":"[true,null]"}, "not json", "\"x\""])";
    ASSERT_EQ(JSONEvents::read(outer, sink), Outcome::read);
    EXPECT_EQ(sink.seen, (std::vector<std::string>{R"({"a":[1,2]})", "[true,null]", "?", "\"x\""}));
    // The thread reads on afterwards as before.
    EXPECT_EQ(JSONSerialization::parsed(outer).dump(), nlohmann::json::parse(outer).dump());
}

// Reading JSON while the process exits (a sync still pulling when the app quits). exit destroys
// what the JSON library made on first use like any other static; a read that reached one of
// those then aborted with "pure virtual method called". Every shape runs in a process of its
// own, many times, and must end as exit asks with no such report.
namespace exitreads {

// Trivially destructible, so still there while exit runs its handlers.
std::atomic<bool> exiting{false};
std::atomic<int> readsDuringExit{0};
std::atomic<int> readsNeeded{0};
std::atomic<int> workersStarted{0};

constexpr std::string_view smallText = R"({"MediaContainer":{"size":1,"Metadata":[{"ratingKey":"7","title":"A"}]}})";

// Larger than a thread keeps its parser for, so each read of it makes a parser anew. Never
// destroyed: it is read past the end of main.
const std::string& largeText() {
    static const std::string* text = [] {
        auto* made = new std::string("[");
        while (made->size() < (std::size_t(3) << 20))
            *made += made->size() > 1 ? ",\"entry\"" : "\"entry\"";
        *made += "]";
        return made;
    }();
    return *text;
}

// One read checked against its text; a wrong reading ends the process with its own status.
void readChecked(std::string_view text) {
    const auto value = JSONSerialization::parsed(text);
    const bool right = text == smallText ? value["MediaContainer"]["Metadata"][0]["ratingKey"] == "7"
                                         : value.is_array() && value.size() > 100'000;
    if (!right) std::_Exit(3);
    if (exiting) ++readsDuringExit;
}

// Registered before anything reads JSON, so it runs after every static made since is gone;
// it holds exit there until the reads it waits for are done. Bounded: a read that never
// happens ends the process with its own status.
void holdExitForReads() {
    exiting = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readsDuringExit < readsNeeded) {
        if (std::chrono::steady_clock::now() > deadline) std::_Exit(4);
        std::this_thread::yield();
    }
}

void waitForExit() {
    while (!exiting)
        std::this_thread::yield();
}

enum class Shape { workersReadingInALoop, firstReadOfAThreadDuringExit, parserMadeBeforeAndReusedDuringExit };

[[noreturn]] void exitWhileReading(Shape shape) {
    std::atexit(holdExitForReads);
    largeText();
    switch (shape) {
    case Shape::workersReadingInALoop:
        readsNeeded = 12;
        for (int i = 0; i < 3; ++i)
            std::thread([] {
                ++workersStarted;
                for (;;) {
                    readChecked(smallText);
                    readChecked(largeText());
                }
            }).detach();
        break;
    case Shape::firstReadOfAThreadDuringExit:
        readsNeeded = 2;
        readChecked(smallText); // the library's objects are made here, on the main thread
        std::thread([] {
            ++workersStarted;
            waitForExit();
            readChecked(smallText);
            readChecked(largeText());
        }).detach();
        break;
    case Shape::parserMadeBeforeAndReusedDuringExit:
        readsNeeded = 4;
        std::thread([] {
            readChecked(smallText);
            ++workersStarted;
            waitForExit();
            readChecked(smallText);  // the parser made before
            readChecked(largeText()); // grown, then dropped
            readChecked(largeText()); // made anew
            readChecked(smallText);
        }).detach();
        break;
    }
    while (workersStarted == 0)
        std::this_thread::yield();
    std::exit(0);
}

} // namespace exitreads

TEST(JSONEventsExitDeathTest, ReadsWhileTheProcessExitsLetItEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using exitreads::Shape;
    const Shape shapes[] = {Shape::workersReadingInALoop, Shape::firstReadOfAThreadDuringExit,
                            Shape::parserMadeBeforeAndReusedDuringExit};
    for (const Shape shape : shapes) {
        SCOPED_TRACE(int(shape));
        for (int run = 0; run < 8; ++run)
            EXPECT_EXIT(exitreads::exitWhileReading(shape), ::testing::ExitedWithCode(0),
                        ::testing::Not(::testing::HasSubstr("pure virtual")));
    }
}

} // namespace
