// What a side-file record says about files listed by the real providers: the local provider
// over the Documents folder, the SMB provider on the loopback smbd and the WebDAV provider on
// the loopback nginx, for one folder of names in mixed case, with several dashes, and an item
// that is not a regular file.
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/tests/SMBProviderTestSupport.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using T = LocalInfoFileType;
using I = LocalInfoImageType;

// One row of the expectation table, compared field by field in expectClassified. An empty optional
// is itself an expectation: the record must have no value there, so it is never skipped.
struct Expected {
    T type;
    std::optional<I> image;
    std::optional<std::string> video;
    bool show, season;
    std::optional<int64_t> seasonNumber;
};

// The folder's side files and what each describes; the other entries give no record.
const std::map<std::string, Expected>& sideFiles() {
    // The rows pin down the parsing of names. Case is ignored when a file is recognised but kept
    // in the video name, and only the last dash part is cut, so "My-Movie-Fanart.JPG" leaves
    // "My-Movie". "Season02" gives the number 2, and of the two seasons in
    // "season1-season2-poster.jpg" the first one counts.
    static const std::map<std::string, Expected> table{
        {"Movie (2020).nfo", {T::nfo, {}, "Movie (2020)", false, false, {}}},
        {"tvshow.NFO", {T::nfo, {}, {}, true, false, {}}},
        {"Season.nfo", {T::nfo, {}, {}, false, true, {}}},
        {"My-Movie-Fanart.JPG", {T::image, I::backdrop, "My-Movie", false, false, {}}},
        {"Show S01E01-thumb.jpg", {T::image, I::thumbnail, "Show S01E01", false, false, {}}},
        {"Season02-poster.jpg", {T::image, I::poster, {}, false, false, 2}},
        {"season1-season2-poster.jpg", {T::image, I::poster, {}, false, false, 1}},
        {"CLEARLOGO.png", {T::image, I::logo, {}, false, false, {}}},
    };
    return table;
}
// Near misses: bare art names without a video or dash, a plain text, a video, and an art suffix on
// a webp. If one of them passes the filter in expectClassified, the table lookup there fails the
// test.
const char* const kOthers[] = {"folder.jpg", "thumb.jpg", "notes.txt", "Movie (2020).mkv", "movie-poster.webp"};
// As a file this name would read as a poster, so it shows that the kind of the entry is looked at
// too. It adds one to the number of listed entries.
const char* const kFolderNamedLikeArt = "Extras-poster.jpg"; // a directory

// Creating the nested directory first also creates the folder itself, which the streams below
// need, as they do not make parent directories. Each stream is a temporary closed at the end of
// its statement, so the bytes are written before any listing starts.
void layOut(const fs::path& folder) {
    fs::create_directories(folder / kFolderNamedLikeArt);
    for (const auto& [name, expected] : sideFiles())
        std::ofstream(folder / name) << "bytes of " << name;
    for (const char* name : kOthers)
        std::ofstream(folder / name) << "other";
}

template <class Provider>
std::vector<std::shared_ptr<FileObject>> listing(Provider& provider, const std::string& path) {
    smbtest::Once<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
    provider.contentsOfDirectory(path, done.handler());
    auto [files, error] = done.get();
    // The message is evaluated only when the check fails, that is when an error is set, so the
    // dereference never meets an empty optional.
    EXPECT_FALSE(error) << error->localizedDescription();
    return files;
}

// Checks one listing against the table in both directions: each recorded file must have a row, and
// each row must have been recorded.
void expectClassified(const std::vector<std::shared_ptr<FileObject>>& files, FileSourceProviderType kind) {
    FileSource source;
    source.name = "S";
    source.path = "/";
    source.providerType = kind;
    std::set<std::string> recorded;
    size_t seen = 0;
    for (const auto& file : files) {
        // Counted before the filter, so that the skipped entries are part of the total checked at
        // the end.
        ++seen;
        // The scraper offers only NFOs and artwork.
        if (!file->isNFO() && !file->isVideoInfoImage()) continue;
        SCOPED_TRACE(file->name());
        recorded.insert(file->name());
        auto it = sideFiles().find(file->name());
        // A failed ASSERT returns from this helper only. The calling test goes on and still
        // reaches its cleanup.
        ASSERT_NE(it, sideFiles().end()) << "not a side file";
        auto info = LocalScrapperFileInfo::make(*file, source);
        const auto& e = it->second;
        EXPECT_EQ(info.fileType, e.type);
        EXPECT_EQ(info.imageType, e.image);
        EXPECT_EQ(info.relatedVideoName(), e.video);
        EXPECT_EQ(info.isTVShowNFO(), e.show);
        EXPECT_EQ(info.isSeasonNFO(), e.season);
        EXPECT_EQ(info.imageSeasonNumber(), e.seasonNumber);
        if (isCloudDrive(kind)) {
            // Needed before the comparison below, where two empty optionals would be equal and
            // pass.
            EXPECT_TRUE(file->resourceIdentifier()) << "the fake gives every file an id";
            EXPECT_EQ(info.cloudDriveFileID, file->resourceIdentifier());
        } else {
            EXPECT_EQ(info.cloudDriveFileID, std::nullopt) << "even when the file object carries one";
        }
        EXPECT_EQ(info.fileName, std::optional<std::string>(file->name()));
        EXPECT_EQ(info.path, std::optional<std::string>(file->path()));
        EXPECT_EQ(info.realPath, std::optional<std::string>(file->realPath()));
        EXPECT_EQ(info.fileSourceProviderType, kind);
        EXPECT_FALSE(info.hasMatched);
    }
    // 8 side files, 5 others and 1 directory make 14. Without this count a provider that left out
    // the others or the directory would pass, and so would a name listed twice, which the set of
    // recorded names hides.
    EXPECT_EQ(seen, sideFiles().size() + std::size(kOthers) + 1) << "the whole folder was listed";
    std::set<std::string> expected;
    for (const auto& [name, e] : sideFiles())
        expected.insert(name);
    EXPECT_EQ(recorded, expected);
}

