// The server, user and people records: reading server answers and the stored JSON forms.
#include "ArdoFileProvider/MediaServer/EmbyMediaServerUserInfo.h"
#include "ArdoFileProvider/MediaServer/MediaServerExternalUrl.h"
#include "ArdoFileProvider/MediaServer/MediaServerPeople.h"
#include "ArdoFileProvider/MediaServer/MediaServerStudio.h"
#include "ArdoFileProvider/MediaServer/MediaServerSystemInfo.h"

#include <gtest/gtest.h>

using nlohmann::json;

// Only `Id` decides whether a record comes back. A wrong type elsewhere costs that one field: the
// name falls back to an empty string and the others stay absent.
TEST(MediaServerSystemInfoReading, NeedsATextualIdAndDefaultsTheName) {
    auto full = MediaServerSystemInfo::fromEmbyJSON(json::parse(R"({
        "Id":"abc","ServerName":"Den","Version":"4.8.1","IsShuttingDown":false,
        "OperatingSystem":"Linux","LocalAddress":"http://10.0.0.2:8096","WanAddress":"http://x"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, "abc");
    EXPECT_EQ(full->serverName, "Den");
    EXPECT_EQ(full->version, "4.8.1");
    // Comparing with false asks for a value that is present and false. EXPECT_FALSE on an
    // optional, as used below, asks for no value at all.
    EXPECT_EQ(full->isShuttingDown, false);
    EXPECT_EQ(full->localAddress, "http://10.0.0.2:8096");

    // The number 12 is not turned into "12", and the version 4 is dropped rather than read as
    // text.
    auto bare = MediaServerSystemInfo::fromEmbyJSON(json::parse(R"({"Id":"abc","ServerName":12,"Version":4})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->serverName, "");
    EXPECT_FALSE(bare->version);
    EXPECT_FALSE(bare->isShuttingDown);
    EXPECT_FALSE(bare->operatingSystem);

    EXPECT_FALSE(MediaServerSystemInfo::fromEmbyJSON(json::parse(R"({"ServerName":"Den"})")));
    // A numeric id is refused like a missing one, not converted.
    EXPECT_FALSE(MediaServerSystemInfo::fromEmbyJSON(json::parse(R"({"Id":7,"ServerName":"Den"})")));
    EXPECT_FALSE(MediaServerSystemInfo::fromEmbyJSON(json::object()));
}

// Unreadable dates are left out without losing the user, while a policy object is required:
// without one there is no record.
TEST(EmbyUserInfoReading, ReadsRightsAndDatesLeniently) {
    auto user = EmbyMediaServerUserInfo::fromEmbyJSON(json::parse(R"({
        "Name":"ann","ServerId":"srv","Id":"u1","HasPassword":true,"HasConfigurePassword":true,
        "HasConfiguredEasyPassword":true,"HasConfiguredPassword":false,
        "DateCreated":"2023-01-15T10:20:30.1234567Z","LastLoginDate":"yesterday","LastActivityDate":5,
        "Policy":{"IsAdministrator":true,"EnableContentDownloading":"false"}})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name, "ann");
    EXPECT_EQ(user->serverid, "srv");
    EXPECT_EQ(user->id, "u1");
    EXPECT_EQ(user->hasPassword, true);
    EXPECT_EQ(user->hasConfigurePassword, true);
    EXPECT_FALSE(user->hasConfiguredEasyPassword);
    ASSERT_TRUE(user->dateCreated);
    // Seven fractional digits are accepted. The tolerance allows for rounding: a value cut to .123
    // would be off by 0.0004567, still under 0.001.
    EXPECT_NEAR(user->dateCreated->secondsSince1970, 1673778030.1234567, 1e-3);
    EXPECT_FALSE(user->lastLoginDate);
    EXPECT_FALSE(user->lastActivityDate);
    ASSERT_TRUE(user->policy);
    EXPECT_EQ(user->policy->isAdministrator, true);
    // Text is no Boolean: downloads stay allowed.
    EXPECT_FALSE(user->policy->enableContentDownloading);

    // An empty policy is still a policy, so the user is read and both rights stay unknown.
    auto emptyPolicy = EmbyMediaServerUserInfo::fromEmbyJSON(json::parse(R"({"Id":"u1","Policy":{}})"));
    ASSERT_TRUE(emptyPolicy && emptyPolicy->policy);
    EXPECT_FALSE(emptyPolicy->policy->isAdministrator);
    EXPECT_FALSE(emptyPolicy->policy->enableContentDownloading);

    // No policy and an array in its place both refuse the whole user.
    EXPECT_FALSE(EmbyMediaServerUserInfo::fromEmbyJSON(json::parse(R"({"Id":"u1"})")));
    EXPECT_FALSE(EmbyMediaServerUserInfo::fromEmbyJSON(json::parse(R"({"Id":"u1","Policy":[]})")));
}

TEST(MediaServerRecordsJSON, UserRoundTripsWithReferenceDateSecondsAndLeavesOutAbsentFields) {
    EmbyMediaServerUserInfo user;
    user.name = "ann";
    // The stored form counts seconds from the reference date, the start of 2001 in UTC, unlike the
    // ISO text in server answers. 100.5 is exact in binary, so the round trip can be compared with
    // EXPECT_EQ.
    user.dateCreated = Date::fromTimeIntervalSinceReferenceDate(100.5);
    // A value of false is written out, while an unset field leaves no key.
    user.hasConfiguredEasyPassword = false;
    user.policy = EmbyMediaServerUserInfoPolicy{true, std::nullopt};
    auto encoded = JSONCoding::encode(user);
    ASSERT_TRUE(encoded);
    // Comparing text works because nlohmann::json keeps object keys sorted, whatever order the
    // members are encoded in.
    EXPECT_EQ(encoded->dump(),
              R"({"dateCreated":100.5,"hasConfiguredEasyPassword":false,"name":"ann","policy":{"isAdministrator":true}})");
    auto back = JSONCoding::decode<EmbyMediaServerUserInfo>(*encoded);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "ann");
    EXPECT_EQ(back->dateCreated->timeIntervalSinceReferenceDate(), 100.5);
    EXPECT_EQ(back->hasConfiguredEasyPassword, false);
    EXPECT_FALSE(back->id);
    EXPECT_EQ(back->policy->isAdministrator, true);
    EXPECT_FALSE(back->policy->enableContentDownloading);

    // The name is not optional, so it is written even when never set. A stored record without it
    // is refused, as the decode of {"id":"x"} in the next test shows.
    MediaServerSystemInfo info;
    info.id = "id1";
    info.isShuttingDown = true;
    auto infoJSON = JSONCoding::encode(info);
    ASSERT_TRUE(infoJSON);
    EXPECT_EQ(infoJSON->dump(), R"({"id":"id1","isShuttingDown":true,"serverName":""})");
}

TEST(MediaServerRecordsJSON, RequiredMembersAndKindsAreEnforced) {
    struct Case {
        const char* text;
        bool reads;
        // Read only for cases that must fail; 0 is a filler in the others.
        long code;
    };
    // People: id and isPlex required, type must be a known word.
    const Case people[] = {
        {R"({"id":"p"})", false, JSONCoding::keyNotFound},
        {R"({"id":"p","isPlex":false})", true, 0},
        {R"({"id":"p","isPlex":null})", false, JSONCoding::valueNotFound},
        {R"({"id":"p","isPlex":0})", false, JSONCoding::typeMismatch},
        {R"({"id":"p","isPlex":true,"type":"actor"})", false, JSONCoding::dataCorrupted},
        {R"({"id":"p","isPlex":true,"type":"GuestStar","role":null,"other":1})", true, 0},
    };
    // The codes tell four failures apart: missing key, null, wrong type and unknown word. `role`
    // is optional, so null passes there, and the unknown key `other` is ignored.
    for (const auto& c : people) {
        auto r = JSONCoding::decode<MediaServerPeople>(std::string_view(c.text));
        EXPECT_EQ(r.ok(), c.reads) << c.text;
        if (!r.ok()) {
            EXPECT_EQ(r.error().code, c.code) << c.text;
        }
    }
    auto person = JSONCoding::decode<MediaServerPeople>(std::string_view(R"({"id":"p","isPlex":false})"));
    ASSERT_TRUE(person);
    EXPECT_FALSE(person->name || person->role || person->tagKey || person->type || person->primaryImage);

    auto studio = JSONCoding::decode<MediaServerStudio>(std::string_view(R"({"id":"9"})"));
    ASSERT_TRUE(studio);
    EXPECT_FALSE(studio->name);
    EXPECT_FALSE(JSONCoding::decode<MediaServerStudio>(std::string_view(R"({"name":"A24"})")));
    EXPECT_FALSE(JSONCoding::decode<MediaServerSystemInfo>(std::string_view(R"({"id":"x"})")));

    // Filled by position, so reordering the members of the struct would change what this means.
    MediaServerPeople guest{"p1", "Bo", "Himself", std::nullopt, MediaServerPeopleType::GuestStar, std::nullopt, true};
    auto encoded = JSONCoding::encode(guest);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->dump(), R"({"id":"p1","isPlex":true,"name":"Bo","role":"Himself","type":"GuestStar"})");
    auto link = JSONCoding::encode(MediaServerExternalUrl{"IMDb", std::nullopt});
    EXPECT_EQ(link->dump(), R"({"name":"IMDb"})");
}
