// The SMB2 client against smbd on loopback, cross-checked with the files on disk and with
// the smbclient command.
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/SMB2/SMB2Client.h"
#include "Platform/SMB2/SMB2Library.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr auto kWait = std::chrono::seconds(60);
// How long a shared connection of short reads stays open without use.
constexpr double kIdleLife = 30;

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of `size` bytes whose every byte tells its offset (mod 251).
std::string patterned(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i % 251);
    return text;
}

// The local ports of this process's open TCP connections to `port` on the loopback: the
// sockets among our descriptors, looked up in the kernel's connection table.
std::set<int> connectionsTo(int port) {
    std::set<std::string> sockets;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
    }
    std::set<int> ports;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        // State 01 is established.
        if (state != "01" || !sockets.count(inode)) continue;
        if (std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16) != port) continue;
        ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return ports;
}

template <class T> T await(std::future<T>& future) {
    if (future.wait_for(kWait) != std::future_status::ready)
        throw std::runtime_error("no completion in time");
    return future.get();
}

std::string text(const SMB2Attributes& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && std::holds_alternative<std::string>(it->second)
               ? std::get<std::string>(it->second)
               : "";
}

class SMB2ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmbPeer::require();
        SmbPeer::isolateHome();
        folder = SmbPeer::makeFolder();
        client = SMB2Client::make(SmbPeer::url(), "", URLCredential(SmbPeer::user(), SmbPeer::password()));
        ASSERT_TRUE(client);
        ASSERT_FALSE(connect(*client, "media"));
    }

    static std::optional<NSError> connect(SMB2Client& c, const std::string& share) {
        std::promise<std::optional<NSError>> done;
        auto f = done.get_future();
        c.connectShare(share, false, [&](std::optional<NSError> e) { done.set_value(e); });
        return await(f);
    }

    std::optional<NSError> simple(const std::function<void(SMB2Client::Completion)>& call) {
        auto done = std::make_shared<std::promise<std::optional<NSError>>>();
        auto f = done->get_future();
        call([done](std::optional<NSError> e) { done->set_value(e); });
        return await(f);
    }

    std::pair<std::vector<SMB2Attributes>, std::optional<NSError>> list(const std::string& path,
                                                                        bool recursive) {
        std::promise<std::pair<std::vector<SMB2Attributes>, std::optional<NSError>>> done;
        auto f = done.get_future();
        client->contentsOfDirectory(path, recursive, [&](auto entries, auto error) {
            done.set_value({std::move(entries), error});
        });
        return await(f);
    }

    std::pair<SMB2Attributes, std::optional<NSError>> attributes(const std::string& path) {
        std::promise<std::pair<SMB2Attributes, std::optional<NSError>>> done;
        auto f = done.get_future();
        client->attributesOfItem(path, [&](auto a, auto e) { done.set_value({std::move(a), e}); });
        return await(f);
    }

    std::pair<Data, std::optional<NSError>> read(const std::string& path,
                                                 std::optional<std::pair<int64_t, int64_t>> range,
                                                 SMB2Client::ProgressHandler progress = nullptr) {
        std::promise<std::pair<Data, std::optional<NSError>>> done;
        auto f = done.get_future();
        client->contents(path, range, std::move(progress), [&](Data d, auto e) {
            done.set_value({std::move(d), e});
        });
        return await(f);
    }

    std::string remote(const std::string& name) const { return folder.path + "/" + name; }
    std::string local(const std::string& name) const { return folder.local + "/" + name; }

    SmbPeer::Folder folder;
    std::shared_ptr<SMB2Client> client;
};