TEST(SideFileListing, LocalDocumentsFolder) {
    const std::string folder = "SideFiles-" + UUID().uuidString();
    const fs::path local = fs::path(CXUtils::documentsDirectory().path()) / folder;
    layOut(local);
    auto provider = LocalFileProvider::makeForDocuments();
    // The provider's paths start at the Documents folder, so the directory written through its
    // absolute path is listed here as "/" plus its name.
    expectClassified(listing(*provider, "/" + folder), FileSourceProviderType::Local);
    fs::remove_all(local);
}

TEST(SideFileListing, SMBShare) {
    SmbPeer::require();
    // The same folder seen from two sides: files are written through its local path and listed
    // through its path on the share.
    auto folder = SmbPeer::makeFolder();
    layOut(folder.local);
    auto provider = smbtest::userShareProvider();
    ASSERT_TRUE(provider);
    // The result converts to false on success. The share has to be connected before it is listed.
    ASSERT_FALSE(smbtest::connect(*provider, "media"));
    expectClassified(listing(*provider, folder.path), FileSourceProviderType::SMB);
}

TEST(SideFileListing, WebDAVShare) {
    Peers::requireNginx();
    const std::string share = "sidefiles-" + UUID().uuidString();
    const fs::path served = fs::path(Peers::publishDirectory()) / share;
    layOut(served);
    // The last component of the publish directory becomes part of the base URL, and the provider's
    // paths continue from there: for a directory ending in "/pub" the base ends in "/pub" and the
    // listing asks for "/sidefiles-…".
    auto base = Peers::nginxAuthURL() + "/" + fs::path(Peers::publishDirectory()).filename().string();
    auto provider =
        WebDAVFileProvider::make(*URL::string(base), URLCredential(Peers::davUser(), Peers::davPassword()));
    ASSERT_TRUE(provider);
    expectClassified(listing(*provider, "/" + share), FileSourceProviderType::WebDAV);
    fs::remove_all(served);
}

TEST(SideFileListing, DropboxDriveOnItsLoopbackFake) {
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake api, content;
    ASSERT_TRUE(api.ready() && content.ready());
    // Both hosts are pointed at the fakes before the provider is made and used.
    UserDefaults::standard()->set(api.baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
    UserDefaults::standard()->set(content.baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
    DropboxFakeAPI drive(api, content, "dropbox-token");
    drive.addFolder("/Side");
    // From here the drive gets the same names as layOut gives the disk, so the same table and the
    // same total apply.
    drive.addFolder(std::string("/Side/") + kFolderNamedLikeArt);
    for (const auto& [name, expected] : sideFiles())
        drive.addFile("/Side/" + name, "bytes");
    for (const char* name : kOthers)
        drive.addFile(std::string("/Side/") + name, "other");
    auto provider = DropboxFileProvider::make(URLCredential(std::string(), std::string("dropbox-token")));
    // Listed off the main queue, as a walk lists it.
    auto listed = Task<std::vector<std::shared_ptr<FileObject>>>::detached([&] {
        return awaitCompletion<std::vector<std::shared_ptr<FileObject>>>(
            [&](std::function<void(std::vector<std::shared_ptr<FileObject>>)> resume) {
                // The error is dropped here. A listing that fails without files still shows, as
                // the count in expectClassified is then short of 14.
                provider->contentsOfDirectory("/Side", [resume](auto files, auto) { resume(std::move(files)); });
            });
    });
    ASSERT_TRUE(listed.waitFor(60));
    // Here the cloud branch is taken: the record must carry the file's identifier.
    expectClassified(listed.value(), FileSourceProviderType::Dropbox);
    // The standard defaults are shared by the whole program and outlive the two fakes, so the
    // addresses are taken out again.
    UserDefaults::standard()->removeObject(DropboxFileProvider::apiHostSettingKey);
    UserDefaults::standard()->removeObject(DropboxFileProvider::contentHostSettingKey);
}

} // namespace
