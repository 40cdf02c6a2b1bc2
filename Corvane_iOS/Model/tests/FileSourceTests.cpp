// Sources, provider accounts and privacy folders: equality, stored rows, legacy JSON.
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a fixed identifier from a number, so the same n gives equal ids across a test: uuid(1)
// ends in 000000000001. The %012d pads n to the twelve digits of the last group, and the 36
// characters plus the terminator fit the buffer. n must not be negative, since a minus sign would
// spoil the text and the result is dereferenced unchecked.
UUID uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *UUID::fromString(text);
}

// Each call creates a new id, so two accounts from here never become equal through their ids.
FileSourceProvider account(FileSourceProviderType type) {
    FileSourceProvider p(UUID(), "Account", type);
    return p;
}

} // namespace

// Each kind of account has its own idea of sameness. Every block starts from two accounts with
// different ids and changes one field at a time, so a changed result can be put down to that
// field.
TEST(FileSourceProvider, EqualityByKind) {
    using T = FileSourceProviderType;

    auto smbA = account(T::SMB), smbB = account(T::SMB);
    smbA.server = "NAS.local";
    smbB.server = "nas.LOCAL";
    smbA.username = smbB.username = "enc-user";
    EXPECT_TRUE(smbA == smbB) << "servers ignore case";
    // The absent folder on the other side does not act as a wildcard: absent against "Movies" is a
    // difference.
    smbB.sharedFolder = "Movies";
    EXPECT_FALSE(smbA == smbB) << "one shared folder absent";

    // A WebDAV account is told apart by port and scheme too. Port 443 on one side alone makes the
    // two differ, setting it on both makes them equal, and changing one scheme separates them
    // again.
    auto davA = account(T::WebDAV), davB = account(T::WebDAV);
    davA.server = davB.server = "dav.example";
    davA.httpPort = 443;
    EXPECT_FALSE(davA == davB);
    davB.httpPort = 443;
    EXPECT_TRUE(davA == davB);
    davB.httpScheme = SchemaType::https;
    EXPECT_FALSE(davA == davB);

    auto dropA = account(T::Dropbox), dropB = account(T::Dropbox);
    dropA.email = dropB.email = "a@example.com";
    dropA.username = "x";
    EXPECT_TRUE(dropA == dropB) << "e-mail drives compare by e-mail alone";
    auto aliA = account(T::AliyunDrive), aliB = account(T::AliyunDrive);
    EXPECT_TRUE(aliA == aliB) << "two absent user names";
    aliA.username = "u1";
    EXPECT_FALSE(aliA == aliB);
    auto localA = account(T::Local), localB = account(T::Local);
    localA.path = localB.path = "/Documents";
    EXPECT_TRUE(localA == localB);
    // With nothing else to compare, this kind falls back on the id: two new accounts differ until
    // one takes over the other's id.
    auto otherA = account(T::otherDrives), otherB = account(T::otherDrives);
    EXPECT_FALSE(otherA == otherB);
    otherB.id = otherA.id;
    EXPECT_TRUE(otherA == otherB);
    auto baidu = account(T::BaiduDrive);
    auto premium = account(T::Premiumize);
    EXPECT_FALSE(baidu == premium) << "different kinds";
}

TEST(FileSourceProvider, NewAccountAndStoredRows) {
    FileSourceProvider fresh(uuid(1), "My NAS", FileSourceProviderType::SMB);
    EXPECT_TRUE(fresh.isEnable);
    EXPECT_TRUE(fresh.createDate && fresh.updateDate);
    // Each operand is true when the field is present, so the check fails if any of the three has
    // been filled.
    EXPECT_FALSE(fresh.server || fresh.token || fresh.httpPort);

    // The row is repaired step by step. It first lacks its id, then has an id but a type in the
    // wrong case, and converts once the type reads exactly "WebDAV".
    FileSourceProviderRow row;
    row.type = "WebDAV";
    EXPECT_FALSE(FileSourceProvider::fromEntity(row)) << "no id";
    row.id = uuid(2);
    row.type = "webdav";
    EXPECT_FALSE(FileSourceProvider::fromEntity(row)) << "no such kind";
    row.type = "WebDAV";
    row.httpPort = -1;
    row.httpScheme = "https";
    row.token = "enc-token";
    auto p = FileSourceProvider::fromEntity(row);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->httpPort) << "a stored port below 0 reads as absent";
    EXPECT_EQ(p->httpScheme, SchemaType::https);
    EXPECT_EQ(p->token, "enc-token");
    // The row never had a name; an absent name becomes empty text and does not reject the row.
    EXPECT_EQ(p->name, "");
}

// Two sources are equal when provider, path and share agree, or when they have the same id. The
// last comparison shows the id winning: the shares still differ there, yet the sources are equal.
TEST(FileSource, EqualityAndStoredRows) {
    FileSource a, b;
    a.providerId = b.providerId = uuid(1);
    a.path = b.path = "/Movies";
    EXPECT_TRUE(a == b) << "two absent shares";
    b.share = "media";
    EXPECT_FALSE(a == b);
    b.id = a.id;
    EXPECT_TRUE(a == b);

    // The id, the provider id and the kind are required and their absence rejects the row. Name
    // and path may be absent and then read as empty text.
    FileSourceRow row;
    row.id = uuid(3);
    row.providerId = uuid(1);
    EXPECT_FALSE(FileSource::fromEntity(row)) << "no kind";
    row.providerType = "Drive115";
    auto source = FileSource::fromEntity(row);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->name, "");
    EXPECT_EQ(source->path, "");
    EXPECT_EQ(source->providerType, FileSourceProviderType::Drive115);
    row.providerId.reset();
    EXPECT_FALSE(FileSource::fromEntity(row));
}

