#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(JSONTests, ParsesAndReportsCorruptData) {
    auto object = JSONSerialization::jsonObject(Data(R"({"a": [1, "two", null], "b": {"c": true}})"));
    ASSERT_TRUE(object);
    EXPECT_EQ((*object)["a"][1], "two");
    EXPECT_TRUE((*object)["b"]["c"].get<bool>());
    for (const char* bad : {"", "{", "{\"a\": }", "[1, 2,]", "nul"}) {
        auto result = JSONSerialization::jsonObject(bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().domain, NSCocoaErrorDomain);
        EXPECT_EQ(result.error().code, NSPropertyListReadCorruptError);
    }
    auto data = JSONSerialization::data(*object);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), R"({"a":[1,"two",null],"b":{"c":true}})");
    // A string that is not UTF-8 cannot become JSON: an error, not an exception.
    EXPECT_FALSE(JSONSerialization::data(nlohmann::json("\xFF")));
}

TEST(ProcessInfoTests, ReportsThisProcess) {
    ProcessInfo& info = ProcessInfo::processInfo();
    auto args = info.arguments();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(info.processName(), args.front().substr(args.front().rfind('/') + 1));
    EXPECT_EQ(info.environment().at("LUMORA_HOME"), std::getenv("LUMORA_HOME"));
    EXPECT_EQ(info.processIdentifier(), int(::getpid()));
    EXPECT_GT(info.physicalMemory(), 0u);
    EXPECT_GE(info.activeProcessorCount(), 1);
    EXPECT_GT(info.systemUptime(), 0.0);
    EXPECT_EQ(info.operatingSystemVersionString().rfind("Linux", 0), 0u);
    EXPECT_NE(info.globallyUniqueString(), info.globallyUniqueString());
}

} // namespace