TEST_F(SMB2ClientTest, ListsSharesWithCommentsAndLeavesOutWhatCannotBeBrowsed) {
    for (bool hidden : {false, true}) {
        std::promise<std::vector<SMB2ShareInfo>> done;
        auto f = done.get_future();
        client->listShares(hidden, [&](auto shares, auto error) {
            EXPECT_FALSE(error);
            done.set_value(std::move(shares));
        });
        auto shares = await(f);
        std::vector<SMB2ShareInfo> expected{
            {"media", "Lumora media"}, {"public", "Lumora guest share"}, {"readonly", "Read-only share"}};
        if (hidden) expected.push_back({"hidden$", "Hidden share"});
        EXPECT_EQ(shares, expected) << "hidden shares listed: " << hidden;
    }
}

TEST_F(SMB2ClientTest, ListsFoldersWithTheServersFactsParentsFirst) {
    writeFile(local("Movies/a b#%;@é.mkv"), "12345");
    writeFile(local("Movies/.dot"), "x");
    writeFile(local("Movies/Kids/deep.mp4"), "");
    writeFile(local("Movies/secret.mkv"), "s");
    ASSERT_EQ(chmod(local("Movies/secret.mkv").c_str(), 0645), 0);
    writeFile(local("Zeta.txt"), "z");

    auto [entries, error] = list(folder.path, true);
    ASSERT_FALSE(error) << error->localizedDescription();
    std::map<std::string, SMB2Attributes> byPath;
    std::vector<std::string> order;
    for (auto& e : entries) {
        order.push_back(text(e, SMB2Keys::path));
        byPath[text(e, SMB2Keys::path)] = e;
    }
    ASSERT_EQ(byPath.size(), 7u) << ::testing::PrintToString(order);
    auto movies = byPath.at(remote("Movies"));
    EXPECT_EQ(text(movies, SMB2Keys::resourceType), SMB2Keys::typeDirectory);
    auto odd = byPath.at(remote("Movies/a b#%;@é.mkv"));
    EXPECT_EQ(text(odd, SMB2Keys::name), "a b#%;@é.mkv");
    EXPECT_EQ(text(odd, SMB2Keys::resourceType), SMB2Keys::typeRegular);
    EXPECT_EQ(std::get<int64_t>(odd.at(SMB2Keys::fileSize)), 5);
    EXPECT_FALSE(std::get<bool>(odd.at(SMB2Keys::isHidden)));
    EXPECT_TRUE(std::get<bool>(byPath.at(remote("Movies/secret.mkv")).at(SMB2Keys::isHidden)))
        << "the server marks it hidden";
    EXPECT_TRUE(byPath.count(remote("Movies/Kids/deep.mp4")));
    // A folder's entries come after the folder's own entry.
    auto pos = [&](const std::string& p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
    EXPECT_LT(pos(remote("Movies")), pos(remote("Movies/Kids/deep.mp4")));
    EXPECT_LT(pos(remote("Movies/Kids")), pos(remote("Movies/Kids/deep.mp4")));

    // Not recursive: one level, and the path works without a leading "/" too.
    auto [top, topError] = list(folder.path.substr(1), false);
    ASSERT_FALSE(topError);
    std::set<std::string> names;
    for (auto& e : top)
        names.insert(text(e, SMB2Keys::name));
    EXPECT_EQ(names, (std::set<std::string>{"Movies", "Zeta.txt"}));

    // smbclient sees the same names in the folder.
    auto ls = SmbPeer::smbclient("media", "ls \"" + folder.path.substr(1) + "/Movies/*\"");
    ASSERT_EQ(ls.exitCode, 0) << ls.err;
    for (const char* name : {"a b#%;@é.mkv", ".dot", "Kids", "secret.mkv"})
        EXPECT_NE(ls.out.find(name), std::string::npos) << name;
}

TEST_F(SMB2ClientTest, ItemAttributesAndTheMissingItemError) {
    writeFile(local("f.mkv"), "abc");
    writeFile(local("h.mkv"), "h");
    ASSERT_EQ(chmod(local("h.mkv").c_str(), 0645), 0);
    fs::create_directories(local("dir"));

    auto [file, fileError] = attributes(remote("f.mkv"));
    ASSERT_FALSE(fileError);
    EXPECT_EQ(text(file, SMB2Keys::path), remote("f.mkv"));
    EXPECT_EQ(text(file, SMB2Keys::name), "f.mkv");
    EXPECT_EQ(text(file, SMB2Keys::resourceType), SMB2Keys::typeRegular);
    EXPECT_EQ(std::get<int64_t>(file.at(SMB2Keys::fileSize)), 3);
    EXPECT_FALSE(std::get<bool>(file.at(SMB2Keys::isHidden)));
    EXPECT_TRUE(std::get<bool>(attributes(remote("h.mkv")).first.at(SMB2Keys::isHidden)));
    EXPECT_EQ(text(attributes(remote("dir")).first, SMB2Keys::resourceType), SMB2Keys::typeDirectory);

    auto [missing, missingError] = attributes(remote("nothing.mkv"));
    ASSERT_TRUE(missingError);
    EXPECT_EQ(missingError->domain, NSPOSIXErrorDomain);
    EXPECT_EQ(missingError->code, ENOENT);
}

TEST_F(SMB2ClientTest, FileSystemSizesAreTheServersInBytes) {
    std::promise<std::pair<SMB2Attributes, std::optional<NSError>>> done;
    auto f = done.get_future();
    client->attributesOfFileSystem("", [&](auto a, auto e) { done.set_value({std::move(a), e}); });
    auto [fs, error] = await(f);
    ASSERT_FALSE(error);
    EXPECT_EQ(std::get<int64_t>(fs.at(SMB2Keys::systemSize)), SmbPeer::totalKB() * 1024);
    EXPECT_EQ(std::get<int64_t>(fs.at(SMB2Keys::systemFreeSize)), SmbPeer::freeKB() * 1024);
}

TEST_F(SMB2ClientTest, ReadsWholeFilesAndRanges) {
    std::string body = patterned(3 * 1024 * 1024 + 17);
    writeFile(local("big.bin"), body);
    struct Case {
        std::optional<std::pair<int64_t, int64_t>> range;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, body},
        {std::pair<int64_t, int64_t>{0, 10}, body.substr(0, 10)},
        {std::pair<int64_t, int64_t>{1000000, 2500000}, body.substr(1000000, 1500000)},
        {std::pair<int64_t, int64_t>{int64_t(body.size()) - 5, int64_t(body.size()) + 100},
         body.substr(body.size() - 5)},
        {std::pair<int64_t, int64_t>{int64_t(body.size()) + 10, int64_t(body.size()) + 20}, ""},
    };
    for (const auto& c : cases) {
        int64_t lastDone = -1, lastTotal = -1;
        auto [data, error] = read(remote("big.bin"), c.range, [&](int64_t done, int64_t total) {
            lastDone = done;
            lastTotal = total;
            return true;
        });
        ASSERT_FALSE(error) << error->localizedDescription();
        EXPECT_TRUE(data.toString() == c.expected) << "range from " << (c.range ? c.range->first : -1);
        if (!c.expected.empty()) {
            EXPECT_EQ(lastDone, int64_t(c.expected.size()));
            EXPECT_EQ(lastTotal, int64_t(c.expected.size()));
        }
    }
    auto [none, error] = read(remote("none.bin"), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ENOENT);
}

