// The provider against nginx (dav-ext, "D:" prefixes, no content types) and apache2 (mod_dav,
// "lp1:" prefixes, ETags, Depth infinity refused, Digest) on loopback.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/WebDAV/tests/WebDAVTestSupport.h"
#include "Platform/Foundation/CocoaError.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace webdavtest;

namespace {

// The counter separates names within one process and the process id separates processes running at
// once, for example lib1-4242 and lib2-4242. The counter is atomic and shared by all stems, so a
// number is not handed out twice.
std::string uniqueName(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + std::to_string(++counter) + "-" + std::to_string(getpid());
}

URLCredential login() {
    return URLCredential(Peers::davUser(), Peers::davPassword());
}

// One library per test in nginx's root, reached through the authenticated location.
class NginxWebDAV : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture, so every test owns its library and may move or
    // delete files without disturbing another. The address repeats the disk layout: the last
    // component of the publish directory, then the folder. If an ASSERT fails here the test body
    // is not run, so bodies can use the provider without checking it.
    void SetUp() override {
        Peers::requireNginx();
        folder = uniqueName("lib");
        local = fs::path(Peers::publishDirectory()) / folder;
        layOutLibrary(local);
        std::string publishName = fs::path(Peers::publishDirectory()).filename();
        address = Peers::nginxAuthURL() + "/" + publishName + "/" + folder;
        provider = WebDAVFileProvider::make(*URL::string(address), login());
        ASSERT_TRUE(provider);
    }

    std::string folder, address;
    // The same library seen from the disk: tests use it to prepare files and to check what the
    // server really did, independently of the provider's answers.
    fs::path local;
    std::shared_ptr<WebDAVFileProvider> provider;
};

} // namespace

TEST_F(NginxWebDAV, ListsAFolderAnsweringTheServersChallenge) {
    auto [items, error] = list(*provider, "/Movies");
    ASSERT_FALSE(error) << error->localizedDescription();
    // The two accented names look alike but differ in bytes: e followed by the combining accent CC
    // 81, and the single character C3 A9. Both must survive, so no step may normalise names. In
    // byte order e (65) comes before C3, which puts the decomposed one first.
    EXPECT_EQ(names(items), (std::vector<std::string>{"Big Buck Bunny (2008)", "Cafe\xCC\x81 (decomposed).mp4",
                                                      "Caf\xC3\xA9 (composed).mp4", "notes.txt"}));
    for (const auto& item : items) {
        if (item->name() == "Big Buck Bunny (2008)") {
            EXPECT_TRUE(item->isDirectory());
            EXPECT_EQ(item->path(), "/Movies/Big Buck Bunny (2008)");
        } else {
            EXPECT_TRUE(item->isRegularFile()) << item->name();
            EXPECT_TRUE(item->modifiedDate()) << item->name();
        }
    }
    // Names with accents in either form lead back to their own file.
    for (const auto& item : items)
        if (item->name().starts_with("Caf")) {
            auto [file, failed] = attributes(*provider, item->path());
            ASSERT_FALSE(failed) << item->path();
            ASSERT_TRUE(file);
            // Both files exist with one byte each, so a path folded into the other form would
            // still find a file of the right size; the comparison of paths is what catches it.
            EXPECT_EQ(file->path(), item->path());
            EXPECT_EQ(file->size(), 1);
        }
}

TEST_F(NginxWebDAV, AWrongPasswordFailsWithTheServersStatus) {
    auto wrong = WebDAVFileProvider::make(*URL::string(address), URLCredential(Peers::davUser(), std::string("nope")));
    auto [items, error] = list(*wrong, "/Movies");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "FileProviderWebDavError");
    EXPECT_EQ(error->code, 401);
    EXPECT_TRUE(items.empty());

    Await<std::pair<bool, std::optional<NSError>>> reachable;
    auto handler = reachable.handler();
    wrong->isReachable([handler](bool ok, auto failure) { handler({ok, failure}); });
    auto answer = reachable.wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);

    // The walk of a server that refuses the root is no empty, finished scan.
    Walk walk;
    walk.start(*wrong, "/");
    auto completion = walk.done.wait();
    // The first ASSERT checks that the walk completed at all, the second that it completed with an
    // error; without that order the second would read an empty optional.
    ASSERT_TRUE(completion);
    ASSERT_TRUE(*completion);
    EXPECT_EQ((*completion)->code, 401);
    EXPECT_TRUE(walk.sortedFound().empty());
}

