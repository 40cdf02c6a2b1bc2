// The file snapshot read from the records every provider makes: each record is built by its
// provider's own reader from an answer as the provider's server (or its loopback fake) sends it.
#include "Corvane_iOS/Model/VideoFileObject.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileObject.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileObject.h"
#include "ArdoFileProvider/Drives/Drive115FileObject.h"
#include "ArdoFileProvider/Drives/Drive123FileObject.h"
#include "ArdoFileProvider/Drives/Drive189FileObject.h"
#include "ArdoFileProvider/Drives/DropboxFileObject.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"
#include "ArdoFileProvider/Drives/OneDriveFileObject.h"
#include "ArdoFileProvider/Drives/PremiumizeFileObject.h"
#include "ArdoFileProvider/Drives/Yun139FileObject.h"
#include "ArdoFileProvider/FTP/FTPListingParser.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileObject.h"
#include "ArdoFileProvider/SMB/SMBFileObject.h"
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "ArdoFileProvider/WebDAV/WebDavFileObject.h"
#include "Platform/Foundation/Data.h"
#include "Platform/SMB2/SMB2Client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using T = FileSourceProviderType;
using nlohmann::json;

// The server's href starts with the base URL's own folder, and the snapshot's path is expected
// without it: "/dav/Films/Heat.1995.mkv" under the base "/dav/" reads as "/Films/Heat.1995.mkv".
std::shared_ptr<FileObject> webDavFile() {
    // A Depth 1 PROPFIND answer as nginx's dav-ext module writes it.
    std::string body = R"(<?xml version="1.0" encoding="utf-8" ?>
<D:multistatus xmlns:D="DAV:"><D:response><D:href>/dav/Films/Heat.1995.mkv</D:href><D:propstat><D:prop>
<D:displayname>Heat.1995.mkv</D:displayname><D:getcontentlength>7340032</D:getcontentlength>
<D:getlastmodified>Tue, 01 Dec 2026 10:00:00 GMT</D:getlastmodified><D:resourcetype></D:resourcetype>
</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>)";
    auto base = URL::string("http://127.0.0.1:8080/dav/");
    auto responses = DavResponse::parse(Data(body), base);
    // front() on an empty vector is undefined, so an answer that parses to nothing becomes a null
    // record, which the caller's ASSERT_TRUE reports under the provider's label.
    if (responses.empty()) return nullptr;
    return WebDavFileObject::make(responses.front(), base);
}

// Builds a new record on each call, so the test that renames and resizes its record can't disturb
// the table's SMB row.
std::shared_ptr<FileObject> smbFile() {
    // One entry of a listing as the SMB2 client reports it.
    SMB2Attributes attributes{{SMB2Keys::path, std::string("/Films/Heat.1995.mkv")},
                              {SMB2Keys::name, std::string("Heat.1995.mkv")},
                              {SMB2Keys::resourceType, std::string(SMB2Keys::typeRegular)},
                              {SMB2Keys::fileSize, int64_t(7340032)},
                              {SMB2Keys::modificationDate, Date(1000)}};
    // The URL carries the share name but the path attribute does not, and the expected path is the
    // one without it. The * needs a URL text that parses, as this literal does.
    return std::make_shared<SMBFileObject>(SMBFileObject::resourceValues(attributes),
                                           *URL::string("smb://127.0.0.1:1445/share/Films/Heat.1995.mkv"));
}

// The parser is fed one line of facts, each closed by a semicolon, with the file name after the
// space. The folder given as second argument supplies the front of the path, so "/Films" and the
// name give "/Films/Heat.1995.mkv", and the unique fact "801g2a" becomes the snapshot's id. The
// lambda turns the parser's relative path into a full URL.
std::shared_ptr<FileObject> ftpFile() {
    FTPListingParser parser("", [](std::string_view relative) {
        return *URL::string("ftp://127.0.0.1:2121/" + std::string(relative));
    });
    return parser.factsLine("type=file;size=7340032;modify=20261201100000;unique=801g2a; Heat.1995.mkv", "/Films");
}