TEST_F(SMB2ClientTest, AProgressHandlerThatAnswersFalseStopsTheTransfer) {
    writeFile(local("big.bin"), patterned(12 * 1024 * 1024));
    int calls = 0;
    auto [data, error] = read(remote("big.bin"), std::nullopt, [&](int64_t, int64_t) { return ++calls < 2; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSPOSIXErrorDomain);
    EXPECT_EQ(error->code, ECANCELED);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(data.empty());

    // A stopped download leaves no partial file behind.
    std::string target = folder.local + "-download.bin";
    auto stopped = simple([&](auto done) {
        client->downloadItem(
            remote("big.bin"), target, [](int64_t, int64_t) { return false; }, done);
    });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->code, ECANCELED);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(SMB2ClientTest, WritesUploadsAndDownloadsWholeFiles) {
    std::string body = patterned(5 * 1024 * 1024 + 3);
    int64_t written = 0;
    ASSERT_FALSE(simple([&](auto done) {
        client->write(
            Data(body), remote("w.bin"), [&](int64_t n, int64_t) { return (written = n), true; }, done);
    }));
    EXPECT_EQ(written, int64_t(body.size()));
    EXPECT_TRUE(readFile(local("w.bin")) == body);
    // Writing again truncates.
    ASSERT_FALSE(simple(
        [&](auto done) { client->write(Data(std::string("short")), remote("w.bin"), nullptr, done); }));
    EXPECT_EQ(readFile(local("w.bin")), "short");

    std::string source = folder.local + "-source.bin";
    writeFile(source, body);
    int64_t sent = 0;
    ASSERT_FALSE(simple([&](auto done) {
        client->uploadItem(
            source, remote("up.bin"), [&](int64_t n, int64_t) { return (sent = n), true; }, done);
    }));
    EXPECT_EQ(sent, int64_t(body.size()));
    EXPECT_TRUE(readFile(local("up.bin")) == body);

    std::string target = folder.local + "-down.bin";
    int64_t received = 0, total = 0;
    ASSERT_FALSE(simple([&](auto done) {
        client->downloadItem(
            remote("up.bin"), target, [&](int64_t n, int64_t t) { return (received = n, total = t), true; },
            done);
    }));
    EXPECT_TRUE(readFile(target) == body);
    EXPECT_EQ(received, int64_t(body.size()));
    EXPECT_EQ(total, int64_t(body.size()));
    fs::remove(source);
    fs::remove(target);

    auto missing =
        simple([&](auto done) { client->uploadItem(folder.local + "-none", remote("x"), nullptr, done); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, ENOENT);

    // A target the server refuses ends the upload with the server's error, however far the
    // read of the source's first chunk (begun beside the open) has got.
    writeFile(source, std::string((8 << 20) + 1, 'u'));
    auto refused =
        simple([&](auto done) { client->uploadItem(source, remote("none/up.bin"), nullptr, done); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ENOENT);
    EXPECT_FALSE(fs::exists(local("none")));
    fs::remove(source);
}

TEST_F(SMB2ClientTest, ChangesTheTreeCreatesMovesCopiesAndRemoves) {
    writeFile(local("src/a.mkv"), "A");
    writeFile(local("src/sub/b.mkv"), "B");
    writeFile(local("target.mkv"), "old");
    writeFile(local("mover.mkv"), "new");

    ASSERT_FALSE(simple([&](auto done) { client->createDirectory(remote("made"), done); }));
    EXPECT_TRUE(fs::is_directory(local("made")));
    auto exists = simple([&](auto done) { client->createDirectory(remote("made"), done); });
    ASSERT_TRUE(exists);
    EXPECT_EQ(exists->code, EEXIST);

    // A move onto a file replaces it.
    ASSERT_FALSE(
        simple([&](auto done) { client->moveItem(remote("mover.mkv"), remote("target.mkv"), done); }));
    EXPECT_EQ(readFile(local("target.mkv")), "new");
    EXPECT_FALSE(fs::exists(local("mover.mkv")));

    auto copied =
        simple([&](auto done) { client->copyItem(remote("src"), remote("copy"), true, nullptr, done); });
    ASSERT_FALSE(copied) << copied->localizedDescription() << " " << copied->userInfo[NSFilePathErrorKey];
    EXPECT_EQ(readFile(local("copy/a.mkv")), "A");
    EXPECT_EQ(readFile(local("copy/sub/b.mkv")), "B");
    EXPECT_EQ(readFile(local("src/sub/b.mkv")), "B") << "the source stays";

    ASSERT_FALSE(simple([&](auto done) { client->removeDirectory(remote("src"), true, done); }));
    EXPECT_FALSE(fs::exists(local("src")));
    ASSERT_FALSE(simple([&](auto done) { client->removeFile(remote("target.mkv"), done); }));
    EXPECT_FALSE(fs::exists(local("target.mkv")));
    auto gone = simple([&](auto done) { client->removeFile(remote("target.mkv"), done); });
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->code, ENOENT);

    // The read-only share refuses changes.
    auto ro = SMB2Client::make(SmbPeer::url(), "", std::nullopt);
    ASSERT_FALSE(connect(*ro, "readonly"));
    std::promise<std::optional<NSError>> refused;
    auto f = refused.get_future();
    ro->createDirectory("/nope", [&](auto e) { refused.set_value(e); });
    auto roError = await(f);
    ASSERT_TRUE(roError);
    EXPECT_EQ(roError->domain, NSPOSIXErrorDomain);
}

// smbd follows links inside the share. A folder holding a link back up the tree is neither
// copied without end nor removed through the link: both stop with ELOOP, and what lies above
// the folder stays.
TEST_F(SMB2ClientTest, LinksBackUpTheTreeStopCopiesAndRemovals) {
    writeFile(local("keep.mkv"), "K");
    writeFile(local("tree/a.mkv"), "A");
    ASSERT_EQ(symlink("..", local("tree/up").c_str()), 0);
    ASSERT_EQ(symlink(".", local("tree/self").c_str()), 0);

    auto [entries, listError] = list(remote("tree"), true);
    ASSERT_FALSE(listError);
    EXPECT_EQ(entries.size(), 3u) << "the links are entries; what they lead to is not listed again";

    auto copied =
        simple([&](auto done) { client->copyItem(remote("tree"), remote("copy"), true, nullptr, done); });
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->code, ELOOP);

    auto removed = simple([&](auto done) { client->removeDirectory(remote("tree"), true, done); });
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->code, ELOOP);
    EXPECT_EQ(readFile(local("keep.mkv")), "K");
}

