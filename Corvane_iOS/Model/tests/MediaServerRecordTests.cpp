// The saved-server record: its JSON form, its reading of stored rows and its equality rule.

#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/ModelJSON.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Written in upper case on purpose: a case below uses the same id in lower case, which must be
// read too.
const char* kId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// Holds just the four keys that reading requires. Each case starts from a new copy and makes its
// change there.
json minimal() {
    return {{"id", kId}, {"name", "Den"}, {"showHiddenFiles", false}, {"type", "Emby"}};
}

// Each call creates a new UUID, so two results share their address and user but not their id. The
// equality cases rely on that to get past the comparison by id.
MediaServer emby(std::string name = "Den") {
    MediaServer s(UUID(), std::move(name), MediaServerType::Emby);
    s.server = "10.0.0.5";
    s.path = "/emby";
    s.userId = "u1";
    s.httpScheme = SchemaType::http;
    s.httpPort = 8096;
    return s;
}

} // namespace

TEST(MediaServerRecord, TheJSONFormRoundTripsWithTheFieldNamesAsKeys) {
    MediaServer full = emby();
    full.sequence = 3;
    full.username = "c-user";
    full.password = "c-pass";
    full.token = "c-token";
    full.plexServerId = "srv";
    full.plexAccessToken = "c-plex";
    full.showHiddenFiles = true;
    full.primaryImage = "http://10.0.0.5:8096/emby/Users/u1/Images/Primary?tag=a";
    // The half second shows that a date is stored as a number of seconds since the reference date
    // with its fraction kept, not as a formatted text.
    full.createDate = Date::fromTimeIntervalSinceReferenceDate(700000000.5);
    full.updateDate = Date::fromTimeIntervalSinceReferenceDate(700000100);
    auto j = ModelJSON::encodeValue(full);
    ASSERT_TRUE(j);
    std::vector<std::string> keys;
    for (auto it = j->begin(); it != j->end(); ++it)
        keys.push_back(it.key());
    // Sorting makes the comparison independent of the order in which the JSON object lists its
    // keys; the expected list is alphabetical for the same reason.
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expected{"createDate", "httpPort", "httpScheme", "id", "name", "password",
                                      "path", "plexAccessToken", "plexServerId", "primaryImage", "sequence",
                                      "server", "showHiddenFiles", "token", "type", "updateDate", "userId",
                                      "username"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ((*j)["httpScheme"], "http");
    EXPECT_EQ((*j)["type"], "Emby");
    EXPECT_EQ((*j)["httpPort"], 8096);
    EXPECT_EQ((*j)["createDate"], 700000000.5);
    EXPECT_EQ((*j)["id"], full.id.uuidString());

    auto back = ModelJSON::decodeValue<MediaServer>(*j);
    ASSERT_TRUE(back);
    // The serialised forms are compared rather than the records, because operator== is satisfied
    // by equal ids and would not notice a lost field.
    EXPECT_EQ(ModelJSON::encodeValue(*back)->dump(), j->dump());

    // A new record writes only the required keys and its dates.
    MediaServer bare(UUID(), "Den", MediaServerType::Plex);
    auto few = ModelJSON::encodeValue(bare);
    ASSERT_TRUE(few);
    // Six is the four required keys, id, name, showHiddenFiles and type, plus createDate and
    // updateDate. Fields without a value are left out instead of being written as null.
    EXPECT_EQ(few->size(), 6u) << few->dump();
    EXPECT_FALSE(few->contains("sequence"));
}

// A missing or null required key fails the whole read, and so does an optional key holding the
// wrong kind of value: a port of "8096" is refused, not converted. A null in an optional key
// counts as absent, and an unknown key is ignored.
TEST(MediaServerRecord, ReadingRequiresItsFourKeysAndRefusesWrongKinds) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool decodes;
    };
    const Case cases[] = {
        {"minimal", [](json&) {}, true},
        {"no showHiddenFiles", [](json& j) { j.erase("showHiddenFiles"); }, false},
        {"no id", [](json& j) { j.erase("id"); }, false},
        {"no name", [](json& j) { j.erase("name"); }, false},
        {"null type", [](json& j) { j["type"] = nullptr; }, false},
        {"lower-case type", [](json& j) { j["type"] = "emby"; }, false},
        {"id no UUID", [](json& j) { j["id"] = "den"; }, false},
        {"lower-case id", [](json& j) { j["id"] = "6f9619ff-8b86-d011-b42d-00c04fc964ff"; }, true},
        {"flag as text", [](json& j) { j["showHiddenFiles"] = "false"; }, false},
        {"nulls leave fields absent", [](json& j) { j["sequence"] = nullptr; j["path"] = nullptr; }, true},
        {"ftp scheme", [](json& j) { j["httpScheme"] = "ftp"; }, false},
        {"port as text", [](json& j) { j["httpPort"] = "8096"; }, false},
        {"date as text", [](json& j) { j["createDate"] = "2024-01-01T00:00:00Z"; }, false},
        {"unknown key", [](json& j) { j["colour"] = "red"; }, true},
    };
    for (const auto& c : cases) {
        json j = minimal();
        c.change(j);
        auto decoded = ModelJSON::decodeValue<MediaServer>(j);
        EXPECT_EQ(bool(decoded), c.decodes) << c.what;
        if (decoded) {
            // None of the changes that still decode gives these fields a value, so they must be
            // empty, also where the JSON held an explicit null.
            EXPECT_FALSE(decoded->sequence) << c.what;
            EXPECT_FALSE(decoded->path) << c.what;
            EXPECT_FALSE(decoded->plexServerId) << c.what;
        }
    }
    EXPECT_FALSE(ModelJSON::decodeValue<MediaServer>(json::array()));
}