// The rows of providerCases fill this by position, so the order of the members is part of the
// table. Swapping path and realPath, or putting a new text between them, would still compile and
// quietly move the expected values. A nullopt means the snapshot must hold no value there, which
// differs from an empty text or a zero.
struct Expected {
    std::optional<std::string> id;
    std::string path;
    std::string realPath;
    int64_t fileSize = -1;
    std::optional<std::string> fileParent;
    std::optional<double> videoDuration;
    std::optional<int64_t> videoWidth, videoHeight;
    std::optional<std::string> thumbnailLink, contentHash;
    bool isFromCloudDrive = false;
    T fileSourceType = T::Local;
};

// make is a function and not a finished record, so each provider's reader runs inside the test
// loop, where the label is already in the failure trace.
struct Case {
    const char* label;
    std::function<std::shared_ptr<FileObject>()> make;
    Expected expected;
};

// Every row describes a file of the same name and size, so differences between the rows come from
// how each provider words its answer. Where a reader is given a folder such as "/Films", realPath
// is that folder joined with the name; path may instead hold the provider's own id.
std::vector<Case> providerCases() {
    return {
        {"Google Drive",
         [] {
             // The size and the duration arrive as text and must still be read as numbers. 5999
             // milliseconds are 5.999 seconds, cut to 5.0 and not rounded to 6. Of the two parents
             // the first is taken, and the thumbnail's ending "=s220" is replaced with "=s1000" to
             // ask for a larger picture.
             return GoogleDriveFileObject::make(
                 json{{"id", "g1"},
                      {"name", "Heat.1995.mkv"},
                      {"mimeType", "video/x-matroska"},
                      {"size", "7340032"},
                      {"parents", {"folder-g", "other"}},
                      {"md5Checksum", "5d41402abc4b2a76"},
                      {"thumbnailLink", "https://lh3.example/thumb=s220"},
                      {"videoMediaMetadata", {{"durationMillis", "5999"}, {"width", 1920}, {"height", 1080}}}},
                 *URL::string("https://127.0.0.1:9000/drive/v3/files"), std::string("/Films"));
         },
         {"g1", "g1", "/Films/Heat.1995.mkv", 7340032, "folder-g", 5.0, 1920, 1080,
          "https://lh3.example/thumb=s1000", "5d41402abc4b2a76", true, T::GoogleDrive}},
        {"OneDrive",
         [] {
             // Path and realPath both hold the id with "id:" in front, while the id field stays
             // "od1". The duration of 10260500 milliseconds is 10260.5 seconds and is cut to
             // 10260.0. The hash is found two levels down, under file and hashes, and the record
             // names no parent, so fileParent stays empty.
             return OneDriveFileObject::make(
                 URL::string("https://127.0.0.1:9000/v1.0/"), OneDriveRoute::me(),
                 json{{"id", "od1"},
                      {"name", "Heat.1995.mkv"},
                      {"size", 7340032},
                      {"file", {{"mimeType", "video/x-matroska"}, {"hashes", {{"sha1Hash", "AAF4C61D"}}}}},
                      {"video", {{"duration", 10260500}, {"width", 3840}, {"height", 2160}}}});
         },
         {"od1", "id:od1", "id:od1", 7340032, std::nullopt, 10260.0, 3840, 2160, std::nullopt, "AAF4C61D", true,
          T::OneDrive}},
        {"Dropbox",
         [] {
             // Here the id already comes with its "id:" prefix and is kept as sent, while path is
             // the readable path_display. Duration and dimensions sit under media_info and
             // metadata; 5999 milliseconds again give 5.0.
             return DropboxFileObject::make(json{
                 {".tag", "file"},
                 {"id", "id:dbx1"},
                 {"name", "Heat.1995.mkv"},
                 {"path_display", "/Films/Heat.1995.mkv"},
                 {"size", 7340032},
                 {"content_hash", "e3b0c442"},
                 {"media_info",
                  {{".tag", "metadata"},
                   {"metadata", {{".tag", "video"}, {"duration", 5999}, {"dimensions", {{"width", 1280}, {"height", 720}}}}}}}});
         },
         // Dropbox records name no real path (the walks compare the same empty text).
         {"id:dbx1", "/Films/Heat.1995.mkv", "", 7340032, std::nullopt, 5.0, 1280, 720,
          std::nullopt, "e3b0c442", true, T::Dropbox}},
        {"Baidu",
         [] {
             // The id arrives as a number too large for 32 bits and has to come out as the text
             // "412345678901" with no digit lost. This answer has no length or picture size, so
             // those three fields must stay empty and not turn into zero.
             return BaiduDriveFileObject::make(json{{"fs_id", 412345678901},
                                                    {"server_filename", "Heat.1995.mkv"},
                                                    {"path", "/Films/Heat.1995.mkv"},
                                                    {"size", 7340032},
                                                    {"isdir", 0},
                                                    {"md5", "b1946ac9"},
                                                    {"thumbs", {{"url3", "https://thumb.example/3"}}}});
         },
         {"412345678901", "/Films/Heat.1995.mkv", "/Films/Heat.1995.mkv", 7340032, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, "https://thumb.example/3", "b1946ac9", true, T::BaiduDrive}},
        {"Aliyun",
         [] {
             // File ids are joined with their drive for the path and the parent: "ali1" on drive
             // "d9" gives "ali1@d9", and "pf" gives "pf@d9". The id field keeps the plain "ali1".
             // The duration is text in seconds, not milliseconds, so "5400.9" is only cut to
             // 5400.0.
             return AliyunDriveFileObject::make(
                 json{{"file_id", "ali1"},
                      {"drive_id", "d9"},
                      {"parent_file_id", "pf"},
                      {"name", "Heat.1995.mkv"},
                      {"type", "file"},
                      {"size", 7340032},
                      {"file_extension", "mkv"},
                      {"content_hash", "SHA1ALI"},
                      {"thumbnail", "https://ali.example/t.jpg"},
                      {"video_media_metadata", {{"duration", "5400.9"}, {"width", 1920}, {"height", 800}}}},
                 std::string("/Films"));
         },
         {"ali1", "ali1@d9", "/Films/Heat.1995.mkv", 7340032, "pf@d9", 5400.0, 1920, 800,
          "https://ali.example/t.jpg", "SHA1ALI", true, T::AliyunDrive}},
        {"SMB", smbFile,
         {std::nullopt, "/Films/Heat.1995.mkv", "/Films/Heat.1995.mkv", 7340032, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, T::SMB}},
        {"WebDAV", webDavFile,
         {std::nullopt, "/Films/Heat.1995.mkv", "/Films/Heat.1995.mkv", 7340032, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, T::WebDAV}},
        {"Premiumize",
         [] {
             // Duration, width and height all come as text: "6000.7" is cut to 6000.0, and "1920"
             // and "1080" become whole numbers.
             return PremiumizeFileObject::make(json{{"id", "pm1"},
                                                    {"name", "Heat.1995.mkv"},
                                                    {"type", "file"},
                                                    {"size", 7340032},
                                                    {"duration", "6000.7"},
                                                    {"resx", "1920"},
                                                    {"resy", "1080"}});
         },
         // An item record without the listing's breadcrumbs has no readable path.
         {"pm1", "pm1", "", 7340032, std::nullopt, 6000.0, 1920, 1080, std::nullopt, std::nullopt,
          true, T::Premiumize}},
        {"139",
         [] {
             // This reader takes a filled struct where the others here take JSON. The name already
             // ends in "mkv", so the suffix given beside it must not be added again: the
             // snapshot's name stays "Heat.1995.mkv". digest ends up as the content hash and
             // parentCatalogId as the parent.
             Yun139XML::ContentInfo info;
             info.contentID = "c139";
             info.contentName = "Heat.1995.mkv";
             info.contentSuffix = "mkv";
             info.contentSize = 7340032;
             info.parentCatalogId = "cat1";
             info.digest = "D139";
             return Yun139FileObject::make(info, std::string("/Films"));
         },
         {"c139", "c139", "/Films/Heat.1995.mkv", 7340032, "cat1", std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, "D139", true, T::Yun139}},
        {"123",
         [] {
             // Both ids are numbers in the answer and text in the snapshot, 123456 as "123456" and
             // 77 as "77". The etag serves as the content hash.
             return Drive123FileObject::make(json{{"fileId", 123456},
                                                  {"filename", "Heat.1995.mkv"},
                                                  {"type", 0},
                                                  {"size", 7340032},
                                                  {"etag", "e123"},
                                                  {"parentFileId", 77}},
                                             std::string("/Films"));
         },
         {"123456", "123456", "/Films/Heat.1995.mkv", 7340032, "77", std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, "e123", true, T::Drive123}},
        {"115",
         [] {
             // The short keys map onto the common fields: fn is the name, fs the size, fid the id
             // and pid the parent. The value under pc shows up in none of the snapshot fields
             // checked here.
             return Drive115FileObject::make(
                 json{{"fid", "f115"}, {"pid", "p115"}, {"fn", "Heat.1995.mkv"}, {"fc", "1"}, {"fs", 7340032},
                      {"sha1", "S115"}, {"pc", "pick"}},
                 std::string("/Films"));
         },
         {"f115", "f115", "/Films/Heat.1995.mkv", 7340032, "p115", std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, "S115", true, T::Drive115}},
        {"189",
         [] {
             // As with the other numeric ids, 918273645 and its parent 55 have to come out as
             // text; md5 fills the content hash.
             return Drive189FileObject::make(
                 json{{"id", 918273645}, {"parentId", 55}, {"name", "Heat.1995.mkv"}, {"size", 7340032}, {"md5", "M189"}},
                 false, std::string("/Films"));
         },
         {"918273645", "918273645", "/Films/Heat.1995.mkv", 7340032, "55", std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, "M189", true, T::Drive189}},
        {"media server",
         [] {
             // Ticks are units of 100 nanoseconds, so 102609999999 of them are 10260.9999999
             // seconds; the result 10260.0 shows that even a value this near the next second is
             // cut. The server's own Path goes to path and realPath stays empty. The thumbnail
             // address is put together from the base URL, the item id and the Primary image tag.
             // The record counts as a cloud file although its source type is T::Local.
             return MediaServerFileObject::make(json{{"Id", "ms1"},
                                                     {"Name", "Heat.1995.mkv"},
                                                     {"ParentId", "lib1"},
                                                     {"MediaType", "Video"},
                                                     {"Path", "/srv/media/Heat.1995.mkv"},
                                                     {"Size", 7340032},
                                                     {"RunTimeTicks", 102609999999LL},
                                                     {"Width", 1920},
                                                     {"Height", 1080},
                                                     {"ImageTags", {{"Primary", "tag7"}}}},
                                                *URL::string("http://127.0.0.1:8096/"));
         },
         {"ms1", "/srv/media/Heat.1995.mkv", "", 7340032, "lib1", 10260.0, 1920, 1080,
          "http://127.0.0.1:8096/Items/ms1/Images/Primary?tag=tag7", std::nullopt, true, T::Local}},
        {"FTP", ftpFile,
         {"801g2a", "/Films/Heat.1995.mkv", "/Films/Heat.1995.mkv", 7340032, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, T::Local}},
    };
}

