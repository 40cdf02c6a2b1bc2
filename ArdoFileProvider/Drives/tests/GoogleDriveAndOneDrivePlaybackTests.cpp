// Google Drive and OneDrive items played by the player core from the downloadURL they carry: the
// Google one with the account's bearer token in the request headers, the OneDrive one (a
// pre-authenticated address) with none.

#include "ArdoFileProvider/Drives/tests/OneDriveFixture.h"
#include "ArdoFileProvider/Drives/tests/PlayerCoreRun.h"

using namespace player_core_run;

namespace google_test {

TEST_F(GoogleDrive, TheItemsDownloadURLPlaysInThePlayerCoreWithTheBearerToken) {
    auto media = fileBytes(MediaFixtures::h264AacMkv());
    ASSERT_GT(media.size(), 1000u);
    drive->addFile("clip-1", "clip.mkv", "root", media);
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> found;
    provider->attributesOfItem("clip-1", found.handler());
    auto [file, error] = found.wait();
    ASSERT_TRUE(file && file->downloadURL()) << (error ? error->localizedDescription() : "");
    auto link = URL::string(*file->downloadURL());
    ASSERT_TRUE(link);
    playToTheEnd(*link, std::string("Authorization: Bearer ") + token + "\r\n");
    auto reads = fake->requests("/drive/v3/files/clip-1");
    ASSERT_GE(reads.size(), 2u) << "the attributes read and the engine's reads";
    bool ranged = false;
    for (std::size_t i = 1; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].queryItem("alt"), "media");
        EXPECT_EQ(reads[i].header("Authorization"), std::string("Bearer ") + token);
        ranged = ranged || reads[i].header("Range").rfind("bytes=", 0) == 0;
    }
    EXPECT_TRUE(ranged) << "the engine reads in ranges";
}

} // namespace google_test

namespace onedrive_test {

TEST_F(OneDrive, TheItemsDownloadURLPlaysInThePlayerCore) {
    auto media = fileBytes(MediaFixtures::h264AacMkv());
    ASSERT_GT(media.size(), 1000u);
    drive->addFile("/Movies/clip.mkv", media);
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> found;
    provider->attributesOfItem("/Movies/clip.mkv", found.handler());
    auto [file, error] = found.wait();
    ASSERT_TRUE(file && file->downloadURL()) << (error ? error->localizedDescription() : "");
    auto link = URL::string(*file->downloadURL());
    ASSERT_TRUE(link);
    fake->clearLog();
    playToTheEnd(*link, std::nullopt);
    auto reads = fake->requests();
    ASSERT_FALSE(reads.empty());
    for (const auto& read : reads)
        EXPECT_EQ(read.header("Authorization"), "") << "the address itself is the credential";
}

} // namespace onedrive_test
