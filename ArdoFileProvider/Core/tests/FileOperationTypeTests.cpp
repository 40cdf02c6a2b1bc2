/*
 * Checks how a file operation turns into display texts and a JSON task description, and how it is
 * read back. The round trip feeds jsonText() straight into fromJSONText(), another test pins the
 * keys of the JSON, and the last gives the reader shapes that it must turn down or tolerate.
 * Reading gives an optional, so a bad description yields nullopt and no exception.
 */
#include "ArdoFileProvider/Core/FileOperationType.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Op = FileOperationType;

TEST(FileOperationType, DescriptionsAndActionNames) {
    struct Case {
        Op op;
        const char* description;
        const char* action;
    } cases[] = {
        {Op::create("/a/"), "Create", "Creating"}, {Op::copy("/a", "/b"), "Copy", "Copying"},
        {Op::move("/a", "/b"), "Move", "Moving"},  {Op::modify("/a"), "Modify", "Modifying"},
        {Op::remove("/a"), "Remove", "Removing"},  {Op::delete_("/a"), "Delete", "Deleting"},
        {Op::link("/l", "/t"), "Link", "Linking"}, {Op::fetch("/a"), "Fetch", "Fetching"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.op.description(), c.description);
        EXPECT_EQ(c.op.actionName(), c.action);
        // Every operation survives the trip through a task description.
        auto text = c.op.jsonText();
        // jsonText() gives an optional, so this check has to be fatal: the next line dereferences
        // it.
        ASSERT_TRUE(text);
        EXPECT_EQ(Op::fromJSONText(*text), c.op) << *text;
    }
}

TEST(FileOperationType, JSONForm) {
    auto copy = nlohmann::json::parse(*Op::copy("/a", "/b").jsonText());
    EXPECT_EQ(copy, (nlohmann::json{{"type", "Copy"}, {"source", "/a"}, {"dest", "/b"}}));
    auto remove = nlohmann::json::parse(*Op::remove("/a").jsonText());
    // An operation with one path leaves the key out altogether; a null dest would still count as
    // contained and fail here.
    EXPECT_FALSE(remove.contains("dest"));
    EXPECT_EQ(Op::move("/x", "/y").source(), "/x");
    EXPECT_EQ(Op::move("/x", "/y").destination(), "/y");
    EXPECT_FALSE(Op::fetch("/x").destination());
}

TEST(FileOperationType, ReadingWrongShapes) {
    // Move and Copy need a string dest, so a missing one or the number 3 rejects the whole object.
    // Fetch drops a dest it has no use for, and Link ignores the extra key uploadedBytes.
    struct Case {
        const char* json;
        std::optional<Op> expected;
    } cases[] = {
        {R"({"type":"Move","source":"/a"})", std::nullopt},
        {R"({"type":"Fetch","source":"/a","dest":"/b"})", Op::fetch("/a")},
        {R"({"type":"Copy","source":"/a","dest":3})", std::nullopt},
        {R"({"type":"Rename","source":"/a","dest":"/b"})", std::nullopt},
        {R"({"source":"/a"})", std::nullopt},
        {R"({"type":"Create","source":5})", std::nullopt},
        {R"({"type":"Link","source":"/l","dest":"/t","uploadedBytes":5})", Op::link("/l", "/t")},
        {R"([1,2])", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Op::fromJSONText(c.json), c.expected) << c.json;
}