TEST(FileSource, LegacyFilesReadStrictly) {
    // "FileSourceProvider.json" and "FileSource.json" as an old build wrote them.
    const char* providers = R"([{"id":"6f1c2a4e-8b3d-4e5f-9a0b-1c2d3e4f5a6b","name":"NAS","type":"SMB",
        "server":"192.168.1.2","username":"ZW5j","password":"cGFzcw==","isEnable":true,"createDate":600000000.5,
        "httpPort":null,"unknownKey":1}])";
    // The text covers what the decoder must tolerate: a null port reads as absent, an unknown key
    // is skipped, and missing optional fields such as path are accepted.
    auto list = ModelJSON::decode<std::vector<FileSourceProvider>>(providers);
    ASSERT_TRUE(list.ok()) << list.error().localizedDescription();
    // Must hold before the at(0) calls below, which would throw on an empty list.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->at(0).type, FileSourceProviderType::SMB);
    EXPECT_FALSE(list->at(0).httpPort);
    EXPECT_FALSE(list->at(0).path) << "path is optional in a provider";
    EXPECT_EQ(list->at(0).password, "cGFzcw==") << "stored form kept unchanged";

    const char* sources = R"([{"id":"7f1c2a4e-8b3d-4e5f-9a0b-1c2d3e4f5a6b","name":"Movies","path":"/Movies",
        "isEnable":false,"providerId":"6F1C2A4E-8B3D-4E5F-9A0B-1C2D3E4F5A6B","providerType":"SMB","share":"media"}])";
    auto folders = ModelJSON::decode<std::vector<FileSource>>(sources);
    ASSERT_TRUE(folders.ok()) << folders.error().localizedDescription();
    // The provider's id is written in lower case in one text and in upper case in the other; they
    // match because ids are compared as values and not as text.
    EXPECT_EQ(folders->at(0).providerId, list->at(0).id);
    EXPECT_EQ(folders->at(0).share, "media");

    // Each text has one thing wrong. The path is required here although a provider may lack it,
    // and a null name is rejected although a stored row without a name reads as empty text.
    struct Bad {
        const char* name;
        const char* text;
    } bad[] = {
        {"folder without path", R"([{"id":"7f1c2a4e-8b3d-4e5f-9a0b-1c2d3e4f5a6b","name":"M","isEnable":true,
            "providerId":"6F1C2A4E-8B3D-4E5F-9A0B-1C2D3E4F5A6B","providerType":"SMB"}])"},
        {"kind in lower case",
         R"([{"id":"7f1c2a4e-8b3d-4e5f-9a0b-1c2d3e4f5a6b","name":"M","path":"/","isEnable":true,
            "providerId":"6F1C2A4E-8B3D-4E5F-9A0B-1C2D3E4F5A6B","providerType":"smb"}])"},
        {"name null", R"([{"id":"7f1c2a4e-8b3d-4e5f-9a0b-1c2d3e4f5a6b","name":null,"path":"/","isEnable":true,
            "providerId":"6F1C2A4E-8B3D-4E5F-9A0B-1C2D3E4F5A6B","providerType":"SMB"}])"},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(ModelJSON::decode<std::vector<FileSource>>(b.text).ok()) << b.name;
}

TEST(PrivacyFolder, StoredRowsAndEquality) {
    PrivacyFolderRow row;
    row.id = uuid(1);
    row.fileSourceID = uuid(2);
    row.fileSourceProviderID = uuid(3);
    row.path = "/Private";
    row.fileSourceProviderType = "GoogleDrive";
    auto folder = PrivacyFolder::fromEntity(row);
    ASSERT_TRUE(folder);
    // A copy with a new id is still equal, so the id plays no part in this comparison. The path
    // does, with its case: "/Private" and "/private" are different folders.
    auto other = *folder;
    other.id = uuid(9);
    EXPECT_TRUE(*folder == other);
    other.path = "/private";
    EXPECT_FALSE(*folder == other);
    // The list type is spelled out because the three lambdas have different types. Each one spoils
    // a single field in a new copy of the valid row, so every failure has one cause.
    for (auto clear : std::initializer_list<std::function<void(PrivacyFolderRow&)>>{
             [](PrivacyFolderRow& r) { r.id.reset(); }, [](PrivacyFolderRow& r) { r.path.reset(); },
             [](PrivacyFolderRow& r) { r.fileSourceProviderType = "Gdrive"; }}) {
        auto broken = row;
        clear(broken);
        EXPECT_FALSE(PrivacyFolder::fromEntity(broken));
    }
    // Goes through JSON and back, to show that the kind is written in a form that the strict
    // decoder accepts.
    auto back = ModelJSON::decode<PrivacyFolder>(*ModelJSON::encode(*folder));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->fileSourceProviderType, FileSourceProviderType::GoogleDrive);
}

TEST(CloudFileConfig, KindOfEachCase) {
    EXPECT_EQ(providerType(SMBServerConfig{}), FileSourceProviderType::SMB);
    EXPECT_EQ(providerType(Yun139DriveConfig{}), FileSourceProviderType::Yun139);
    EXPECT_EQ(providerType(Drive189Config{}), FileSourceProviderType::Drive189);
    EXPECT_EQ(providerType(GoogleDriveConfig{}), FileSourceProviderType::GoogleDrive);
    // A media server has no matching kind of account, so the answer is nullopt and not a default
    // kind.
    EXPECT_EQ(providerType(MediaServerConfig{}), std::nullopt);
}