TEST_F(NginxWebDAV, SearchesOneLevelByNamePrefix) {
    // The [c] makes the match ignore case, so "big" finds "Big". The film inside that folder also
    // begins with "Big" and would appear in the result if the search went below one level.
    auto [items, error] = search(*provider, "/Movies", false,
                                 *FilePredicate::format("name BEGINSWITH[c] %@", {std::string("big")}));
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(names(items), std::vector<std::string>{"Big Buck Bunny (2008)"});
}

TEST_F(NginxWebDAV, ReadsAttributesAndAnswersReachability) {
    auto [file, error] = attributes(*provider, "Movies/Big Buck Bunny (2008)/Big Buck Bunny.mkv");
    ASSERT_FALSE(error) << error->localizedDescription();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), "Big Buck Bunny.mkv");
    EXPECT_EQ(file->size(), 5);
    EXPECT_TRUE(file->isVideo());

    auto [missing, notFound] = attributes(*provider, "Movies/none.mkv");
    EXPECT_FALSE(missing);
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->code, 404);

    Await<std::pair<bool, std::optional<NSError>>> reachable;
    auto handler = reachable.handler();
    provider->isReachable([handler](bool ok, auto failure) { handler({ok, failure}); });
    auto answer = reachable.wait();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    EXPECT_FALSE(answer->second);
}

TEST_F(NginxWebDAV, WalksTheTreeForVideosTheirInfoAndPosters) {
    Walk walk;
    walk.start(*provider, "/");
    auto completion = walk.done.wait(std::chrono::seconds(30));
    ASSERT_TRUE(completion) << "no completion";
    EXPECT_FALSE(*completion) << (*completion)->localizedDescription();
    EXPECT_EQ(walk.sortedFound(),
              (std::vector<std::string>{"/Movies/Big Buck Bunny (2008)/Big Buck Bunny.mkv",
                                        "/Movies/Big Buck Bunny (2008)/Big Buck Bunny.nfo",
                                        "/Movies/Big Buck Bunny (2008)/poster.jpg", "/Movies/Cafe\xCC\x81 (decomposed).mp4",
                                        "/Movies/Caf\xC3\xA9 (composed).mp4", "/Shows/Season 1/S01E01.mkv",
                                        "/Shows/Season 1/S01E02.avi"}));
    EXPECT_TRUE(walk.failedFolders.empty());
    // The search flag has to be down again by the time the completion has been received, and the
    // completion must have come exactly once.
    EXPECT_FALSE(provider->isSearchVideo());
    EXPECT_EQ(walk.done.calls(), 1);
}

// nginx follows links: a folder linking to itself and one linking back to its parent make an
// endless tree. The walk still reports each file once and ends.
TEST_F(NginxWebDAV, LinksBackUpTheTreeAreWalkedOnce) {
    // A relative link resolves from the folder that holds it: again leads back to Movies, and up
    // leads from Season 1 to Shows. Paths such as /Movies/again/again and /Shows/Season
    // 1/up/Season 1 thus go on without end.
    fs::create_directory_symlink(".", local / "Movies/again");
    fs::create_directory_symlink("..", local / "Shows/Season 1/up");
    Walk walk;
    walk.start(*provider, "/");
    auto completion = walk.done.wait(std::chrono::seconds(60));
    ASSERT_TRUE(completion) << "no completion";
    EXPECT_FALSE(*completion) << (*completion)->localizedDescription();
    // The same seven paths as without the links: each file is expected under its direct path, not
    // under one through again or up.
    EXPECT_EQ(walk.sortedFound(),
              (std::vector<std::string>{"/Movies/Big Buck Bunny (2008)/Big Buck Bunny.mkv",
                                        "/Movies/Big Buck Bunny (2008)/Big Buck Bunny.nfo",
                                        "/Movies/Big Buck Bunny (2008)/poster.jpg",
                                        "/Movies/Cafe\xCC\x81 (decomposed).mp4",
                                        "/Movies/Caf\xC3\xA9 (composed).mp4", "/Shows/Season 1/S01E01.mkv",
                                        "/Shows/Season 1/S01E02.avi"}));
    EXPECT_EQ(walk.done.calls(), 1);
}

