// The XML reader's own text, attributes and tolerance, on documents as hand-written side files
// and hostile bodies give them.
#include "ArdoFileProvider/Core/XMLDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Parses text that should hold exactly one top level element and returns that element. A failed
// EXPECT_EQ lets the test go on, so at() is used: on an empty list it throws instead of reading
// past the end.
XMLElement rootOf(const std::string& text) {
    auto top = XMLDocument::topLevelElements(Data(std::string_view(text)));
    EXPECT_EQ(top.size(), 1u) << text;
    return top.at(0);
}

TEST(XMLDocumentText, OwnTextIsJoinedUntrimmedWithEntitiesReplaced) {
    // Text inside a child is left out and the parts around it are joined, so "a", a child holding
    // "inner", and "b" give "ab". CDATA content is taken literally, character references are
    // decoded (65 to A, hex 42 to B), and a CR LF pair becomes one line feed.
    struct Case {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<t>   </t>", "   "},
        {"<t> a &amp; b </t>", " a & b "},
        {"<t>x<![CDATA[<y>]]>z</t>", "x<y>z"},
        {"<t>&#65;&#x42;&lt;</t>", "AB<"},
        {"<t>a<child>inner</child>b</t>", "ab"},
        {"<t/>", ""},
        {"<t>line\r\nend</t>", "line\nend"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rootOf(c.xml).text(), c.text) << c.xml;
}

TEST(XMLDocumentAttributes, ReadByExactNameAsWritten) {
    auto root = rootOf(R"(<u type="tmdb" Kind="a &amp; b" empty="">1</u>)");
    EXPECT_EQ(root.attribute("type"), std::optional<std::string>("tmdb"));
    EXPECT_EQ(root.attribute("Kind"), std::optional<std::string>("a & b"));
    // An empty attribute is there with an empty value, which is not the same as the nullopt of a
    // missing one.
    EXPECT_EQ(root.attribute("empty"), std::optional<std::string>(""));
    EXPECT_EQ(root.attribute("kind"), std::nullopt) << "names compare with case";
    EXPECT_EQ(root.attribute("missing"), std::nullopt);
}

TEST(XMLDocumentChildren, ByNameGivesEveryDirectChildInOrder) {
    auto root = rootOf("<r><g>1</g><x><g>deep</g></x><G>no</G><g>2</g></r>");
    // The g inside x is not a direct child and G differs in case, so only 1 and 2 are left.
    auto genres = root.children("g");
    ASSERT_EQ(genres.size(), 2u);
    EXPECT_EQ(genres[0].text(), "1");
    EXPECT_EQ(genres[1].text(), "2");
}

TEST(XMLDocumentChildren, ASoleChildIsTheOnlyDirectChildOfItsName) {
    struct Case {
        const char* xml;
        // Empty where there is no sole child. Two direct t elements rule each other out even with
        // another element between them, while a t deeper down neither counts nor stands in the way
        // of a direct one.
        std::optional<std::string> text;
    } cases[] = {
        {"<r><t>a</t></r>", "a"},
        {"<r><t>a</t><t>b</t></r>", {}},
        {"<r><t>a</t><x/><t>b</t></r>", {}},
        {"<r><x><t>deep</t></x></r>", {}},
        {"<r><T>a</T></r>", {}},
        {"<r><x><t>deep</t></x><t>own</t></r>", "own"},
        {"<r><n:t>p</n:t></r>", {}},
    };
    for (const auto& c : cases) {
        auto sole = rootOf(c.xml).soleChild("t");
        EXPECT_EQ(sole ? std::optional<std::string>(sole->text()) : std::nullopt, c.text) << c.xml;
    }
    EXPECT_EQ(rootOf("<r><n:t>p</n:t></r>").soleChild("n:t")->text(), "p") << "a prefix is part of the name";
}

TEST(XMLDocumentTopLevel, ACutShortDocumentKeepsWhatWasReadBeforeTheError) {
    // The input ends with plot and movie still open. What was read before that point is kept, so
    // the finished title is there.
    auto root = rootOf("<movie><title>Alien</title><plot>A ship");
    EXPECT_EQ(root.name(), "movie");
    ASSERT_TRUE(root.child("title"));
    EXPECT_EQ(root.child("title")->text(), "Alien");
    // Text with no element gives an empty list.
    EXPECT_TRUE(XMLDocument::topLevelElements(Data(std::string_view("not xml at all"))).empty());
}

TEST(XMLDocumentTopLevel, ADoctypeIsSkippedAndItsEntitiesNeverExpand) {
    // An external entity and an entity bomb: neither may be loaded or expanded, and the
    // document is still read.
    const std::string xml = R"(<?xml version="1.0"?>
<!DOCTYPE movie [
  <!ENTITY ext SYSTEM "file:///etc/passwd">
  <!ENTITY a "aaaaaaaaaa">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
]>
<movie><title>T&ext;</title><plot>&b;</plot></movie>)";
    auto root = rootOf(xml);
    EXPECT_EQ(root.name(), "movie");
    // The entities are declared in the DOCTYPE that was skipped, so a reference to one stays in
    // the text as written.
    EXPECT_EQ(root.child("title")->text(), "T&ext;");
    // Expanded, b would give ten times ten letters, 100 in all; the bare reference has three
    // characters.
    EXPECT_EQ(root.child("plot")->text(), "&b;");
    // On Unix systems the passwd file has a line that starts with root:, so finding it here would
    // mean the file had been loaded.
    EXPECT_EQ(root.child("title")->text().find("root:"), std::string::npos);
}

} // namespace
