/*
 * Guards the regular expressions in the analyzer's rule data. A small scanner reads a pattern's
 * text character by character and reports repetition nested in repetition, and a recursive walk
 * over parsed JSON hands it the pattern strings. One test pins the scanner on short known
 * patterns; the other runs it over Rules.json and then checks that the shared rules loaded.
 */
#include "ScrapperNameAnalyzer/NameRules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Whether a group that holds an unbounded repetition (+, *, {n,}) is itself repeated: the
// shape that backtracks exponentially on a near miss ("(a+)+").
bool nestsUnboundedRepetition(const std::string& pattern) {
    struct Group {
        bool unbounded = false;
    };
    // One entry per group still open, above a bottom entry for the text outside all groups. The
    // bottom entry is not popped, so back() is valid even after a stray ')'.
    std::vector<Group> open{{}};
    bool lastClosedUnbounded = false;  // the atom just before a quantifier was such a group
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\') {
            // Stepping over the escaped character keeps \( and \+ from counting as a group or a
            // quantifier.
            ++i;
            lastClosedUnbounded = false;
            continue;
        }
        if (c == '[') {  // a class is one atom
            size_t end = i + 1;
            // A ']' directly after '[' is a member of the class, not its end.
            if (end < pattern.size() && pattern[end] == ']') ++end;
            while (end < pattern.size() && pattern[end] != ']') end += pattern[end] == '\\' ? 2 : 1;
            i = end;
            lastClosedUnbounded = false;
            continue;
        }
        bool unboundedQuantifier = c == '+' || c == '*';
        if (c == '{') {
            size_t end = pattern.find('}', i);
            if (end == std::string::npos) break;
            std::string inside = pattern.substr(i + 1, end - i - 1);
            unboundedQuantifier = !inside.empty() && inside.back() == ',';
            bool quantifier = !inside.empty() && inside.find_first_not_of("0123456789,") == std::string::npos;
            // {2,5} repeats the group and is reported; {0,1}, {1} and {0} run it at most once and
            // pass.
            if (quantifier && lastClosedUnbounded && !(inside == "0,1" || inside == "1" || inside == "0"))
                return true;
            i = end;
            if (quantifier && unboundedQuantifier) open.back().unbounded = true;
            lastClosedUnbounded = false;
            continue;
        }
        if ((c == '+' || c == '*') && lastClosedUnbounded) return true;
        if (unboundedQuantifier) open.back().unbounded = true;
        if (c == '(') open.push_back({});
        if (c == ')' && open.size() > 1) {
            bool inner = open.back().unbounded;
            open.pop_back();
            // The repetition counts for the enclosing group too: in ((a+)b)+ the a+ marks both
            // groups, so the last + is reported.
            if (inner) open.back().unbounded = true;
            lastClosedUnbounded = inner;
            continue;
        }
        if (c != '?') lastClosedUnbounded = false;
    }
    return false;
}

// Looking for "attern" matches "pattern", "Pattern" and longer keys alike. Strings under other
// keys are passed over, while objects and arrays there are searched further.
void everyPattern(const nlohmann::json& json, const std::function<void(const std::string&)>& visit) {
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (it.key() == "pattern" && it->is_string()) visit(it->get<std::string>());
            else if (it.key().find("attern") != std::string::npos && it->is_string()) visit(it->get<std::string>());
            else if (it.key().find("atterns") != std::string::npos && it->is_array())
                for (const auto& p : *it)
                    if (p.is_string()) visit(p.get<std::string>());
                    else everyPattern(p, visit);
            else everyPattern(*it, visit);
        }
    } else if (json.is_array()) {
        for (const auto& item : json) everyPattern(item, visit);
    }
}

TEST(RuleDataTests, TheCheckSeesNestedRepetition) {
    EXPECT_TRUE(nestsUnboundedRepetition("^(a+)+$"));
    EXPECT_TRUE(nestsUnboundedRepetition("(?:x\\d*y)*"));
    EXPECT_TRUE(nestsUnboundedRepetition("((ab)+c)+"));
    EXPECT_TRUE(nestsUnboundedRepetition("(a{1,})+"));
    EXPECT_TRUE(nestsUnboundedRepetition("(a+){2,5}"));
    EXPECT_FALSE(nestsUnboundedRepetition("(a+)?b"));
    EXPECT_FALSE(nestsUnboundedRepetition("(a{1,4})+"));
    EXPECT_FALSE(nestsUnboundedRepetition("[(+*]+(\\d{1,4})"));
    EXPECT_FALSE(nestsUnboundedRepetition("\\(+x"));
}

// Names come from servers: no rule may nest unbounded repetition, and every one compiles.
TEST(RuleDataTests, RulesAreBoundedAndCompile) {
    const char* root = std::getenv("LUMORA_SOURCE_DIR");
    std::string path = std::string(root ? root : ".") + "/Resources/NameAnalyzer/Rules.json";
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    // With exceptions off, malformed JSON gives a discarded value, which the next assertion turns
    // into a failure.
    auto json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    int seen = 0;
    everyPattern(json, [&](const std::string& pattern) {
        ++seen;
        EXPECT_FALSE(nestsUnboundedRepetition(pattern)) << pattern;
    });
    // Without this floor, a walk that found no patterns would pass unnoticed.
    EXPECT_GT(seen, 20);
    const NameRules& rules = NameRules::shared();
    EXPECT_TRUE(rules.loaded) << rules.loadError;
}

} // namespace