// A walk tells folders apart by these identities alone: a followed link carries its target's,
// distinct folders and files differ, and a folder's own is the one its parent lists for it.
TEST_F(SMB2ClientTest, AnIdentifiedListingTellsEachItemsServerIdentity) {
    writeFile(local("tree/a/v.mkv"), "V");
    writeFile(local("tree/b/w.mkv"), "W");
    ASSERT_EQ(symlink("a", local("tree/toA").c_str()), 0);
    struct Listed {
        std::optional<std::string> identity;
        std::map<std::string, std::string> ids; // name -> identity
        std::optional<NSError> error;
    };
    auto listed = [&](const std::string& path) {
        std::promise<Listed> done;
        auto f = done.get_future();
        client->contentsOfDirectoryWithIdentities(path, [&](auto identity, auto entries, auto error) {
            Listed out{identity, {}, error};
            for (const auto& entry : entries)
                out.ids[text(entry, SMB2Keys::name)] = text(entry, SMB2Keys::fileResourceIdentifier);
            done.set_value(std::move(out));
        });
        return await(f);
    };

    auto tree = listed(remote("tree"));
    ASSERT_FALSE(tree.error);
    ASSERT_EQ(tree.ids.size(), 3u) << "\".\" and \"..\" are left out";
    EXPECT_FALSE(tree.ids["a"].empty());
    EXPECT_EQ(tree.ids["toA"], tree.ids["a"]);
    EXPECT_NE(tree.ids["b"], tree.ids["a"]);

    auto a = listed(remote("tree/a"));
    ASSERT_FALSE(a.error);
    EXPECT_EQ(a.identity, tree.ids["a"]);
    EXPECT_EQ(listed(remote("tree/toA")).identity, tree.ids["a"]);
    EXPECT_NE(a.ids["v.mkv"], listed(remote("tree/b")).ids["w.mkv"]);
    EXPECT_NE(a.ids["v.mkv"], tree.ids["a"]);

    auto missing = listed(remote("tree/none"));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, ENOENT);
    EXPECT_FALSE(missing.identity);
    EXPECT_TRUE(missing.ids.empty());
}

