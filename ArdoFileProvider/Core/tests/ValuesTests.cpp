/*
 * Checks small value types on their own, with no provider or server: volume capacities, MIME
 * types, path encoding, resource types and HTTP errors. An HTTP status is followed from plain
 * number to code, from code to text, and on to a record that travels inside an NSError and is
 * rebuilt from it.
 */
#include "ArdoFileProvider/Core/ContentMIMEType.h"
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Core/VolumeObject.h"

#include <gtest/gtest.h>

TEST(VolumeObject, CapacitiesAndUsage) {
    VolumeObject empty(ResourceValues{});
    // An unknown total reads as -1, which tells it from a volume of size 0. That -1 does not leak
    // into the usage, which stays 0.
    EXPECT_EQ(empty.totalCapacity(), -1);
    EXPECT_EQ(empty.availableCapacity(), 0);
    EXPECT_EQ(empty.usage(), 0);

    VolumeObject known(ResourceValues{});
    known.setTotalCapacity(100);
    // Setting the usage moves the available capacity: 100 - 30 = 70.
    known.setUsage(30);
    EXPECT_EQ(known.availableCapacity(), 70);
    EXPECT_EQ(known.usage(), 30);

    VolumeObject unknown(ResourceValues{});
    unknown.setUsage(30);
    // With no total set, the sum starts from 0 and not from the reported -1, which would give -31:
    // 0 - 30 = -30.
    EXPECT_EQ(unknown.availableCapacity(), -30);
    EXPECT_EQ(unknown.usage(), 30);

    unknown.setIsEncrypted(true);
    EXPECT_TRUE(unknown.isEncrypted());
    unknown.setName("disk");
    unknown.setName(std::nullopt);
    EXPECT_FALSE(unknown.name());
}

TEST(ContentMIMEType, EqualByRawValue) {
    EXPECT_EQ(ContentMIMEType("application/json"), ContentMIMEType::json);
    EXPECT_EQ(ContentMIMEType::flv, ContentMIMEType::flashVideo);
    EXPECT_NE(ContentMIMEType::mpeg, ContentMIMEType::mpeg4);
    // Two names for one raw value compare equal, so they must hash alike too, or one would not
    // find the other's entry in a hash map.
    EXPECT_EQ(std::hash<ContentMIMEType>()(ContentMIMEType::flv),
              std::hash<ContentMIMEType>()(ContentMIMEType::flashVideo));
}

TEST(ResourceKeys, FilePathEncodingKeepsSlashesEncodesColon) {
    EXPECT_EQ(percentEncodedFilePath("/a b/c:d.mkv"), "/a%20b/c%3Ad.mkv");
    // A colon is legal in a URL path but is left out of this set, so it becomes %3A. The slash
    // stays in, as a whole path is encoded in one go.
    EXPECT_FALSE(filePathAllowedCharacterSet().contains(U':'));
    EXPECT_TRUE(filePathAllowedCharacterSet().contains(U'/'));
    // Bytes that are not UTF-8 cannot be encoded: the path is kept.
    EXPECT_EQ(percentEncodedFilePath("a\xff"), "a\xff");
}

TEST(ResourceKeys, FileAttributeTypes) {
    EXPECT_EQ(resourceType(FileType::directory), URLFileResourceType::directory);
    EXPECT_EQ(resourceType(FileType::symbolicLink), URLFileResourceType::symbolicLink);
    // A fifo gives the same result as a type that is not known.
    EXPECT_EQ(resourceType(FileType::fifo), URLFileResourceType::unknown);
    EXPECT_EQ(resourceType(FileType::unknown), URLFileResourceType::unknown);
}

TEST(FileProviderHTTPErrorCode, ExactNumbersOnly) {
    // Numbers in the gaps between codes, such as 418 or 430, are not mapped to a neighbour or to
    // the general code of their class.
    for (int n : {418, 0, -1, 600, 420, 427, 430, 450})
        EXPECT_FALSE(fileProviderHTTPErrorCode(n)) << n;
    EXPECT_EQ(fileProviderHTTPErrorCode(226), FileProviderHTTPErrorCode::imUsed);
    EXPECT_EQ(fileProviderHTTPErrorCode(308), FileProviderHTTPErrorCode::permanentRedirect);
    EXPECT_EQ(fileProviderHTTPErrorCode(451), FileProviderHTTPErrorCode::unavailableForLegalReasons);
    EXPECT_EQ(fileProviderHTTPErrorCode(511), FileProviderHTTPErrorCode::networkAuthenticationRequired);
    // Counting pins the number of codes below 700: adding or dropping one fails here until the 62
    // is changed with it.
    int count = 0;
    for (int n = 0; n < 700; ++n)
        count += fileProviderHTTPErrorCode(n).has_value();
    EXPECT_EQ(count, 62);
}

TEST(FileProviderHTTPErrorCode, Texts) {
    EXPECT_EQ(description(FileProviderHTTPErrorCode::unauthorized), "Unauthorized/Expired Session");
    EXPECT_EQ(description(FileProviderHTTPErrorCode::notImplement), "Not Implemented");
    EXPECT_EQ(description(FileProviderHTTPErrorCode::continue_), "Continue");
    // A code added in this range without a text fails here.
    for (int n = 0; n < 700; ++n)
        if (auto code = fileProviderHTTPErrorCode(n)) {
            EXPECT_FALSE(description(*code).empty()) << n;
        }
}

TEST(FileProviderHTTPError, TravelsAsNSError) {
    FileProviderHTTPError record{"FileProviderWebDavError", FileProviderHTTPErrorCode::notFound, "/a.mkv",
                                 std::string("no such file")};
    EXPECT_EQ(record.description(), "Status 404: Not Found");
    NSError error = record.nsError();
    EXPECT_EQ(error.code, 404);
    EXPECT_EQ(error.localizedDescription(), "Status 404: Not Found");
    // The path and the server's text travel along in the NSError, so the record can be rebuilt
    // from it.
    auto back = FileProviderHTTPError::from(error);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, "/a.mkv");
    EXPECT_EQ(back->serverDescription, "no such file");
    // The number 404 alone is not enough to be taken for this kind of error.
    EXPECT_FALSE(FileProviderHTTPError::from(NSError("Other", 404)));
}