TEST(VideoFileObject, TheSnapshotOfEveryProvidersRecordHoldsItsFieldsAndItsSourceTypeByClass) {
    for (const auto& c : providerCases()) {
        // The trace puts the provider's label on every failure in this pass of the loop, which the
        // shared expectations could not tell apart otherwise.
        SCOPED_TRACE(c.label);
        auto record = c.make();
        // The record is dereferenced next, so a null one must stop here. ASSERT leaves the whole
        // test, so the providers after the failing one are not checked in that run.
        ASSERT_TRUE(record) << "the provider's reader made no record of its answer";
        VideoFileObject video(*record);
        const auto& e = c.expected;
        EXPECT_EQ(video.name, "Heat.1995.mkv") << "the display name with its extension";
        EXPECT_EQ(video.id, e.id);
        EXPECT_EQ(video.path, e.path);
        EXPECT_EQ(video.realPath, e.realPath);
        EXPECT_EQ(video.fileSize, e.fileSize);
        EXPECT_EQ(video.fileParent, e.fileParent);
        // Comparing doubles exactly works because the fraction has already been cut off. Comparing
        // the optionals themselves also tells a missing duration from one of zero.
        EXPECT_EQ(video.videoDuration, e.videoDuration) << "whole seconds";
        EXPECT_EQ(video.videoWidth, e.videoWidth);
        EXPECT_EQ(video.videoHeight, e.videoHeight);
        EXPECT_EQ(video.thumbnailLink, e.thumbnailLink);
        EXPECT_EQ(video.contentHash, e.contentHash);
        EXPECT_EQ(video.isFromCloudDrive, e.isFromCloudDrive);
        EXPECT_FALSE(video.isLocalFile) << "only the local provider's records are local files";
        EXPECT_EQ(video.fileSourceType, e.fileSourceType);
    }
}