TEST_F(SMB2ClientTest, SignInFailuresAndAStoppedServerEndInErrors) {
    auto wrong = SMB2Client::make(SmbPeer::url(), "", URLCredential(SmbPeer::user(), std::string("wrong")));
    ASSERT_TRUE(wrong);
    auto refused = connect(*wrong, "media");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain, NSPOSIXErrorDomain);

    auto guest = SMB2Client::make(SmbPeer::url(), "", std::nullopt);
    EXPECT_TRUE(connect(*guest, "media")) << "the user share takes no guests";
    EXPECT_FALSE(connect(*guest, "public"));

    // Nothing listens on port 1 of the loopback.
    auto stopped =
        SMB2Client::make("smb://127.0.0.1:1", "", URLCredential(SmbPeer::user(), SmbPeer::password()));
    ASSERT_TRUE(stopped);
    stopped->setTimeout(5);
    auto down = connect(*stopped, "media");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->domain, NSPOSIXErrorDomain);

    EXPECT_FALSE(SMB2Client::make("smb:///share", "", std::nullopt)) << "no host";
}

TEST_F(SMB2ClientTest, AServerThatNeverAnswersEndsInAnErrorAfterTheTimeout) {
    // The kernel completes the connection for the backlog; nothing ever answers on it.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    auto silent = SMB2Client::make("smb://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "",
                                   URLCredential(SmbPeer::user(), SmbPeer::password()));
    ASSERT_TRUE(silent);
    silent->setTimeout(1);
    auto error = connect(*silent, "media");
    close(listener);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSPOSIXErrorDomain);
}