TEST_F(NginxWebDAV, ChangesFilesThroughTheBaseClassWithItsRequests) {
    // Turns one asynchronous call into its outcome: start receives the completion handler, and the
    // result is empty on success. If no completion arrives, a made-up error is returned, so an
    // EXPECT_FALSE around the call fails instead of taking silence for success.
    auto run = [](auto start) {
        Await<std::optional<NSError>> done;
        start(done.handler());
        auto result = done.wait();
        EXPECT_TRUE(result) << "no completion";
        return result.value_or(NSError("no completion", 0));
    };
    // The steps build on each other and must keep their order: the folder made here receives the
    // copy, and the file moved next is the source of that copy and of the refused one. The results
    // are checked on disk, not through the provider.
    EXPECT_FALSE(run([&](auto done) { return provider->create("New Folder", "/Shows", done); }));
    EXPECT_TRUE(fs::is_directory(local / "Shows/New Folder"));
    EXPECT_FALSE(run([&](auto done) { return provider->moveItem("/Movies/notes.txt", "/Shows/notes.txt", done); }));
    EXPECT_TRUE(fs::exists(local / "Shows/notes.txt"));
    EXPECT_FALSE(run([&](auto done) { return provider->copyItem("/Shows/notes.txt", "/Shows/New Folder/copy.txt", done); }));
    EXPECT_TRUE(fs::exists(local / "Shows/New Folder/copy.txt"));
    // Without overwrite, an existing target is refused.
    auto refused = run([&](auto done) { return provider->copyItem("/Shows/notes.txt", "/Shows/readme.md", false, done); });
    ASSERT_TRUE(refused);
    // 412 is Precondition Failed, the WebDAV answer when a copy may not overwrite and the target
    // exists; readme.md comes with the library.
    EXPECT_EQ(refused->code, 412);
    EXPECT_FALSE(run([&](auto done) { return provider->removeItem("/Shows/New Folder/copy.txt", done); }));
    EXPECT_FALSE(fs::exists(local / "Shows/New Folder/copy.txt"));

    fs::path scratch = fs::temp_directory_path() / uniqueName("webdav-upload");
    // The stream is a temporary that ends with this statement, so its 14 bytes are flushed and the
    // file is closed before the upload reads it.
    std::ofstream(scratch) << "uploaded bytes";
    EXPECT_FALSE(run([&](auto done) { return provider->copyItem(URL::fileURLWithPath(scratch.string()), "/Shows/up.txt", done); }));
    EXPECT_EQ(fs::file_size(local / "Shows/up.txt"), 14u);
    fs::path downloaded = scratch.string() + ".down";
    EXPECT_FALSE(run([&](auto done) {
        return provider->copyItem("/Shows/up.txt", URL::fileURLWithPath(downloaded.string()), done);
    }));
    EXPECT_EQ(fs::file_size(downloaded), 14u);
    EXPECT_FALSE(run([&](auto done) {
        return provider->writeContents("/Shows/written.txt", Data(std::string_view("0123456789")), false, true, done);
    }));
    Await<Result<Data>> range;
    // Offset 2 and length 3 of "0123456789" give "234".
    provider->contents("/Shows/written.txt", 2, 3, range.handler());
    auto bytes = range.wait();
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(bytes->ok()) << bytes->error().localizedDescription();
    EXPECT_EQ(bytes->value().toString(), "234");

    // Nothing is sent for a permanent delete.
    auto unsupported = run([&](auto done) { return provider->deleteItem("/Shows/up.txt", done); });
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(unsupported->code, NSFeatureUnsupportedError);
    EXPECT_TRUE(fs::exists(local / "Shows/up.txt"));
    fs::remove(scratch);
    fs::remove(downloaded);
}

