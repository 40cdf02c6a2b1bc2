// The SMB provider against smbd on loopback: creation, archiving, shares, listing, search,
// storage, the video walk and the playback address.
#include "ArdoFileProvider/SMB/tests/SMBProviderTestSupport.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace smbtest;

namespace {

TEST(SMBFileProviderCreation, OnlySmbAddressesMakeAProvider) {
    SmbPeer::isolateHome();
    struct Case {
        const char* url;
        const char* base; // none: no provider
    };
    const Case cases[] = {
        {"smb://host", "smb://host/"},  {"SMB://host:1445", "smb://host:1445/"},
        {"smb://host/", "smb://host/"}, {"ftp://host", nullptr},
        {"host/share", nullptr},
    };
    for (const auto& c : cases) {
        auto provider = SMBFileProvider::make(*URL::string(c.url), std::nullopt);
        if (!c.base) {
            EXPECT_FALSE(provider) << c.url;
            continue;
        }
        ASSERT_TRUE(provider) << c.url;
        EXPECT_EQ(provider->baseURL()->absoluteString(), c.base);
        EXPECT_EQ(provider->type(), "SMB");
        EXPECT_EQ(provider->dispatch_queue()->label(), "FileProvider.SMB");
        EXPECT_TRUE(provider->dispatch_queue()->isConcurrent());
        EXPECT_EQ(provider->smb2Client()->timeout(), 30);
    }
}

TEST(SMBFileProviderCreation, TheArchiveKeepsNoPassword) {
    SmbPeer::isolateHome();
    auto provider = SMBFileProvider::make(*URL::string("smb://nas"),
                                          URLCredential(std::string("ann"), std::string("s3cret")),
                                          std::string("HOME"), true);
    ASSERT_TRUE(provider);
    auto archive = provider->encode();
    for (const auto& [key, value] : archive) {
        if (auto* text = std::get_if<std::string>(&value)) {
            EXPECT_EQ(text->find("s3cret"), std::string::npos) << key;
        }
    }
    EXPECT_EQ(std::get<URL>(archive.at("baseURL")).absoluteString(), "smb://nas/");

    auto decoded = SMBFileProvider::decode(archive, URLCredential(std::string("ann"), std::string("s3cret")));
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)->baseURL()->absoluteString(), "smb://nas/") << "the \"/\" is not doubled";
    EXPECT_EQ((*decoded)->credential()->password, "s3cret");
    EXPECT_FALSE((*decoded)->domain());
    EXPECT_EQ((*decoded)->showHiddenFiles(), false);

    auto withoutAccount = SMBFileProvider::decode(archive, std::nullopt);
    ASSERT_TRUE(withoutAccount);
    EXPECT_EQ((*withoutAccount)->credential()->user, "ann");
    EXPECT_FALSE((*withoutAccount)->credential()->password);

    auto missing = SMBFileProvider::decode({}, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, NSCocoaErrorDomain);
    EXPECT_EQ(missing.error().code, 4865);
    EXPECT_EQ(missing.error().localizedDescription(), "Base URL is not set.");

    // A copy keeps server and credential, not the domain or the hidden-file setting.
    auto copy = std::dynamic_pointer_cast<SMBFileProvider>(provider->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->baseURL(), provider->baseURL());
    EXPECT_EQ(copy->credential(), provider->credential());
    EXPECT_FALSE(copy->domain());
    EXPECT_EQ(copy->showHiddenFiles(), false);
}

TEST(SMBFileProviderStreamURL, CarriesTheEncodedAccountAndNeverLetsTheDomainMoveTheHost) {
    SmbPeer::isolateHome();
    struct Case {
        std::optional<std::string> user, password, domain;
        std::string share, path, expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "Media", "/Movies/a b.mkv",
         "smb://:@nas:1445/Media/Movies/a%20b.mkv"},
        {"ann", "pw", std::nullopt, "Media", "/a.mkv", "smb://ann:pw@nas:1445/Media/a.mkv"},
        {"a;n", "p/w@:", std::nullopt, "Media", "/a.mkv", "smb://a%3Bn:p%2Fw%40%3A@nas:1445/Media/a.mkv"},
        {"ann", "pw", "HOME", "My Share", "/x:y#.mkv", "smb://HOME;ann:pw@nas:1445/My%20Share/x%3Ay%23.mkv"},
        {"ann", "pw", "", "m", "/a.mkv", "smb://;ann:pw@nas:1445/m/a.mkv"},
        {"ann", "pw", "evil.example/#@", "m", "/a.mkv",
         "smb://evil.example%2F%23%40;ann:pw@nas:1445/m/a.mkv"},
        // Decomposed "é" comes out precomposed.
        {"ann", "pw", std::nullopt, "m", "/Cafe\xCC\x81.mkv", "smb://ann:pw@nas:1445/m/Caf%C3%A9.mkv"},
    };
    for (const auto& c : cases) {
        std::optional<URLCredential> credential;
        if (c.user || c.password) credential = URLCredential(c.user, c.password);
        auto provider = SMBFileProvider::make(*URL::string("smb://nas:1445"), credential, c.domain);
        ASSERT_TRUE(provider);
        EXPECT_FALSE(provider->streamURL(c.path)) << "no share connected";
        provider->connectShare(c.share, nullptr);
        auto url = provider->streamURL(c.path);
        ASSERT_TRUE(url) << c.expected;
        EXPECT_EQ(url->absoluteString(), c.expected);
        EXPECT_EQ(url->host(), "nas") << c.expected;
    }
}

class SMBFileProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmbPeer::require();
        folder = SmbPeer::makeFolder();
        provider = userShareProvider();
        ASSERT_TRUE(provider);
        ASSERT_FALSE(connect(*provider, "media"));
    }
    std::string remote(const std::string& name) const { return folder.path + "/" + name; }
    std::string local(const std::string& name) const { return folder.local + "/" + name; }

    SmbPeer::Folder folder;
    std::shared_ptr<SMBFileProvider> provider;
};

TEST_F(SMBFileProviderTest, ListsTheServersSharesBeforeAnyIsConnected) {
    auto fresh = userShareProvider();
    Once<std::vector<SMBShare>, std::optional<NSError>> done;
    fresh->listShares(done.handler());
    auto [shares, error] = done.get();
    ASSERT_FALSE(error);
    std::vector<SMBShare> expected{{"media", std::string("Lumora media")},
                                   {"public", std::string("Lumora guest share")},
                                   {"readonly", std::string("Read-only share")},
                                   {"hidden$", std::string("Hidden share")}};
    EXPECT_EQ(shares, expected);
    EXPECT_FALSE(fresh->connectedShare());
}

TEST_F(SMBFileProviderTest, ListingLeavesOutHiddenEntriesUnlessAskedAndAgreesWithSmbclient) {
    writeFile(local("a.mkv"), "a");
    writeFile(local(".dot.mkv"), "d");
    writeFile(local("marked.mkv"), "m");
    ASSERT_EQ(chmod(local("marked.mkv").c_str(), 0645), 0);
    writeFile(local("Sub/b.mkv"), "b");

    auto [files, error] = list(*provider, folder.path);
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(names(files), (std::set<std::string>{"a.mkv", "Sub"}));
    for (const auto& file : files) {
        EXPECT_EQ(file->path(), remote(file->name()));
        EXPECT_EQ(file->url(), provider->url(file->path()));
    }

    auto showing = userShareProvider(true);
    ASSERT_FALSE(connect(*showing, "media"));
    auto [all, allError] = list(*showing, folder.path);
    ASSERT_FALSE(allError);
    auto shown = names(all);
    EXPECT_EQ(shown, (std::set<std::string>{"a.mkv", ".dot.mkv", "marked.mkv", "Sub"}));

    // smbclient lists the same names.
    auto ls = SmbPeer::smbclient("media", "ls \"" + folder.path.substr(1) + "/*\"");
    ASSERT_EQ(ls.exitCode, 0) << ls.err;
    for (const auto& name : shown)
        EXPECT_NE(ls.out.find(name), std::string::npos) << name;
}

TEST_F(SMBFileProviderTest, AListingNeedsAConnectedShareAndReportsTheConnectionsError) {
    auto fresh = userShareProvider();
    auto [files, error] = list(*fresh, "/");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ENOTCONN);

    // A failed connection keeps the name, and the listing reports its error.
    EXPECT_TRUE(connect(*fresh, "no-such-share"));
    EXPECT_EQ(fresh->connectedShare()->name, "no-such-share");
    auto [none, failed] = list(*fresh, "/");
    EXPECT_TRUE(failed);
    EXPECT_TRUE(none.empty());
}

TEST_F(SMBFileProviderTest, SearchesByPredicateAndReportsEachMatch) {
    writeFile(local("Alpha.mkv"), "1");
    writeFile(local("alpine.nfo"), "2");
    writeFile(local("beta.mkv"), "3");
    writeFile(local("Deep/alps.mp4"), "4");
    writeFile(local("Deep/.alpha-hidden"), "5");
    std::vector<std::string> found;
    Once<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
    auto progress = provider->searchFiles(
        folder.path, true, std::string("al"),
        [&](std::shared_ptr<FileObject> f) { found.push_back(f->name()); }, done.handler());
    EXPECT_FALSE(progress);
    auto [files, error] = done.get();
    ASSERT_FALSE(error);
    EXPECT_EQ(names(files), (std::set<std::string>{"Alpha.mkv", "alpine.nfo", "alps.mp4"}));
    EXPECT_EQ(found.size(), files.size());
}