TEST_F(SMB2ClientTest, BrowsingGoesOnWhileATransferRuns) {
    writeFile(local("big.bin"), patterned(12 * 1024 * 1024));
    writeFile(local("small.txt"), "s");
    std::mutex mutex;
    std::condition_variable changed;
    bool listed = false, transferStarted = false;
    std::thread::id caller = std::this_thread::get_id(), completionThread;

    std::promise<std::optional<NSError>> transferDone;
    auto transfer = transferDone.get_future();
    client->contents(
        remote("big.bin"), std::nullopt,
        [&](int64_t, int64_t) {
            // The transfer waits, mid-way, until a listing has completed.
            std::unique_lock lock(mutex);
            transferStarted = true;
            changed.notify_all();
            return changed.wait_for(lock, kWait, [&] { return listed; });
        },
        [&](Data, std::optional<NSError> e) { transferDone.set_value(e); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return transferStarted; }));
    }
    std::promise<void> listDone;
    auto listing = listDone.get_future();
    client->contentsOfDirectory(folder.path, false, [&](auto entries, auto error) {
        EXPECT_FALSE(error);
        EXPECT_EQ(entries.size(), 2u);
        completionThread = std::this_thread::get_id();
        {
            std::lock_guard lock(mutex);
            listed = true;
        }
        changed.notify_all();
        listDone.set_value();
    });
    await(listing);
    EXPECT_FALSE(await(transfer)) << "the transfer finished after the listing";
    EXPECT_NE(completionThread, caller);
}