namespace {

// The same library in apache2's root; /digest reaches it behind Digest authentication.
class ApacheWebDAV : public ::testing::Test {
protected:
    // Same scheme as the nginx fixture, but the library is shared with apache2 once its tree is
    // complete, and the provider has no credentials because this location asks for none.
    void SetUp() override {
        Peers::requireApache();
        folder = uniqueName("lib");
        local = fs::path(Peers::apacheDirectory()) / folder;
        layOutLibrary(local);
        Peers::shareWithApache(local);
        address = Peers::apacheURL() + Peers::apacheDirectoryPath() + "/" + folder;
        provider = WebDAVFileProvider::make(*URL::string(address), std::nullopt);
        ASSERT_TRUE(provider);
    }

    std::string folder, address;
    fs::path local;
    std::shared_ptr<WebDAVFileProvider> provider;
};

} // namespace

TEST_F(ApacheWebDAV, ReadsTheSecondDialect) {
    auto [items, error] = list(*provider, "Movies/Big Buck Bunny (2008)");
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(names(items), (std::vector<std::string>{"Big Buck Bunny.mkv", "Big Buck Bunny.nfo", "poster.jpg"}));
    for (const auto& item : items) {
        EXPECT_TRUE(item->entryTag()) << item->name();
        EXPECT_TRUE(item->creationDate()) << item->name() << ": ISO creation dates";
        EXPECT_TRUE(item->modifiedDate()) << item->name() << ": RFC 1123 modification dates";
        EXPECT_TRUE(item->isRegularFile());
    }
    // apache2 lists dot files (nginx leaves them out): hidden unless asked for, and never walked.
    auto movies = list(*provider, "/Movies");
    ASSERT_FALSE(movies.second);
    EXPECT_EQ(movies.first.size(), 4u);
    provider->setShowHiddenFiles(true);
    auto shown = list(*provider, "/Movies");
    EXPECT_EQ(paths(shown.first).size(), 6u);
    EXPECT_EQ(paths(shown.first)[0], "/Movies/.hidden.mkv");
    Walk walk;
    walk.start(*provider, "/Movies");
    auto completion = walk.done.wait(std::chrono::seconds(30));
    ASSERT_TRUE(completion);
    EXPECT_FALSE(*completion);
    // Five are the film with its info and poster and the two accented files; notes.txt is no
    // video. Hidden files are still switched on here, so the walk leaves dot entries out by its
    // own rule.
    EXPECT_EQ(walk.sortedFound().size(), 5u) << "no dot file, nothing inside the dot folder";

    auto [folders, failed] = list(*provider, "/");
    ASSERT_FALSE(failed);
    EXPECT_EQ(names(folders), (std::vector<std::string>{"Movies", "Shows"}));
    for (const auto& item : folders)
        EXPECT_TRUE(item->isDirectory());
}

TEST_F(ApacheWebDAV, AServerThatRefusesTheWholeTreeSaysSo) {
    // The predicate matches everything, so an empty result can only come from the refusal, and the
    // 403 has to reach the caller instead of passing for a search without matches.
    auto [items, error] = search(*provider, "/", true, FilePredicate::value(true));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "FileProviderWebDavError");
    EXPECT_EQ(error->code, 403);
    EXPECT_TRUE(items.empty());
}

