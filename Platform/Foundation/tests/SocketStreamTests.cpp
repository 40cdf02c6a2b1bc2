// The input stream's events when the peer's bytes and its end arrive together, and the end
// of the write side on a connection that is accepted late.

#include "Platform/Foundation/SocketStream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A loopback listener on an ephemeral port.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// Takes every byte as soon as it is announced, as a reading client does; a holding reader
// keeps the (shared) event thread inside its open event until the test lets it go.
class Reader : public StreamDelegate {
public:
    explicit Reader(bool holdOnOpen = false) : released_(!holdOnOpen) {}
    void stream(SocketInputStream& stream, StreamEvent event) override {
        std::unique_lock lock(mutex_);
        if (event == StreamEvent::openCompleted) {
            opened_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        if (event == StreamEvent::hasBytesAvailable) {
            uint8_t buffer[256];
            for (long n; (n = stream.read(buffer, sizeof buffer)) > 0;)
                received_.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        }
        if (event == StreamEvent::endEncountered) ++ends_;
        changed_.notify_all();
    }
    bool waitOpened() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return opened_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool waitEnd() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return ends_ > 0; });
    }
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int ends() {
        std::lock_guard lock(mutex_);
        return ends_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool opened_ = false, released_;
    std::string received_;
    int ends_ = 0;
};

}  // namespace

// Our connection is open; another one then holds the event thread while our peer sends and
// closes, so the next look at our socket reads the bytes and the end together. The delegate
// empties the buffer, and the end must still be told: an edge-triggered socket says nothing
// more.
TEST(SocketStream, TheEndThatCameWithTheLastBytesIsToldOnceTheyAreTaken) {
    Listener listener;
    ASSERT_GT(listener.port, 0);
    auto pair = getStreamsToHost("127.0.0.1", listener.port);
    auto holderPair = getStreamsToHost("127.0.0.1", listener.port);
    ASSERT_TRUE(holderPair && pair);
    auto reader = std::make_shared<Reader>();
    pair->input->setDelegate(reader);
    pair->input->open();
    ASSERT_TRUE(reader->waitOpened());
    int peer = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);

    auto holder = std::make_shared<Reader>(true);
    holderPair->input->setDelegate(holder);
    holderPair->input->open();
    ASSERT_TRUE(holder->waitOpened());
    int holderPeer = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(holderPeer, 0);
    // On loopback the bytes and the end are in our socket once send and close return.
    ASSERT_EQ(::send(peer, "abc", 3, MSG_NOSIGNAL), 3);
    ::close(peer);
    holder->release();

    EXPECT_TRUE(reader->waitEnd()) << "the end was never told";
    EXPECT_EQ(reader->received(), "abc");
    EXPECT_EQ(reader->ends(), 1);
    EXPECT_EQ(pair->input->streamStatus(), StreamStatus::atEnd);
    for (auto* p : {&*holderPair, &*pair}) {
        p->input->close();
        p->output->close();
    }
    ::close(holderPeer);
}

namespace {

// A plain socket connected to 127.0.0.1:port; -1 when the connection was refused.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer's end; false when it did not come within 30 s.
bool readsToEnd(int fd, std::string& received) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return true;
        if (n < 0) return false;
        received.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

// An active FTP data connection: the server may send its 150 before its connection to us is
// accepted, and an empty upload then closes the write side of a pair that has no socket yet.
// The peer that connects afterwards must still read the end, and can still send.
TEST(SocketStream, AWriteSideClosedBeforeTheListenerAcceptedEndsOnceItDid) {
    auto listener = listenForOneConnection("127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(listener);
    auto& pair = listener.value().streams;
    auto reader = std::make_shared<Reader>();
    pair.input->setDelegate(reader);
    pair.input->open();
    pair.output->open();
    pair.output->close();

    int peer = connectTo(listener.value().address.port);
    ASSERT_GE(peer, 0);
    std::string received;
    EXPECT_TRUE(readsToEnd(peer, received)) << "the peer never read the end of our side";
    EXPECT_EQ(received, "");
    ASSERT_EQ(::send(peer, "data", 4, MSG_NOSIGNAL), 4);
    ::close(peer);
    EXPECT_TRUE(reader->waitEnd());
    EXPECT_EQ(reader->received(), "data");
    pair.input->close();
}

// Closed on both sides before any peer came, the listener goes at once.
TEST(SocketStream, AListenerClosedBeforeItsPeerCameRefusesIt) {
    auto listener = listenForOneConnection("127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(listener);
    auto& pair = listener.value().streams;
    pair.input->open();
    pair.output->open();
    pair.input->close();
    pair.output->close();
    int peer = connectTo(listener.value().address.port);
    EXPECT_LT(peer, 0) << "the listener still took a connection";
    if (peer >= 0) ::close(peer);
}