TEST_F(SMBFileProviderTest, AttributesStorageAndReachability) {
    writeFile(local("f.mkv"), "12345");
    Once<std::shared_ptr<FileObject>, std::optional<NSError>> item;
    provider->attributesOfItem(remote("f.mkv"), item.handler());
    auto [file, error] = item.get();
    ASSERT_TRUE(file) << error->localizedDescription();
    EXPECT_EQ(file->size(), 5);
    EXPECT_TRUE(file->isRegularFile());
    EXPECT_EQ(file->path(), remote("f.mkv"));

    Once<std::shared_ptr<FileObject>, std::optional<NSError>> missing;
    provider->attributesOfItem(remote("none.mkv"), missing.handler());
    auto [none, missingError] = missing.get();
    EXPECT_FALSE(none);
    ASSERT_TRUE(missingError);
    EXPECT_EQ(missingError->domain, NSPOSIXErrorDomain);
    EXPECT_EQ(missingError->code, ENOENT);

    Once<std::shared_ptr<VolumeObject>> storage;
    provider->storageProperties(storage.handler());
    auto [volume] = storage.get();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->totalCapacity(), SmbPeer::totalKB() * 1024);
    EXPECT_EQ(volume->availableCapacity(), SmbPeer::freeKB() * 1024);
    EXPECT_EQ(volume->name(), "media");

    Once<std::shared_ptr<VolumeObject>> noShare;
    userShareProvider()->storageProperties(noShare.handler());
    EXPECT_FALSE(std::get<0>(noShare.get()));

    Once<bool, std::optional<NSError>> reach;
    provider->isReachable(reach.handler());
    EXPECT_TRUE(std::get<0>(reach.get()));

    // After a disconnection there is no share to ask about.
    Once<bool, std::optional<NSError>> disconnected;
    provider->disconnectShare(disconnected.handler());
    EXPECT_TRUE(std::get<0>(disconnected.get()));
    EXPECT_FALSE(provider->connectedShare());
    EXPECT_FALSE(provider->streamURL(remote("f.mkv")));
    Once<std::shared_ptr<VolumeObject>> afterwards;
    provider->storageProperties(afterwards.handler());
    EXPECT_FALSE(std::get<0>(afterwards.get()));
}

TEST_F(SMBFileProviderTest, WrongPasswordAndStoppedServerFailWithErrors) {
    auto wrong = SMBFileProvider::make(*URL::string(SmbPeer::url()),
                                       URLCredential(SmbPeer::user(), std::string("nope")));
    EXPECT_TRUE(connect(*wrong, "media"));
    Once<bool, std::optional<NSError>> reach;
    wrong->isReachable(reach.handler());
    auto [reachable, reachError] = reach.get();
    EXPECT_FALSE(reachable);
    EXPECT_TRUE(reachError);

    auto stopped = SMBFileProvider::make(*URL::string("smb://127.0.0.1:1"),
                                         URLCredential(SmbPeer::user(), SmbPeer::password()));
    EXPECT_TRUE(connect(*stopped, "media"));
    Once<std::vector<SMBShare>, std::optional<NSError>> shares;
    stopped->listShares(shares.handler());
    auto [none, error] = shares.get();
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(error);
}

TEST_F(SMBFileProviderTest, TheVideoWalkReportsMediaDepthFirstAndLeavesHiddenOut) {
    writeFile(local("a.mkv"), "");
    writeFile(local("a.nfo"), "");
    writeFile(local("notes.txt"), "");
    writeFile(local("Show/S1/e1.mp4"), "");
    writeFile(local("Show/poster.jpg"), "");
    writeFile(local(".hiddenfolder/x.mkv"), "");
    writeFile(local("marked.mkv"), "");
    ASSERT_EQ(chmod(local("marked.mkv").c_str(), 0645), 0);

    auto showing = userShareProvider(true); // the walk leaves hidden entries out whatever this says
    ASSERT_FALSE(connect(*showing, "media"));
    std::mutex mutex;
    std::vector<std::string> found;
    Once<std::optional<NSError>> done;
    auto progress = showing->searchVideos(
        folder.path, std::nullopt,
        [&](std::shared_ptr<FileObject> f) {
            std::lock_guard lock(mutex);
            found.push_back(f->path());
        },
        done.handler());
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->totalUnitCount(), -1);
    EXPECT_FALSE(std::get<0>(done.get()));
    std::set<std::string> got(found.begin(), found.end());
    EXPECT_EQ(got, (std::set<std::string>{remote("a.mkv"), remote("a.nfo"), remote("Show/S1/e1.mp4"),
                                          remote("Show/poster.jpg")}));
    EXPECT_EQ(found.size(), got.size());
}