TEST_F(ApacheWebDAV, WorksBehindDigestAuthentication) {
    auto digest = WebDAVFileProvider::make(
        *URL::string(Peers::apacheDigestURL() + Peers::apacheDirectoryPath() + "/" + folder), login());
    auto [items, error] = list(*digest, "/Shows");
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(names(items), (std::vector<std::string>{"Season 1", "readme.md"}));

    Await<std::optional<NSError>> moved;
    // A Digest answer is computed from the method and the URI, so the one given for the listing
    // cannot serve for this move, which needs one of its own.
    digest->moveItem("/Shows/readme.md", "/Shows/Season 1/readme.md", moved.handler());
    auto outcome = moved.wait();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome) << (*outcome)->localizedDescription();
    EXPECT_TRUE(fs::exists(local / "Shows/Season 1/readme.md"));

    // A body sent again after the challenge: an upload, then a ranged read of it.
    fs::path scratch = fs::temp_directory_path() / uniqueName("digest-upload");
    std::ofstream(scratch) << "digest upload";
    Await<std::optional<NSError>> uploaded;
    digest->copyItem(URL::fileURLWithPath(scratch.string()), "/Shows/up.txt", uploaded.handler());
    auto upload = uploaded.wait();
    ASSERT_TRUE(upload);
    EXPECT_FALSE(*upload) << (*upload)->localizedDescription();
    Await<Result<Data>> range;
    // "digest " takes up the first 7 bytes, so offset 7 and length 6 give "upload".
    digest->contents("/Shows/up.txt", 7, 6, range.handler());
    auto bytes = range.wait();
    ASSERT_TRUE(bytes && bytes->ok());
    EXPECT_EQ(bytes->value().toString(), "upload");
    fs::remove(scratch);

    Walk walk;
    walk.start(*digest, "/Shows");
    auto completion = walk.done.wait(std::chrono::seconds(30));
    ASSERT_TRUE(completion);
    EXPECT_FALSE(*completion);
    // By now readme.md has been moved into Season 1 and up.txt uploaded to /Shows; both lie in the
    // walked tree and neither is reported.
    EXPECT_EQ(walk.sortedFound(),
              (std::vector<std::string>{"/Shows/Season 1/S01E01.mkv", "/Shows/Season 1/S01E02.avi"}));

    // The same address without credentials shows that the earlier calls succeeded through the
    // login and not because the location is open.
    auto anonymous = WebDAVFileProvider::make(
        *URL::string(Peers::apacheDigestURL() + Peers::apacheDirectoryPath() + "/" + folder), std::nullopt);
    auto refused = list(*anonymous, "/Shows");
    ASSERT_TRUE(refused.second);
    EXPECT_EQ(refused.second->code, 401);
}

TEST_F(ApacheWebDAV, SearchesTheWholeTreeWhereTheServerAllowsIt) {
    // The same library through a location where the search over the whole tree, refused with 403
    // above, is answered.
    auto deep = WebDAVFileProvider::make(
        *URL::string(Peers::apacheDeepURL() + Peers::apacheDirectoryPath() + "/" + folder), std::nullopt);
    std::vector<std::string> reported;
    // The lock lets the item callback run on a thread other than the test's. It and the list are
    // captured by reference, so the test has to wait for the completion before they go out of
    // scope.
    std::mutex mutex;
    Await<Listing> done;
    auto handler = done.handler();
    deep->searchFiles("/", true, *FilePredicate::format("name BEGINSWITH[c] %@", {std::string("s01")}),
                      [&](std::shared_ptr<FileObject> file) {
                          std::lock_guard lock(mutex);
                          reported.push_back(file->path());
                      },
                      [handler](auto items, auto error) { handler({items, error}); });
    auto result = done.wait();
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->second) << result->second->localizedDescription();
    EXPECT_EQ(paths(result->first),
              (std::vector<std::string>{"/Shows/Season 1/S01E01.mkv", "/Shows/Season 1/S01E02.avi"}));
    // Items may be reported in any order, so the list is sorted before it is compared. It is read
    // without the lock, which relies on every report coming before the completion.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, paths(result->first)) << "each found item is reported as it is found";
}

TEST_F(ApacheWebDAV, PropertiesTheServerLacksDoNotHideTheOthers) {
    // Asked for a quota property it does not have, apache2 lists it in a second propstat
    // with status 404; the first one still carries what it has.
    Await<Item> done;
    auto handler = done.handler();
    // The first two keys are ones apache2 has and the third is the one it lacks, so a single
    // answer carries both propstats.
    provider->attributesOfItem("Shows/readme.md",
                               {URLResourceKeys::fileSizeKey, URLResourceKeys::entryTagKey,
                                URLResourceKeys::volumeTotalCapacityKey},
                               [handler](auto file, auto error) { handler({file, error}); });
    auto result = done.wait();
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->second) << result->second->localizedDescription();
    ASSERT_TRUE(result->first);
    EXPECT_EQ(result->first->size(), 1);
    EXPECT_TRUE(result->first->entryTag());
    EXPECT_EQ(result->first->path(), "/Shows/readme.md");

    Await<std::shared_ptr<VolumeObject>> storage;
    provider->storageProperties(storage.handler());
    auto volume = storage.wait();
    // Missing quota figures still give a volume object: its capacity reads 0 instead of the call
    // returning null.
    ASSERT_TRUE(volume && *volume);
    EXPECT_EQ((*volume)->availableCapacity(), 0);
    EXPECT_TRUE((*volume)->creationDate());
}
