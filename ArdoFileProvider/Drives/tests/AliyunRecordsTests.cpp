/*
 * Feeds hand-written JSON to the Aliyun item, membership, error and answer parsers and checks what
 * each makes of it, without a server. The tests share no state and can run in any order. For
 * single items, record() supplies a body the parser accepts, and a case overrides or adds only the
 * keys it is about. For whole answers, bytes() turns text into the optional body the parsers take.
 * Two outcomes are kept apart throughout: a value that is merely absent or mistyped, and a body
 * that yields no result at all.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/AliyunDriveAnswer.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileObject.h"
#include "ArdoFileProvider/Drives/AliyunVipInfo.h"
#include "ArdoFileProvider/Drives/FileProviderAliyunDriveError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Keys in extra replace those of the base and new ones are added, so record({{"name", 7}}) keeps
// both ids and the type but has a number as its name. A null in extra is stored as null and does
// not remove the key.
json record(json extra = json::object()) {
    json base{{"file_id", "f1"}, {"drive_id", "d1"}, {"name", "a.mkv"}, {"type", "file"}};
    base.update(extra);
    return base;
}

// Returns an optional because the parsers take one, with std::nullopt meaning that no body came.
// The text is not checked, so bytes that are neither JSON nor UTF-8 can be passed on too.
std::optional<Data> bytes(const std::string& text) {
    return Data(text);
}

TEST(AliyunDriveFileObject, RecordsThatMakeNoItem) {
    // Both true and the number 1 count as trashed. The rows without a name or a file id are
    // written out in full because record() would fill those keys in. The last row wraps a good
    // record in an array, so the kind of the outer value alone is enough for a refusal.
    const std::vector<std::pair<const char*, json>> cases{
        {"trashed true", record({{"trashed", true}})},
        {"trashed 1", record({{"trashed", 1}})},
        {"no name", json{{"file_id", "f1"}, {"drive_id", "d1"}}},
        {"number as name", record({{"name", 7}})},
        {"no file id", json{{"name", "a.mkv"}}},
        {"not an object", json::array({record()})},
    };
    for (const auto& [label, body] : cases)
        EXPECT_EQ(AliyunDriveFileObject::make(body, std::nullopt), nullptr) << label;
    // The counterpart to the trashed rows: the key may be present, and only its value decides.
    EXPECT_NE(AliyunDriveFileObject::make(record({{"trashed", false}}), std::nullopt), nullptr);
}

TEST(AliyunDriveFileObject, PathsAndRealPaths) {
    // The path is built from ids and the real path from names. A parentPath of std::nullopt stands
    // for a caller that passes no folder.
    struct Case {
        const char* label;
        json record;
        std::optional<std::string> parentPath;
        std::string path, realPath;
    };
    // The real path has three sources in falling order: the parent path plus the name, then
    // name_path with its "root:" cut off, then "/" plus the name. So "root:/Movies/a.mkv" gives
    // "/Movies/a.mkv", while "/Movies/a.mkv" lacks the prefix, is ignored and leaves "/a.mkv".
    // With an empty drive id the "@" is dropped as well.
    const std::vector<Case> cases{
        {"ids joined by @", record(), std::nullopt, "f1@d1", "/a.mkv"},
        {"empty drive id", record({{"drive_id", ""}}), std::nullopt, "f1", "/a.mkv"},
        {"name path under root:", record({{"name_path", "root:/Movies/a.mkv"}}), std::nullopt, "f1@d1",
         "/Movies/a.mkv"},
        {"name path without root:", record({{"name_path", "/Movies/a.mkv"}}), std::nullopt, "f1@d1", "/a.mkv"},
        {"parent path wins", record({{"name_path", "root:/Other/a.mkv"}}), "/Movies", "f1@d1", "/Movies/a.mkv"},
        {"@, / and non-ASCII in names", record({{"name", "影片@1.mkv"}}), "/新建/a@b", "f1@d1", "/新建/a@b/影片@1.mkv"},
    };
    for (const auto& c : cases) {
        auto item = AliyunDriveFileObject::make(c.record, c.parentPath);
        // Leaves the test at the first null item, since the lines below dereference it.
        ASSERT_NE(item, nullptr) << c.label;
        EXPECT_EQ(item->path(), c.path) << c.label;
        EXPECT_EQ(item->realPath(), c.realPath) << c.label;
        // The identifier stays the bare file id even where the path has "@d1" appended.
        EXPECT_EQ(item->resourceIdentifier(), "f1") << c.label;
        EXPECT_TRUE(item->isFromCloudDrive()) << c.label;
    }
}

TEST(AliyunDriveFileObject, KindsAndFlags) {
    struct Case {
        const char* label;
        json extra;
        bool directory, video, subtitle, textSubtitle, xml;
    };
    // Extensions match in either case, but type and category must match exactly: "Folder" makes a
    // file and "Video" no video. The "category Video" row keeps the name a.mkv from record() and
    // is still no video, so a file_extension that is present outweighs the ending of the name. A
    // sup file is a subtitle but not a text one.
    const std::vector<Case> cases{
        {"folder", {{"type", "folder"}, {"name", "Movies"}}, true, false, false, false, false},
        {"Folder is a file", {{"type", "Folder"}, {"name", "x"}}, false, false, false, false, false},
        {"no type", json{{"type", nullptr}, {"name", "x"}}, false, false, false, false, false},
        {"MKV", {{"file_extension", "MKV"}}, false, true, false, false, false},
        {"category video", {{"file_extension", "abc"}, {"category", "video"}}, false, true, false, false, false},
        {"category Video", {{"file_extension", "abc"}, {"category", "Video"}}, false, false, false, false, false},
        {"no extension, category video", {{"name", "clip"}, {"category", "video"}}, false, true, false, false, false},
        {"SRT", {{"file_extension", "SRT"}, {"name", "a.srt"}}, false, false, true, true, false},
        {"sup", {{"file_extension", "sup"}, {"name", "a.sup"}}, false, false, true, false, false},
        {"XML", {{"file_extension", "XML"}, {"name", "a.xml"}}, false, false, false, false, true},
        {"extension as number", {{"file_extension", 3}, {"name", "a"}}, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        auto json = record(c.extra);
        // A null type in a row is a mark for "no such key". record() always writes a type and
        // would only store the null, so the key has to be erased here.
        if (c.extra.contains("type") && c.extra["type"].is_null()) json.erase("type");
        auto item = AliyunDriveFileObject::make(json, std::nullopt);
        ASSERT_NE(item, nullptr) << c.label;
        EXPECT_EQ(item->isDirectory(), c.directory) << c.label;
        EXPECT_EQ(item->isVideo(), c.video) << c.label;
        EXPECT_EQ(item->isSubtitle(), c.subtitle) << c.label;
        EXPECT_EQ(item->isTextSubtitle(), c.textSubtitle) << c.label;
        EXPECT_EQ(item->isXML(), c.xml) << c.label;
    }
}

TEST(AliyunDriveFileObject, DetailsAndMissingValues) {
    // Every value here has the kind the parser expects. The size does not fit in 32 bits, and the
    // two dates show that a time is read with and without fractions of a second.
    auto full = AliyunDriveFileObject::make(
        record({{"name", ".hidden.mkv"},
                {"size", 123456789012},
                {"url", "https://127.0.0.1/d/a.mkv?x=1"},
                {"parent_file_id", "p1"},
                {"thumbnail", "https://127.0.0.1/t.jpg"},
                {"id_path", "root:/p1/f1"},
                {"content_hash", "ABCD"},
                {"created_at", "2023-11-14T22:13:20.000Z"},
                {"updated_at", "2023-11-14T22:13:21Z"},
                {"video_media_metadata", {{"width", 1920}, {"height", 1080}, {"duration", "5400.9"}}}}),
        std::nullopt);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isHidden());
    EXPECT_EQ(full->size(), 123456789012);
    EXPECT_EQ(full->downloadURL(), "https://127.0.0.1/d/a.mkv?x=1");
    EXPECT_EQ(full->url().absoluteString(), "https://127.0.0.1/d/a.mkv?x=1");
    // The parent has the same id@drive form as path(), built from parent_file_id and the item's
    // own drive id.
    EXPECT_EQ(full->parent(), "p1@d1");
    EXPECT_EQ(full->thumbnailLink(), "https://127.0.0.1/t.jpg");
    EXPECT_EQ(full->idPath(), "root:/p1/f1");
    EXPECT_EQ(full->contentHash(), "ABCD");
    ASSERT_TRUE(full->creationDate());
    EXPECT_DOUBLE_EQ(full->creationDate()->secondsSince1970, 1700000000);
    ASSERT_TRUE(full->modifiedDate());
    EXPECT_DOUBLE_EQ(full->modifiedDate()->secondsSince1970, 1700000001);
    EXPECT_EQ(full->videoWidth(), 1920);
    EXPECT_EQ(full->videoHeight(), 1080);
    // The text "5400.9" is cut to whole seconds, not rounded up to 5401.
    EXPECT_EQ(full->videoDuration(), 5400);

    // Mistyped details cost only themselves, and the item is still made. A missing size is
    // reported as -1, the other details as empty optionals. The text "12" is not converted to a
    // size, and neither "1920" nor 1.5 counts as a whole number of pixels.
    auto bare = AliyunDriveFileObject::make(
        record({{"size", "12"},
                {"url", 5},
                {"created_at", "yesterday"},
                {"video_media_metadata", {{"width", "1920"}, {"height", 1.5}, {"duration", 5400}}}}),
        std::nullopt);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->isHidden());
    EXPECT_EQ(bare->size(), -1);
    EXPECT_FALSE(bare->downloadURL());
    EXPECT_FALSE(bare->creationDate());
    EXPECT_FALSE(bare->parent());
    EXPECT_FALSE(bare->videoWidth());
    EXPECT_FALSE(bare->videoHeight());
    EXPECT_FALSE(bare->videoDuration()) << "a duration sent as a number is not read";

    // The whole text has to be a finite number, which rules out "12 s" and "nan", and "1e400" is
    // beyond the range of a double. The last text is a proper number but too large for a 32-bit
    // integer, and it gives no duration instead of a wrapped one.
    for (const char* duration : {"abc", "1e400", "nan", "12 s", "99999999999999"}) {
        auto item = AliyunDriveFileObject::make(record({{"video_media_metadata", {{"duration", duration}}}}),
                                                std::nullopt);
        EXPECT_FALSE(item->videoDuration()) << duration;
    }
}

TEST(AliyunVipInfo, ReadsTheMembership) {
    // Both expiry values are seconds since 1970, not milliseconds.
    auto svip = AliyunVipInfo::fromJSON(
        json{{"identity", "svip"}, {"level", "8t"}, {"expire", 1700000000}, {"thirdPartyVip", true},
             {"thirdPartyVipExpire", 1700000000}});
    ASSERT_TRUE(svip);
    EXPECT_EQ(svip->identity, AliyunVipType::SVIP);
    EXPECT_EQ(svip->level, "8t");
    ASSERT_TRUE(svip->expire);
    EXPECT_DOUBLE_EQ(svip->expire->secondsSince1970, 1700000000);
    EXPECT_EQ(svip->thirdPartyVip, true);
    ASSERT_TRUE(svip->thirdPartyVipExpire);

    // Mistyped extras do not cost the membership itself: the record is still made, only without
    // them.
    auto member = AliyunVipInfo::fromJSON(json{{"identity", "member"}, {"thirdPartyVip", "true"}, {"expire", "1"}});
    ASSERT_TRUE(member);
    EXPECT_FALSE(member->thirdPartyVip) << "text is no JSON boolean";
    EXPECT_FALSE(member->expire);

    // The identity is what a record cannot do without. It is matched in lower case, so "VIP" fails
    // just like an unknown word or a missing key.
    for (auto body : {json{{"identity", "VIP"}}, json{{"identity", "gold"}}, json{{"level", "x"}}, json::array()})
        EXPECT_FALSE(AliyunVipInfo::fromJSON(body)) << body.dump();
}

TEST(FileProviderAliyunDriveError, ServerDescriptionFromTheBody) {
    using Code = FileProviderHTTPErrorCode;
    struct Case {
        std::optional<Data> body;
        std::optional<std::string> description;
    };
    // The message is preferred and the code is the fallback. Text that is not JSON is passed on
    // whole, as a gateway's plain answer would be. JSON with neither key gives nothing, not its
    // raw text, and so do bytes that are no UTF-8.
    const std::vector<Case> cases{
        {bytes(R"({"code":"AlreadyExist.File","message":"The file exists."})"), "The file exists."},
        {bytes(R"({"code":"AlreadyExist.File"})"), "AlreadyExist.File"},
        {bytes(R"({"other":1})"), std::nullopt},
        {bytes("Bad Gateway"), "Bad Gateway"},
        {bytes("\xff\xfe"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto error = FileProviderAliyunDriveError::make(Code::conflict, "f1@d1", c.body);
        EXPECT_EQ(error.serverDescription, c.description);
    }
    auto error = FileProviderAliyunDriveError::make(Code::notFound, "f1@d1", bytes(R"({"message":"gone"})"));
    // The description is made from the status alone; the server's "gone" is found only in
    // serverDescription.
    EXPECT_EQ(error.description(), "Status 404: Not Found");
    // Goes through NSError and back, so the name, path and server text must all survive in what
    // the NSError carries.
    auto record = FileProviderHTTPError::from(error.nsError());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordName, "FileProviderAliyunDriveError");
    EXPECT_EQ(record->path, "f1@d1");
    EXPECT_EQ(record->serverDescription, "gone");
}

TEST(AliyunDriveAnswer, DriveListOrder) {
    struct Case {
        const char* body;
        std::vector<AliyunDriveDisk> drives;
    };
    using T = AliyunDriveType;
    // The backup drive comes before the resource drive, whatever the order of the keys. The
    // default drive is used only when neither of them has an id, and is then listed as the backup
    // drive: an empty backup id with "d0" as default gives {BackUp, "d0"}. A number is not taken
    // as an id.
    const std::vector<Case> cases{
        {R"({"default_drive_id":"d0","backup_drive_id":"b","resource_drive_id":"r"})", {{T::BackUp, "b"}, {T::Resource, "r"}}},
        {R"({"default_drive_id":"d0","resource_drive_id":"r"})", {{T::Resource, "r"}}},
        {R"({"default_drive_id":"d0","backup_drive_id":""})", {{T::BackUp, "d0"}}},
        {R"({"default_drive_id":5})", {}},
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        auto drives = AliyunDriveAnswer::drives(bytes(c.body));
        // An object without any usable id is a valid answer with an empty list. A body that is no
        // JSON, or no body, gives no list at all, so callers can tell the two apart.
        ASSERT_TRUE(drives) << c.body;
        EXPECT_EQ(*drives, c.drives) << c.body;
    }
    EXPECT_FALSE(AliyunDriveAnswer::drives(bytes("<html>")));
    EXPECT_FALSE(AliyunDriveAnswer::drives(std::nullopt));
}

TEST(AliyunDriveAnswer, Pages) {
    // Of the four entries only the first becomes an item: 7 is no object, "b" has no name and "c"
    // is trashed. Such entries are skipped without failing the page.
    auto page = AliyunDriveAnswer::page(
        bytes(R"({"items":[{"file_id":"a","drive_id":"d","name":"a.mkv"},7,{"file_id":"b","drive_id":"d"},
                           {"file_id":"c","drive_id":"d","name":"c","trashed":true}],"next_marker":"m2"})"),
        "/Movies");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items.size(), 1u);
    EXPECT_EQ(page->items[0]->realPath(), "/Movies/a.mkv");
    EXPECT_EQ(page->nextMarker, "m2");
    // An empty marker is turned into no marker, so a caller that goes on while there is a marker
    // stops here.
    auto last = AliyunDriveAnswer::page(bytes(R"({"items":[],"next_marker":""})"), std::nullopt);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->nextMarker);
    // Without an items array there is no page, which keeps a bad answer from looking like an empty
    // folder.
    for (const char* body : {R"({"next_marker":"m"})", R"({"items":{}})", "[]", "not json"})
        EXPECT_FALSE(AliyunDriveAnswer::page(bytes(body), std::nullopt)) << body;
}

TEST(AliyunDriveAnswer, PlayInformation) {
    // Sources and subtitles are filtered by different rules. A source needs a template_id and is
    // dropped while "running" or when "failed", yet it may be "queued", have no status or lack an
    // address. A subtitle must be "finished" and have an address, but may lack a readable
    // language.
    auto info = AliyunDriveAnswer::playInfo(bytes(R"({"video_preview_play_info":{
        "live_transcoding_task_list":[
            {"template_id":"LD","status":"finished","url":"https://127.0.0.1/ld.m3u8","template_width":640,"template_height":360},
            {"template_id":"SD","status":"running","url":"https://127.0.0.1/sd.m3u8"},
            {"template_id":"HD","status":"failed"},
            {"template_id":"FHD","status":"finished","description":"Needs the membership"},
            {"template_id":"QHD","status":"queued","url":"https://127.0.0.1/qhd.m3u8","template_width":"2560"},
            {"template_id":"UHD","url":""},
            {"status":"finished","url":"https://127.0.0.1/x.m3u8"}],
        "live_transcoding_subtitle_task_list":[
            {"language":"chi","status":"finished","url":"https://127.0.0.1/chi.vtt"},
            {"language":"eng","status":"running","url":"https://127.0.0.1/eng.vtt"},
            {"language":"jpn","url":"https://127.0.0.1/jpn.vtt"},
            {"language":5,"status":"finished","url":"https://127.0.0.1/x.vtt"},
            {"language":"kor","status":"finished"}]}})"));
    ASSERT_TRUE(info);
    std::vector<std::string> ids;
    for (const auto& source : info->sources)
        ids.push_back(source.id);
    // The answer's order is kept, so the indexes below follow this list: 0 is LD, 1 FHD, 2 QHD and
    // 3 UHD.
    EXPECT_EQ(ids, (std::vector<std::string>{"LD", "FHD", "QHD", "UHD"}));
    EXPECT_EQ(info->sources[0].url->absoluteString(), "https://127.0.0.1/ld.m3u8");
    EXPECT_EQ(info->sources[0].name, "LD");
    EXPECT_EQ(info->sources[0].width, 640);
    EXPECT_EQ(info->sources[0].height, 360);
    EXPECT_EQ(info->sources[0].drive, CloudDriveMediaSourceDrive::aliyun);
    EXPECT_FALSE(info->sources[0].isNeedThirdPartyVIP);
    // FHD is finished but came without an address, and is kept and flagged so that it can still be
    // shown. UHD has an empty address and no status, and is not flagged.
    EXPECT_FALSE(info->sources[1].url);
    EXPECT_TRUE(info->sources[1].isNeedThirdPartyVIP);
    EXPECT_EQ(info->sources[1].description, "Needs the membership");
    EXPECT_FALSE(info->sources[2].width);
    EXPECT_FALSE(info->sources[3].url);
    EXPECT_FALSE(info->sources[3].isNeedThirdPartyVIP);
    // Left are "chi" and the entry whose language is the number 5. That one keeps its address and
    // only loses its language.
    ASSERT_EQ(info->subtitles.size(), 2u);
    EXPECT_EQ(info->subtitles[0].language, "chi");
    EXPECT_EQ(info->subtitles[0].url.absoluteString(), "https://127.0.0.1/chi.vtt");
    EXPECT_FALSE(info->subtitles[1].language);

    // The subtitle list stands outside video_preview_play_info here and is therefore not looked
    // at.
    auto empty = AliyunDriveAnswer::playInfo(bytes(R"({"live_transcoding_subtitle_task_list":[{"url":"x"}]})"));
    ASSERT_TRUE(empty) << "nothing transcoded yet";
    EXPECT_TRUE(empty->sources.empty());
    EXPECT_TRUE(empty->subtitles.empty());
    // A bad subtitle entry leaves the sources alone.
    auto noSubtitles = AliyunDriveAnswer::playInfo(bytes(
        R"({"video_preview_play_info":{"live_transcoding_task_list":[{"template_id":"LD","url":"https://a/b"}],
            "live_transcoding_subtitle_task_list":[1]}})"));
    ASSERT_TRUE(noSubtitles);
    EXPECT_EQ(noSubtitles->sources.size(), 1u);
    EXPECT_TRUE(noSubtitles->subtitles.empty());
    // Unlike a page of items, which skips an entry of the wrong kind, a transcoding list holding a
    // bare number fails the whole answer.
    for (const char* body : {"[]", "oops", R"({"video_preview_play_info":[]})",
                             R"({"video_preview_play_info":{"live_transcoding_task_list":[1]}})",
                             R"({"video_preview_play_info":{"live_transcoding_task_list":{}}})"})
        EXPECT_FALSE(AliyunDriveAnswer::playInfo(bytes(body))) << body;
}

TEST(AliyunDriveAnswer, SpaceAndLink) {
    auto space = AliyunDriveAnswer::space(bytes(R"({"personal_space_info":{"total_size":1000,"used_size":400}})"));
    ASSERT_TRUE(space);
    EXPECT_EQ(space->total, 1000);
    EXPECT_EQ(space->used, 400);
    // A missing size leaves only that figure empty.
    auto partial = AliyunDriveAnswer::space(bytes(R"({"personal_space_info":{"used_size":400}})"));
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->total);
    // A size of the wrong kind fails the whole answer, even though used_size is good. The sizes
    // also have to be inside personal_space_info.
    EXPECT_FALSE(AliyunDriveAnswer::space(bytes(R"({"personal_space_info":{"total_size":"1000","used_size":4}})")));
    EXPECT_FALSE(AliyunDriveAnswer::space(bytes(R"({"total_size":1000})")));
    EXPECT_EQ(AliyunDriveAnswer::downloadURL(bytes(R"({"url":"https://x/y"})")), "https://x/y");
    EXPECT_FALSE(AliyunDriveAnswer::downloadURL(bytes(R"({"url":7})")));
}

} // namespace