// Rows are read more leniently than JSON. A sequence or port of -1 becomes absent and an unknown
// scheme text is dropped, where the JSON reader refuses the record. An unknown type or a missing
// id still gives no record at all.
TEST(MediaServerRecord, StoredRowsReadAsStoredWithNegativeNumbersAbsent) {
    MediaServerRow row;
    row.id = UUID();
    row.type = "Jellyfin";
    row.sequence = -1;
    row.httpPort = -1;
    row.httpScheme = "HTTP";
    row.password = "cipher";
    auto read = MediaServer::fromEntity(row);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->sequence);
    EXPECT_FALSE(read->httpPort);
    EXPECT_FALSE(read->httpScheme) << "only the exact texts name a scheme";
    EXPECT_EQ(read->name, "");
    EXPECT_EQ(read->password, "cipher") << "secrets stay enciphered";
    for (const char* type : {"Plex ", "plex", ""}) {
        row.type = type;
        EXPECT_FALSE(MediaServer::fromEntity(row)) << '"' << type << '"';
    }
    // The type is made valid again so that the missing id is the one reason left for refusal.
    row.type = "FNOS";
    row.id.reset();
    EXPECT_FALSE(MediaServer::fromEntity(row));
}

// Equal ids settle the matter at once. Otherwise a Plex server id on the left decides, and failing
// that the type, scheme, port and user id are among the values that must agree. Name and password
// play no part.
TEST(MediaServerRecord, EqualityByIdThenPlexServerThenAddress) {
    auto left = emby();
    struct Case {
        const char* what;
        // A function rather than a value, so each right-hand record is built when its case runs;
        // the first one takes its id from left.
        std::function<MediaServer()> right;
        bool equal;
    };
    const Case cases[] = {
        {"same id, all else differs", [&] {
             MediaServer r(left.id, "Other", MediaServerType::Plex);
             return r;
         }, true},
        {"other id, name and password, same address", [&] {
             auto r = emby("Other");
             r.password = "x";
             return r;
         }, true},
        {"Jellyfin at the same address", [&] {
             auto r = emby();
             r.type = MediaServerType::Jellyfin;
             return r;
         }, false},
        {"no port", [&] {
             auto r = emby();
             r.httpPort.reset();
             return r;
         }, false},
        {"https", [&] {
             auto r = emby();
             r.httpScheme = SchemaType::https;
             return r;
         }, false},
        {"other user", [&] {
             auto r = emby();
             r.userId = "u2";
             return r;
         }, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(left == c.right(), c.equal) << c.what;

    MediaServer plexA(UUID(), "A", MediaServerType::Plex);
    plexA.plexServerId = "srv";
    MediaServer plexB(UUID(), "B", MediaServerType::Plex);
    plexB.plexServerId = "srv";
    EXPECT_TRUE(plexA == plexB);
    plexB.plexServerId = "srv2";
    EXPECT_FALSE(plexA == plexB);
    // The left record alone picks the rule: a left without a Plex id compares addresses.
    MediaServer plainLeft(UUID(), "C", MediaServerType::Plex);
    MediaServer plexRight(UUID(), "D", MediaServerType::Plex);
    plexRight.plexServerId = "srv";
    // Neither record has an address, so comparing addresses finds the absent values equal. With
    // the operands swapped, "srv" is compared with an absent id and the result is false, so the
    // order of the operands matters.
    EXPECT_TRUE(plainLeft == plexRight);
    EXPECT_FALSE(plexRight == plainLeft);
}

// A group can hold saved servers and bare server types. servers() gives the list, in its original
// order, when each entry is a server; a single type among them makes the result empty rather than
// a shortened list.
TEST(MediaServerRecord, AGroupGivesItsServersOnlyWhenItHoldsNothingElse) {
    MediaServerGroup added{"Added", {emby("A"), emby("B")}};
    auto servers = added.servers();
    ASSERT_TRUE(servers);
    ASSERT_EQ(servers->size(), 2u);
    EXPECT_EQ((*servers)[1].name, "B");
    MediaServerGroup kinds{"Add", {MediaServerType::Emby, MediaServerType::Plex}};
    EXPECT_FALSE(kinds.servers());
    MediaServerGroup mixed{"Mixed", {emby("A"), MediaServerType::Plex}};
    EXPECT_FALSE(mixed.servers());
}