TEST_F(SMB2ClientTest, EveryQueuedCompletionRunsOnceWhenTheClientIsReleased) {
    std::mutex mutex;
    std::condition_variable changed;
    int completions = 0;
    auto count = [&] {
        std::lock_guard lock(mutex);
        ++completions;
        changed.notify_all();
    };
    {
        auto c = SMB2Client::make(SmbPeer::url(), "", URLCredential(SmbPeer::user(), SmbPeer::password()));
        c->connectShare("media", false, [&](auto) { count(); });
        for (int i = 0; i < 5; ++i)
            c->contentsOfDirectory(folder.path, false, [&](auto, auto) { count(); });
        c->write(Data(std::string("x")), remote("late.txt"), nullptr, [&](auto) { count(); });
    }
    // Releasing waits for browsing work; the transfer finishes on its own thread.
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kWait, [&] { return completions >= 7; }));
    EXPECT_EQ(completions, 7);
}

TEST_F(SMB2ClientTest, ShortReadsShareOneSignedInConnectionUntilItIdlesOut) {
    // Stamps and the idle reap on a clock the test moves, from now on the system clock.
    ScopedManualClock clock(Clock::currentTime());
    writeFile(local("one.srt"), "first");
    writeFile(local("two.srt"), "second");
    // Every shared connection idled out; a reap made earlier for another context may come
    // first and set the next one later.
    auto idledOut = [&] {
        return MainLoop::runUntil(
            [&] {
                clock.advance(1);
                return connectionsTo(SmbPeer::port()).empty();
            },
            60);
    };
    client.reset();
    clock.advance(kIdleLife + 1);
    ASSERT_TRUE(idledOut()) << "earlier tests' connections";
    client = SMB2Client::make(SmbPeer::url(), "", URLCredential(SmbPeer::user(), SmbPeer::password()));
    ASSERT_FALSE(connect(*client, "media"));
    const auto browsing = connectionsTo(SmbPeer::port());

    auto first = read(remote("one.srt"), std::nullopt);
    ASSERT_FALSE(first.second);
    EXPECT_EQ(first.first.toString(), "first");
    const auto afterFirst = connectionsTo(SmbPeer::port());
    EXPECT_GT(afterFirst.size(), browsing.size()) << "the read's connection stays open";

    // Another client of the same account reads over the same connection.
    auto other = SMB2Client::make(SmbPeer::url(), "", URLCredential(SmbPeer::user(), SmbPeer::password()));
    ASSERT_TRUE(other);
    ASSERT_FALSE(connect(*other, "media"));
    const auto withOther = connectionsTo(SmbPeer::port());
    std::promise<std::pair<Data, std::optional<NSError>>> done;
    auto f = done.get_future();
    other->contents(remote("two.srt"), std::nullopt, nullptr, [&](Data d, auto e) {
        done.set_value({std::move(d), e});
    });
    auto second = await(f);
    ASSERT_FALSE(second.second);
    EXPECT_EQ(second.first.toString(), "second");
    EXPECT_EQ(connectionsTo(SmbPeer::port()), withOther) << "no new connection for the second read";

    other.reset();
    client.reset();
    clock.advance(kIdleLife + 1);
    EXPECT_TRUE(idledOut()) << "idle past its life, the shared connection is closed";
}