// The walk lists folders ahead of the one it is in; what it reports must still come folder by
// folder, depth first: every folder's videos, its own and those below it, in one run. A link
// into a sibling's tree is walked where it is met first, and no video comes twice.
TEST_F(SMBFileProviderTest, AWideNestedWalkReportsEachVideoOnceAndEachTreeInOneRun) {
    std::set<std::string> expected;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 6; ++j) {
            std::string name = "v" + std::to_string(i) + "-" + std::to_string(j) + ".mkv";
            writeFile(local("S" + std::to_string(i) + "/E" + std::to_string(j) + "/" + name), "");
            expected.insert(name);
        }
    writeFile(local("S3/top.mkv"), "");
    expected.insert("top.mkv");
    ASSERT_EQ(symlink("../S5", local("S1/toS5").c_str()), 0);

    std::mutex mutex;
    std::vector<std::string> order; // share-relative paths as reported
    Once<std::optional<NSError>> walked;
    provider->searchVideos(
        folder.path, std::nullopt,
        [&](std::shared_ptr<FileObject> f) {
            std::lock_guard lock(mutex);
            order.push_back(f->path().substr(folder.path.size() + 1));
        },
        walked.handler());
    ASSERT_FALSE(std::get<0>(walked.get()));
    std::lock_guard lock(mutex);
    std::map<std::string, int> byName;
    for (const auto& path : order)
        ++byName[path.substr(path.rfind('/') + 1)];
    EXPECT_EQ(byName.size(), expected.size());
    for (const auto& name : expected)
        EXPECT_EQ(byName[name], 1) << name;
    // Each folder's videos lie in one unbroken run of the order.
    std::map<std::string, std::pair<size_t, size_t>> spans; // folder -> first, last index
    for (size_t at = 0; at < order.size(); ++at)
        for (size_t slash = order[at].find('/'); slash != std::string::npos;
             slash = order[at].find('/', slash + 1)) {
            spans.try_emplace(order[at].substr(0, slash), at, at).first->second.second = at;
        }
    for (const auto& [prefix, span] : spans)
        for (size_t at = span.first; at <= span.second; ++at)
            EXPECT_EQ(order[at].rfind(prefix + "/", 0), 0u) << order[at] << " breaks the run of " << prefix;
}

// smbd follows links inside the share: a folder linking to its parent and one linking to
// itself make the tree endless. Both walks enter each folder once and report each file once.
TEST_F(SMBFileProviderTest, LinksBackUpTheTreeAreWalkedOnce) {
    writeFile(local("a.mkv"), "");
    writeFile(local("Show/b.mkv"), "");
    ASSERT_EQ(symlink("..", local("Show/up").c_str()), 0);
    ASSERT_EQ(symlink(".", local("Show/self").c_str()), 0);

    std::mutex mutex;
    std::map<std::string, int> reported;
    Once<std::optional<NSError>> walked;
    auto progress = provider->searchVideos(
        folder.path, std::nullopt,
        [&](std::shared_ptr<FileObject> f) {
            std::lock_guard lock(mutex);
            ++reported[f->name()];
        },
        walked.handler());
    ASSERT_TRUE(progress);
    EXPECT_FALSE(std::get<0>(walked.get()));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(reported, (std::map<std::string, int>{{"a.mkv", 1}, {"b.mkv", 1}}));
    }

    std::map<std::string, int> found;
    Once<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> searched;
    provider->searchFiles(
        folder.path, true, FilePredicate::value(true),
        [&](std::shared_ptr<FileObject> f) { ++found[f->path().substr(folder.path.size())]; },
        searched.handler());
    auto [files, error] = searched.get();
    ASSERT_FALSE(error) << error->localizedDescription();
    // The links are entries of their folder; what they lead to is not listed again.
    EXPECT_EQ(found,
              (std::map<std::string, int>{
                  {"/a.mkv", 1}, {"/Show", 1}, {"/Show/b.mkv", 1}, {"/Show/self", 1}, {"/Show/up", 1}}));
    EXPECT_EQ(files.size(), 5u);
}

