// Downloads and uploads of large files with smbd on loopback: the bytes across the client's read
// and write chunks, a connection that breaks mid-way (through a relay that cuts it), and stops
// while transfers are under way.
#include "Platform/SMB2/SMB2Client.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto kWait = std::chrono::seconds(120);
constexpr int64_t kMiB = 1 << 20;

// A file of `size` bytes whose every byte tells its offset (mod 251), so that a chunk written
// at the wrong place or twice shows.
void writePatterned(const std::string& path, int64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(kMiB);
    for (int64_t at = 0; at < size; at += int64_t(block.size())) {
        const auto n = std::min<int64_t>(size - at, int64_t(block.size()));
        for (int64_t i = 0; i < n; ++i)
            block[size_t(i)] = static_cast<char>((at + i) % 251);
        out.write(block.data(), std::streamsize(n));
    }
}

// The first offset where `path` differs from the pattern, or -1 when it matches to `size`.
int64_t firstDifference(const std::string& path, int64_t size) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(kMiB);
    int64_t at = 0;
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
        for (int64_t i = 0; i < in.gcount(); ++i)
            if (block[size_t(i)] != static_cast<char>((at + i) % 251)) return at + i;
        at += in.gcount();
    }
    return at == size ? -1 : at;
}

int openSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// A TCP relay on the loopback in front of smbd that closes a connection once the server has
// sent `cutAfter` bytes over it: the client sees its connection end in the middle of a read.
class CuttingRelay {
public:
    CuttingRelay(int serverPort, int64_t cutAfter) : serverPort_(serverPort), cutAfter_(cutAfter) {
        listener_ = openSocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            throw std::runtime_error("relay: cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("relay: no pipe");
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~CuttingRelay() {
        (void)!::write(stop_[1], "x", 1);
        acceptor_.join();
        for (auto& t : relays_)
            t.join();
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    int port() const { return port_; }
    int cuts() const { return cuts_; }

private:
    void acceptLoop() {
        for (;;) {
            pollfd fds[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            int server = openSocket();
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(uint16_t(serverPort_));
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(server);
                ::close(client);
                continue;
            }
            relays_.emplace_back([this, client, server] { relay(client, server); });
        }
    }
    void relay(int client, int server) {
        std::vector<char> buffer(256 * 1024);
        int64_t fromServer = 0;
        for (;;) {
            pollfd fds[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) continue;
            if (fds[2].revents) break;
            int from = fds[0].revents ? client : server;
            int to = from == client ? server : client;
            size_t want = buffer.size();
            if (from == server) want = size_t(std::min<int64_t>(int64_t(want), cutAfter_ - fromServer));
            ssize_t n = ::read(from, buffer.data(), want);
            if (n <= 0) break;
            if (from == server) fromServer += n;
            for (ssize_t off = 0; off < n;) {
                ssize_t w = ::write(to, buffer.data() + off, size_t(n - off));
                if (w <= 0) goto done;
                off += w;
            }
            if (fromServer >= cutAfter_) {
                ++cuts_;
                break;
            }
        }
    done:
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        ::close(client);
        ::close(server);
    }

    int serverPort_;
    int64_t cutAfter_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::atomic<int> cuts_{0};
    std::thread acceptor_;
    std::vector<std::thread> relays_; // touched by the acceptor only, joined after it
};

class SMB2DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmbPeer::require();
        SmbPeer::isolateHome();
        folder = SmbPeer::makeFolder();
        target = folder.local + "-download.bin";
    }
    void TearDown() override {
        fs::remove(target);
        fs::remove(folder.local + "-source.bin");
        fs::remove_all(folder.local);
    }

    static std::shared_ptr<SMB2Client> connected(const std::string& url) {
        auto client = SMB2Client::make(url, "", URLCredential(SmbPeer::user(), SmbPeer::password()));
        if (!client) return nullptr;
        std::promise<std::optional<NSError>> done;
        auto f = done.get_future();
        client->connectShare("media", false, [&](std::optional<NSError> e) { done.set_value(e); });
        if (f.wait_for(kWait) != std::future_status::ready || f.get()) return nullptr;
        return client;
    }

    // Downloads `name` to `target`, answering each progress report with `progress` (all true
    // without one). The completion's error, or nullopt; throws when none comes in time.
    std::optional<NSError> download(SMB2Client& client, const std::string& name,
                                    SMB2Client::ProgressHandler progress = nullptr) {
        auto done = std::make_shared<std::promise<std::optional<NSError>>>();
        auto f = done->get_future();
        client.downloadItem(folder.path + "/" + name, target, std::move(progress),
                            [done](std::optional<NSError> e) { done->set_value(e); });
        if (f.wait_for(kWait) != std::future_status::ready) throw std::runtime_error("no completion in time");
        return f.get();
    }

    // Uploads the local file `from` as `name`, as download() does the other way.
    std::optional<NSError> upload(SMB2Client& client, const std::string& from, const std::string& name,
                                  SMB2Client::ProgressHandler progress = nullptr) {
        auto done = std::make_shared<std::promise<std::optional<NSError>>>();
        auto f = done->get_future();
        client.uploadItem(from, folder.path + "/" + name, std::move(progress),
                          [done](std::optional<NSError> e) { done->set_value(e); });
        if (f.wait_for(kWait) != std::future_status::ready) throw std::runtime_error("no completion in time");
        return f.get();
    }

    SmbPeer::Folder folder;
    std::string target;
};

// Reports of one transfer of `size` bytes: each with the total, each further than the last,
// the last at the end.
void expectSteadyReports(const std::vector<std::pair<int64_t, int64_t>>& reports, int64_t size) {
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, size);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, size);
        if (i > 0) {
            EXPECT_GT(reports[i].first, reports[i - 1].first);
        }
    }
}