TEST(VideoFileObject, ALocalFileIsALocalFileWithItsAbsolutePathAndNoIdentifier) {
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    auto folder = std::filesystem::temp_directory_path() / ("snapshot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Films");
    auto file = folder / "Films" / "Heat.1995.mkv";
    // The stream is a temporary, destroyed at the end of this statement, so the 4096 bytes are
    // flushed and the file closed before the record is made from it.
    std::ofstream(file) << std::string(4096, 'x');
    auto record = LocalFileObject::make(URL::fileURLWithPath(file.string()), std::string("Films/Heat.1995.mkv"));
    ASSERT_TRUE(record);
    VideoFileObject video(*record);
    // The folder can go now because the checks below use only the snapshot and the path text.
    // Removing it before them also clears it away when one of them fails.
    std::filesystem::remove_all(folder);

    EXPECT_TRUE(video.isLocalFile);
    EXPECT_FALSE(video.isFromCloudDrive);
    EXPECT_FALSE(video.id);
    EXPECT_EQ(video.name, "Heat.1995.mkv");
    EXPECT_EQ(video.path, "/Films/Heat.1995.mkv") << "a leading / added to the provider path";
    EXPECT_EQ(video.realPath, file.string());
    EXPECT_EQ(video.fileSize, 4096);
    // Only the presence of the date is checked, since its value depends on when the test runs.
    EXPECT_TRUE(video.modifiedDate);
    // Each optional is tested for holding a value, so even a duration of 0 would count as present
    // and fail the check.
    EXPECT_FALSE(video.videoDuration || video.thumbnailLink || video.contentHash || video.fileParent);
    EXPECT_EQ(video.fileSourceType, T::Local);
}

