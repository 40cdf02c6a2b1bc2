#pragma once
// Input and output streams over one TCP connection: a non-blocking POSIX socket watched by
// the process's socket event thread (one epoll loop in place of the platform's run loop).
//
// getStreamsToHost makes the pair; open() on either connects (the name is resolved on the
// opening thread). The input stream reads on the event thread into its own buffer and
// tells its delegate, on that thread, when bytes are there, when the peer ended, or when the
// connection failed. The output stream writes from any thread; a write waits at most about
// 0.1 s for the socket to take bytes and then reports 0, so a caller with a deadline keeps
// control.
//
// A security layer (TLS) can be put on the connection before opening it or on the open
// connection; from then on every byte passes through it. Setting the level back to none
// sends the layer's close notification and drops the layer once the peer's has arrived.

#include "Platform/Foundation/InputStream.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/OutputStream.h"
#include "Platform/Foundation/SocketStreamLayer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

// The platform's stream events.
enum class StreamEvent : unsigned {
    openCompleted = 1,
    hasBytesAvailable = 2,
    hasSpaceAvailable = 4,
    errorOccurred = 8,
    endEncountered = 16,
};

// The platform's socket security levels.
enum class StreamSocketSecurityLevel { none, negotiatedSSL, tlsv1 };

class SocketInputStream;
class SocketOutputStream;

// A numeric address ("127.0.0.1", "::1") and a port.
struct SocketAddress {
    std::string host;
    int port = 0;
    bool operator==(const SocketAddress&) const = default;
};
class SocketConnection;

// Hears the input stream's events on the socket event thread.
class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    virtual void stream(SocketInputStream& stream, StreamEvent event) = 0;
};

// Owned through a shared pointer: the connection's event thread holds it while it tells the
// delegate, so a stream released meanwhile is not read after it is gone.
class SocketInputStream : public InputStream, public std::enable_shared_from_this<SocketInputStream> {
public:
    SocketInputStream(std::shared_ptr<SocketConnection> connection);
    ~SocketInputStream() override;

    void open() override;
    // Stops reading; the connection's socket closes once both streams are closed.
    void close() override;
    long read(uint8_t* buffer, size_t maxLength) override;
    bool hasBytesAvailable() const override;
    StreamStatus streamStatus() const override;
    std::optional<NSError> streamError() const override;

    // Held weakly; events stop once it is gone or replaced by none.
    void setDelegate(std::weak_ptr<StreamDelegate> delegate);

    // Waits on the calling thread, at most until `deadline`, for the peer's next bytes and
    // reads them in itself: the reader wakes straight from the socket, not through the event
    // thread. From then on the event thread no longer reads the socket (failures it still
    // hears) until watchReads(), a security layer change, or an awaitBytes() that cannot wait.
    // False, and `callerLock` kept, when it cannot wait so (not open, a handshake running,
    // bytes already there, the peer's end heard, another wait on): the event thread reads
    // again and the caller waits for the delegate. Otherwise `callerLock` is released for the
    // wait and taken again before it returns true (bytes read, the end, a failure,
    // interruptAwait(), the deadline, or nothing: look again). The end and failures are still
    // told to the delegate.
    bool awaitBytes(std::chrono::steady_clock::time_point deadline, std::unique_lock<std::mutex>& callerLock);
    // Ends the wait of awaitBytes() now, or the next one at once.
    void interruptAwait();
    // The event thread reads the socket again and tells the delegate.
    void watchReads();

    // The pair's security level and layer (they belong to the connection, so either stream
    // answers the same). A level other than none needs a layer.
    StreamSocketSecurityLevel securityLevel() const;
    void setSecurityLevel(StreamSocketSecurityLevel level,
                          std::shared_ptr<SocketStreamLayer> layer = nullptr);
    std::shared_ptr<SocketStreamLayer> securityLayer() const;

    // The connection's two ends; none before it connected. A listening pair tells its
    // listening address until it accepted.
    std::optional<SocketAddress> localAddress() const;
    std::optional<SocketAddress> peerAddress() const;

    const std::shared_ptr<SocketConnection>& connection() const { return connection_; }

private:
    std::shared_ptr<SocketConnection> connection_;
};

class SocketOutputStream : public OutputStream {
public:
    SocketOutputStream(std::shared_ptr<SocketConnection> connection);
    ~SocketOutputStream() override;

    void open() override;
    // Ends the write side (the peer reads its end); the socket closes once both are closed.
    // While the input stays open, a connection not yet made or accepted (or still shaking
    // hands) gets its end as soon as it is.
    void close() override;
    long write(const uint8_t* buffer, size_t maxLength) override;
    bool hasSpaceAvailable() const override;
    StreamStatus streamStatus() const override;
    std::optional<NSError> streamError() const override;

    StreamSocketSecurityLevel securityLevel() const;
    void setSecurityLevel(StreamSocketSecurityLevel level,
                          std::shared_ptr<SocketStreamLayer> layer = nullptr);
    std::shared_ptr<SocketStreamLayer> securityLayer() const;

private:
    std::shared_ptr<SocketConnection> connection_;
};

struct SocketStreamPair {
    std::shared_ptr<SocketInputStream> input;
    std::shared_ptr<SocketOutputStream> output;
};

// Both streams of one connection to host:port; nothing is connected until open(). None for
// a port outside 1...65535 or an empty host.
std::optional<SocketStreamPair> getStreamsToHost(const std::string& host, int port);

// A pair over a socket that listens on `localHost` (numeric) at a port the system picks, told
// at once in `address`. open() starts accepting: the first connection from `allowedPeerHost`
// (numeric) becomes the pair's connection and the listening socket closes; connections from
// any other address are closed unanswered. Until then reads and writes wait as for a
// connection still being made.
struct SocketListener {
    SocketStreamPair streams;
    SocketAddress address;
};
Result<SocketListener> listenForOneConnection(const std::string& localHost,
                                              const std::string& allowedPeerHost);