TEST_F(SMB2DownloadTest, LargeFilesGoBothWaysByteForByteAcrossTheChunks) {
    auto client = connected(SmbPeer::url());
    ASSERT_TRUE(client);
    // Around the 8 MiB the client asks for (and writes) at once, and well past a few of them.
    const int64_t sizes[] = {8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 1, 3 * 8 * kMiB + 12345};
    for (int64_t size : sizes) {
        SCOPED_TRACE(size);
        writePatterned(folder.local + "/big.bin", size);
        std::vector<std::pair<int64_t, int64_t>> reports;
        auto report = [&](int64_t n, int64_t total) {
            reports.emplace_back(n, total);
            return true;
        };
        ASSERT_FALSE(download(*client, "big.bin", report));
        EXPECT_EQ(firstDifference(target, size), -1);
        EXPECT_EQ(int64_t(fs::file_size(target)), size);
        expectSteadyReports(reports, size);

        // And back up: the upload reads the next chunk while it writes one.
        reports.clear();
        ASSERT_FALSE(upload(*client, target, "up.bin", report));
        EXPECT_EQ(firstDifference(folder.local + "/up.bin", size), -1);
        EXPECT_EQ(int64_t(fs::file_size(folder.local + "/up.bin")), size);
        expectSteadyReports(reports, size);
    }
}

TEST_F(SMB2DownloadTest, AConnectionCutMidwayEndsTheDownloadWithAnErrorAndLeavesNoFile) {
    const int64_t size = 40 * kMiB;
    writePatterned(folder.local + "/big.bin", size);
    // Browsing and sign-in stay far below the cut; the download's own connection passes it.
    CuttingRelay relay(SmbPeer::port(), 12 * kMiB);
    auto client = connected("smb://127.0.0.1:" + std::to_string(relay.port()));
    ASSERT_TRUE(client);
    client->setTimeout(10);
    int64_t received = 0;
    auto error = download(*client, "big.bin", [&](int64_t n, int64_t) { return (received = n), true; });
    ASSERT_TRUE(error) << "a download over a cut connection reported success";
    EXPECT_EQ(error->domain, NSPOSIXErrorDomain);
    EXPECT_NE(error->code, ECANCELED);
    EXPECT_EQ(relay.cuts(), 1);
    EXPECT_LT(received, 12 * kMiB);
    EXPECT_FALSE(fs::exists(target)) << "a failed download left what it wrote";
}

TEST_F(SMB2DownloadTest, StoppingATransferUnderWayEndsOnceAndLeavesNoFile) {
    const int64_t size = 40 * kMiB;
    writePatterned(folder.local + "/big.bin", size);
    struct Case {
        const char* what;
        int stopAtReport;
        bool releaseClientFirst;
        bool upload = false; // of the local copy, to "up.bin" in the share
    };
    const Case cases[] = {
        {"at the first report", 1, false},
        {"mid-way", 3, false},
        {"mid-way, the client released while the download runs", 2, true},
        {"an upload at the first report", 1, false, true},
        {"an upload mid-way, while the next chunk is read", 3, false, true},
    };
    const std::string source = folder.local + "-source.bin";
    fs::copy_file(folder.local + "/big.bin", source, fs::copy_options::overwrite_existing);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = connected(SmbPeer::url());
        ASSERT_TRUE(client);
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int completions = 0;
        std::optional<NSError> result;
        int reports = 0;
        auto progress = [&](int64_t, int64_t) {
            if (++reports < c.stopAtReport) return true;
            std::unique_lock lock(mutex);
            // The stop comes only once the test let go of the client.
            if (c.releaseClientFirst) changed.wait_for(lock, kWait, [&] { return released; });
            return false;
        };
        auto completion = [&](std::optional<NSError> e) {
            std::lock_guard lock(mutex);
            ++completions;
            result = e;
            changed.notify_all();
        };
        if (c.upload)
            client->uploadItem(source, folder.path + "/up.bin", progress, completion);
        else
            client->downloadItem(folder.path + "/big.bin", target, progress, completion);
        if (c.releaseClientFirst) {
            client.reset();
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return completions > 0; }));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->code, ECANCELED);
        EXPECT_EQ(reports, c.stopAtReport);
        EXPECT_FALSE(fs::exists(c.upload ? folder.local + "/up.bin" : target));
        EXPECT_TRUE(fs::exists(c.upload ? source : folder.local + "/big.bin"));
        lock.unlock();
        // A released client's completion comes from its callback thread, which ends after it:
        // the count stays one.
        client.reset();
        lock.lock();
        EXPECT_EQ(completions, 1);
    }
}

} // namespace