TEST(VideoFileObject, AnEmptyOrIllTypedRecordGivesTheDefaults) {
    // With no values at all the path stays empty: the leading slash seen in the local file test is
    // not added to a missing path. The size falls back to -1, which keeps an unknown size apart
    // from an empty file's 0.
    FileObject empty{ResourceValues{}};
    VideoFileObject blank(empty);
    EXPECT_FALSE(blank.id);
    EXPECT_EQ(blank.name, "");
    EXPECT_EQ(blank.path, "");
    EXPECT_EQ(blank.realPath, "");
    EXPECT_EQ(blank.fileSize, -1);
    EXPECT_FALSE(blank.creationDate || blank.modifiedDate || blank.videoDuration || blank.fileParent);
    EXPECT_FALSE(blank.isLocalFile || blank.isFromCloudDrive);
    EXPECT_EQ(blank.fileSourceType, T::Local);

    namespace K = URLResourceKeys;
    // Every value here has a type other than the one its key calls for, such as a number as the
    // name or text as the size. None may be converted: "7340032" looks like a size, yet the
    // snapshot must give -1. Providers that send sizes as text are handled earlier, in their own
    // readers.
    FileObject wrong{ResourceValues{{K::nameKey, int64_t(42)},
                                    {K::pathKey, true},
                                    {K::fileSizeKey, std::string("7340032")},
                                    {K::fileResourceIdentifierKey, int64_t(7)},
                                    {K::creationDateKey, std::string("2026-12-01")}}};
    VideoFileObject misread(wrong);
    EXPECT_EQ(misread.name, "") << "a number under the name key reads as missing";
    EXPECT_EQ(misread.path, "");
    EXPECT_EQ(misread.fileSize, -1) << "a size given as text reads as missing";
    EXPECT_FALSE(misread.id);
    EXPECT_FALSE(misread.creationDate);

    VideoFileObject fresh;
    EXPECT_EQ(fresh.fileSize, -1) << "a snapshot made without a record has the same defaults";
}

TEST(VideoFileObject, TheSnapshotKeepsNothingOfTheRecordItWasReadFrom) {
    // The record is changed and then released after the snapshot is taken, so a snapshot that held
    // a pointer or a view into it would show the new name or read freed memory.
    auto record = smbFile();
    VideoFileObject video(*record);
    record->setName("renamed.mkv");
    record->setSize(1);
    record.reset();
    EXPECT_EQ(video.name, "Heat.1995.mkv");
    EXPECT_EQ(video.fileSize, 7340032);
    // The same independence is checked between two snapshots: renaming the copy must leave the
    // first one's name alone.
    VideoFileObject copy = video;
    copy.name = "other.mkv";
    EXPECT_EQ(video.name, "Heat.1995.mkv") << "copies are independent";
}

} // namespace
