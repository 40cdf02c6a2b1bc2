/*
 * Stores values through CXDefaults and checks them twice: through the typed getters, and by
 * parsing the preferences file again from disk. A getter converts a stored value only when nothing
 * is lost and otherwise answers with the caller's default, so a wrong type reads like a missing
 * key. The tests share one store in one process, so they keep their keys apart under the "t."
 * prefix.
 */
#include "Corvane_iOS/App/Foundation/CXDefaults.h"

#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What the preferences file on disk holds under `key`, read back from the file itself.
std::optional<PropertyListValue> onDisk(const std::string& key) {
    // Read anew on each call, so a value that a setter left only in memory would not be found. A
    // missing file, a parse failure and an absent key give the same nullopt.
    auto data = FileManager::defaultManager().readFile(CXDefaults::defaults()->filePath());
    if (!data) return std::nullopt;
    auto plist = PropertyListSerialization::propertyList(*data);
    if (!plist) return std::nullopt;
    if (auto value = plist->find(key)) return *value;
    return std::nullopt;
}

// Wrapping the value in an optional picks the property list setter, so the exact stored type is
// the test's choice and not that of an overload.
void store(const std::string& key, PropertyListValue value) {
    CXDefaults::set(std::optional(value), key);
}

TEST(Defaults, TypedGettersConvertOnlyExactly) {
    store("t.bool.true", PropertyListValue(true));
    store("t.int.1", PropertyListValue(int64_t(1)));
    store("t.int.0", PropertyListValue(int64_t(0)));
    store("t.int.2", PropertyListValue(int64_t(2)));
    store("t.real.3", PropertyListValue(3.0));
    store("t.real.3.5", PropertyListValue(3.5));
    store("t.real.0.1", PropertyListValue(0.1));
    store("t.text", PropertyListValue(std::string("YES")));
    store("t.text.num", PropertyListValue(std::string("42")));

    // Only a real bool, 0 or 1 converts. The integer 2 appears with both defaults, because one row
    // alone could not tell "default returned" from "2 read as that value".
    struct BoolCase {
        const char* key;
        bool defaultValue;
        bool expected;
    } bools[] = {
        {"t.missing", true, true}, {"t.bool.true", false, true}, {"t.int.1", false, true},
        {"t.int.0", true, false},  {"t.int.2", false, false},    {"t.int.2", true, true},
        {"t.text", false, false},  {"t.real.3.5", true, true},
    };
    for (const auto& c : bools)
        EXPECT_EQ(CXDefaults::boolForKey(c.key, c.defaultValue), c.expected) << c.key;

    // The default -9 equals no stored value, so seeing it proves the refusal: 3.0 becomes 3, 3.5
    // does not, true becomes 1, and the text "42" is not parsed.
    struct IntCase {
        const char* key;
        int64_t expected;
    } ints[] = {
        {"t.missing", -9},  {"t.real.3", 3},    {"t.real.3.5", -9}, {"t.int.2", 2},
        {"t.bool.true", 1}, {"t.text.num", -9}, {"t.text", -9},
    };
    for (const auto& c : ints)
        EXPECT_EQ(CXDefaults::integer(c.key, -9), c.expected) << c.key;

    EXPECT_EQ(CXDefaults::doubleForKey("t.real.3.5", -1), 3.5);
    EXPECT_EQ(CXDefaults::doubleForKey("t.int.2", -1), 2.0);
    EXPECT_EQ(CXDefaults::doubleForKey("t.text.num", -1), -1);
    EXPECT_EQ(CXDefaults::floatForKey("t.real.3.5", -1), 3.5f);
    EXPECT_EQ(CXDefaults::floatForKey("t.real.0.1", -1), -1.0f) << "0.1 has no exact float";
    EXPECT_EQ(CXDefaults::floatForKey("t.missing", 2.5f), 2.5f);

    EXPECT_EQ(CXDefaults::string("t.text.num"), "42");
    EXPECT_EQ(CXDefaults::string("t.int.2"), "2");
    EXPECT_EQ(CXDefaults::string("t.missing"), std::nullopt);
    EXPECT_EQ(CXDefaults::object("t.real.3.5"), PropertyListValue(3.5));
}

TEST(Defaults, OptionalIntegerTellsZeroFromMissing) {
    // A stored 0 must come back as 0, while an empty optional removes the key.
    CXDefaults::set(std::optional<int64_t>(0), "t.optional");
    EXPECT_EQ(CXDefaults::optionalInteger("t.optional"), 0);
    CXDefaults::set(std::optional<int64_t>(), "t.optional");
    EXPECT_EQ(CXDefaults::optionalInteger("t.optional"), std::nullopt);
    EXPECT_EQ(CXDefaults::integer("t.optional", 7), 7);
    EXPECT_FALSE(onDisk("t.optional"));
}

TEST(Defaults, NoValueRemovesTheKeySoTheDefaultReturns) {
    CXDefaults::set(std::optional<std::string>("hello"), "t.string");
    EXPECT_EQ(CXDefaults::string("t.string"), "hello");
    CXDefaults::set(std::optional<std::string>(), "t.string");
    EXPECT_EQ(CXDefaults::string("t.string"), std::nullopt);
    // A stored true is removed first, so the true read below comes from the default; onDisk then
    // shows that the key is gone and not merely ignored.
    CXDefaults::set(true, "t.any");
    CXDefaults::set(std::nullopt, "t.any");
    EXPECT_TRUE(CXDefaults::boolForKey("t.any", true));
    EXPECT_FALSE(onDisk("t.any"));
}

TEST(Defaults, EverySetterLeavesTheValueOnDisk) {
    CXDefaults::set(true, "t.disk.bool");
    EXPECT_EQ(onDisk("t.disk.bool"), PropertyListValue(true));
    CXDefaults::set(12, "t.disk.int");
    EXPECT_EQ(onDisk("t.disk.int"), PropertyListValue(int64_t(12)));
    CXDefaults::set(1.25, "t.disk.double");
    EXPECT_EQ(onDisk("t.disk.double"), PropertyListValue(1.25));
    // The file holds a double; 0.5 is the same number in float and double, so the comparison can
    // be exact.
    CXDefaults::set(0.5f, "t.disk.float");
    EXPECT_EQ(onDisk("t.disk.float"), PropertyListValue(0.5));
    CXDefaults::set("text", "t.disk.string");
    EXPECT_EQ(onDisk("t.disk.string"), PropertyListValue(std::string("text")));
    CXDefaults::set(std::optional(PropertyListValue(PropertyListValue::Array{PropertyListValue(int64_t(1))})),
                    "t.disk.array");
    EXPECT_EQ(onDisk("t.disk.array"),
              PropertyListValue(PropertyListValue::Array{PropertyListValue(int64_t(1))}));
}

} // namespace
