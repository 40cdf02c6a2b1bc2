// Which files carry a content hash to the proxy, and under which drive code.
#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/Model/HashScrapeInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs each listed drive kind through providerTypeCode and HashScrapeInfo::of with one hashed
// file, expecting a hash and code for some kinds and nothing for the rest. The codes are numbers
// sent to the proxy, so they must stay fixed even if the enum is reordered.
struct KindCase {
    FileSourceProviderType kind;
    std::optional<int64_t> code;
};

TEST(HashScrapeInfo, OnlyTheEightHashingDrivesSendTheirHashUnderTheirCode) {
    using K = FileSourceProviderType;
    const std::vector<KindCase> cases = {
        {K::AliyunDrive, 0}, {K::BaiduDrive, 1},       {K::Dropbox, 2},        {K::GoogleDrive, 3},
        {K::OneDrive, 4},    {K::Yun139, 5},           {K::Drive123, 6},       {K::Drive115, 7},
        {K::Local, {}},      {K::SMB, {}},             {K::WebDAV, {}},        {K::Premiumize, {}},
        {K::Drive189, {}},   {K::otherDrives, {}},
    };
    FileObject file(std::nullopt, "Alien.1979.mkv", "/Movies/Alien.1979.mkv");
    file.setContentHash(std::string("c0ffee"));
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind));
        EXPECT_EQ(HashScrapeInfo::providerTypeCode(c.kind), c.code);
        auto info = HashScrapeInfo::of(file, c.kind);
        // This tests whether a code exists, not whether it is non-zero: AliyunDrive has code 0 and
        // must still yield a record.
        if (c.code) {
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(*info, (HashScrapeInfo{"c0ffee", *c.code}));
        } else {
            EXPECT_FALSE(info.has_value());
        }
    }
}

TEST(HashScrapeInfo, AFileWithoutAHashOrWithAnEmptyOneHasNone) {
    FileObject file(std::nullopt, "Alien.1979.mkv", "/Movies/Alien.1979.mkv");
    EXPECT_FALSE(HashScrapeInfo::of(file, FileSourceProviderType::Dropbox).has_value());
    // An empty string is a hash that is set but unusable; it must count the same as none, even for
    // a drive that has a code.
    file.setContentHash(std::string());
    EXPECT_FALSE(HashScrapeInfo::of(file, FileSourceProviderType::Dropbox).has_value());
}

} // namespace