TEST_F(SMB2ClientTest, ParallelShortReadsOfManyClientsGetTheirOwnBytes) {
    constexpr int kFiles = 6;
    for (int i = 0; i < kFiles; ++i)
        writeFile(local("f" + std::to_string(i) + ".bin"), patterned(1000 + i * 70001).substr(i));
    std::vector<std::shared_ptr<SMB2Client>> clients;
    for (int i = 0; i < 3; ++i) {
        auto c = SMB2Client::make(SmbPeer::url(), "", URLCredential(SmbPeer::user(), SmbPeer::password()));
        ASSERT_TRUE(c);
        ASSERT_FALSE(connect(*c, "media"));
        clients.push_back(c);
    }
    struct Outcome {
        std::string expected;
        std::promise<std::pair<Data, std::optional<NSError>>> done;
    };
    std::vector<std::unique_ptr<Outcome>> outcomes;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < kFiles; ++i) {
            auto outcome = std::make_unique<Outcome>();
            std::string name = "f" + std::to_string(i) + ".bin";
            std::string whole = readFile(local(name));
            auto* o = outcome.get();
            auto& c = clients[(round + i) % clients.size()];
            if (round % 2) {
                // A range in the middle.
                o->expected = whole.substr(100, 500);
                c->contents(remote(name), std::pair<int64_t, int64_t>{100, 600}, nullptr,
                            [o](Data d, auto e) {
                                o->done.set_value({std::move(d), e});
                            });
            } else {
                o->expected = whole;
                c->contents(remote(name), std::nullopt, nullptr, [o](Data d, auto e) {
                    o->done.set_value({std::move(d), e});
                });
            }
            outcomes.push_back(std::move(outcome));
        }
    }
    for (size_t i = 0; i < outcomes.size(); ++i) {
        auto f = outcomes[i]->done.get_future();
        auto [data, error] = await(f);
        EXPECT_FALSE(error) << i;
        EXPECT_TRUE(data.toString() == outcomes[i]->expected) << "read " << i;
    }
}

TEST_F(SMB2ClientTest, AWrongPasswordNeverReadsOverTheAccountsSignedInConnection) {
    writeFile(local("kept.txt"), "kept");
    auto good = read(remote("kept.txt"), std::nullopt);
    ASSERT_FALSE(good.second);
    ASSERT_EQ(good.first.toString(), "kept");

    auto wrong = SMB2Client::make(SmbPeer::url(), "", URLCredential(SmbPeer::user(), std::string("wrong")));
    ASSERT_TRUE(wrong);
    ASSERT_TRUE(connect(*wrong, "media"));
    std::promise<std::pair<Data, std::optional<NSError>>> done;
    auto f = done.get_future();
    wrong->contents(remote("kept.txt"), std::nullopt, nullptr, [&](Data d, auto e) {
        done.set_value({std::move(d), e});
    });
    auto [data, error] = await(f);
    ASSERT_TRUE(error) << "read with the wrong password";
    EXPECT_EQ(error->domain, NSPOSIXErrorDomain);
    EXPECT_TRUE(data.empty());

    // The right account still reads afterwards.
    auto again = read(remote("kept.txt"), std::nullopt);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first.toString(), "kept");
}

TEST(SMB2ClientURL, SegmentsArePercentEncodedAndUserInfoStaysOut) {
    auto client = SMB2Client::make("smb://nas.local:1445/ignored", "DOM",
                                   URLCredential(std::string("u"), std::string("p@ss")));
    ASSERT_TRUE(client);
    auto url = client->smbURL("Media Share", "/Movies/a b#?%;@.mkv");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "smb://nas.local:1445/Media%20Share/Movies/a%20b%23%3F%25%3B%40.mkv");
    EXPECT_EQ(*client->smbURL("m", "Movies//x/"), "smb://nas.local:1445/m/Movies/x");
    EXPECT_FALSE(client->smbURL("m", std::string("a\0b", 3)));
}

// Whether a library whose file name begins with `name` is mapped into this process.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/" + name) != std::string::npos) return true;
    return false;
}

// Samba's client brings some 80 libraries; a program that never touches a share must not pay
// for mapping and relocating them at its start.
TEST(SMB2Library, SambasClientIsOpenedAtTheFirstContextNotAtStart) {
#ifdef LUMORA_SMBCLIENT_LINKED
    GTEST_SKIP() << "linked in sanitized builds";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (mapped("libsmbclient.so")) {
                std::fputs("libsmbclient was mapped at start\n", stderr);
                std::_Exit(1);
            }
            auto config = std::make_shared<smb2::Config>();
            config->host = "127.0.0.1";
            auto context = smb2::makeContext(config);
            if (!context || !mapped("libsmbclient.so")) {
                std::fputs("no context made through libsmbclient\n", stderr);
                std::_Exit(2);
            }
            context.reset();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