TEST_F(SMBFileProviderTest, StoppingEndsEveryWalkAndEachStillCompletesOnce) {
    for (int i = 0; i < 30; ++i)
        writeFile(local("L" + std::to_string(i) + "/v.mkv"), "");
    std::mutex mutex;
    std::condition_variable changed;
    int seen = 0;
    bool stopped = false;
    auto onFound = [&](std::shared_ptr<FileObject>) {
        // The first video holds the walk until the stop was asked, so it is surely mid-way.
        std::unique_lock lock(mutex);
        ++seen;
        changed.notify_all();
        changed.wait_for(lock, kWait, [&] { return stopped; });
    };
    Once<std::optional<NSError>> first, second;
    provider->searchVideos(folder.path, std::nullopt, onFound, first.handler());
    provider->searchVideos(folder.path, std::nullopt, onFound, second.handler());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return seen >= 1; }));
    }
    provider->stopSearchingVideos();
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    changed.notify_all();
    EXPECT_FALSE(std::get<0>(first.get()));
    EXPECT_FALSE(std::get<0>(second.get()));
    std::lock_guard lock(mutex);
    EXPECT_LT(seen, 60) << "the walks stopped before the end";
}

TEST_F(SMBFileProviderTest, OneWalkEndingDoesNotEndAnother) {
    for (int i = 0; i < 5; ++i)
        writeFile(local("Long/L" + std::to_string(i) + "/v.mkv"), "");
    writeFile(local("Short/v.mkv"), "");
    // Shared with the long walk's handler, which may outlive a failed test.
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        int found = 0;
    };
    auto held = std::make_shared<Held>();
    auto release = [&] {
        {
            std::lock_guard lock(held->mutex);
            held->released = true;
        }
        held->changed.notify_all();
    };
    Once<std::optional<NSError>> longWalk, shortWalk;
    provider->searchVideos(
        folder.path + "/Long", std::nullopt,
        [held](std::shared_ptr<FileObject>) {
            std::unique_lock lock(held->mutex);
            held->entered = true;
            held->changed.notify_all();
            // The long walk stays at its first video until the short one has ended.
            held->changed.wait(lock, [&] { return held->released; });
            ++held->found;
        },
        longWalk.handler());
    {
        std::unique_lock lock(held->mutex);
        EXPECT_TRUE(held->changed.wait_for(lock, kWait, [&] { return held->entered; }));
    }
    auto shortFound = std::make_shared<std::atomic<int>>(0);
    provider->searchVideos(
        folder.path + "/Short", std::nullopt, [shortFound](std::shared_ptr<FileObject>) { ++*shortFound; },
        shortWalk.handler());
    bool shortEnded = shortWalk.future.wait_for(kWait) == std::future_status::ready;
    release();
    EXPECT_TRUE(shortEnded) << "a walk held in its handler held up another";
    EXPECT_EQ(shortFound->load(), 1);
    EXPECT_FALSE(std::get<0>(longWalk.get()));
    std::lock_guard lock(held->mutex);
    EXPECT_EQ(held->found, 5);
}

// A refresh deletes library items whose files a walk did not report, so the walk names each
// folder it could not list instead of reading it as empty. The folder here goes away between
// its parent's listing and its own, which the share reports as a failed listing.
TEST_F(SMBFileProviderTest, TheWalkReportsFoldersItCouldNotList) {
    struct Case {
        const char* name;
        std::string start;
        std::set<std::string> found;
        std::vector<std::string> failedFolders;
        bool completionError;
    };
    writeFile(local("a.mkv"), "");
    writeFile(local("Gone/b.mkv"), "");
    writeFile(local("Kept/c.mkv"), "");
    const Case cases[] = {
        {"a sub-folder that cannot be listed", folder.path, {remote("a.mkv"), remote("Kept/c.mkv")},
         {remote("Gone")}, false},
        {"a start folder that cannot be listed", remote("Missing"), {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::set<std::string> found;
        std::vector<std::string> failedFolders;
        Once<std::optional<NSError>> walked;
        provider->searchVideos(
            c.start,
            [&](std::shared_ptr<FileObject> f) {
                // The start folder's files come before any sub-folder is entered.
                if (f->name() == "a.mkv") std::filesystem::remove_all(local("Gone"));
                std::lock_guard lock(mutex);
                found.insert(f->path());
            },
            [&](const std::string& path, const std::string& text) {
                EXPECT_FALSE(text.empty());
                std::lock_guard lock(mutex);
                failedFolders.push_back(path);
            },
            walked.handler());
        auto [error] = walked.get();
        std::lock_guard lock(mutex);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(failedFolders, c.failedFolders);
        EXPECT_EQ(error.has_value(), c.completionError);
    }
}

} // namespace
