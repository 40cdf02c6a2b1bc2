#pragma once
// One full-duplex TCP connection, optionally under TLS, behind a URL-session task: reads with
// a minimum length, a maximum length and a deadline, writes with a deadline, half-closes,
// and TLS started on the open connection with its session passed on by peer identifier (an
// FTPS data connection resumes its control connection's session).
//
// Made by URLSession::fpstreamTask, suspended. resume() connects; the task's reads, writes,
// closes and TLS changes then run one at a time, in the order issued, on its serial queue
// (`dispatch_queue`), where their completions are called. Every call completes exactly once
// and every wait has a deadline: a read or write on a task without a connection (never
// resumed, connection failed, cancelled) completes at once on the caller's thread with an
// error; waits without a timeout of their own (closing, TLS handshake and close) are bound by
// the session's request timeout.
//
// The received bytes are read on the socket event thread. The byte counters tell the base
// task's count observers as they change. The proxy mode of the platform (a system stream
// task behind this one) does not exist here: `useURLSession` is kept but the task always
// runs its own streams.

#include "ArdoFileProvider/Stream/FPSStreamDelegate.h"
#include "ArdoFileProvider/Web/ServerTrustPolicy.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/SocketStream.h"
#include "Platform/Foundation/URLSessionTask.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class DispatchQueue;
class URLSession;

class FileProviderStreamTask : public URLSessionTask, public StreamDelegate {
public:
    using ReadCompletion =
        std::function<void(std::optional<Data> data, bool atEOF, std::optional<NSError> error)>;
    using WriteCompletion = std::function<void(std::optional<NSError> error)>;

    // Through URLSession::fpstreamTask.
    FileProviderStreamTask(URLSessionTaskKey key, const std::shared_ptr<URLSession>& session,
                           std::string host, int port, bool useURLSession);
    // Over streams made elsewhere (a listening pair of an active FTP data connection);
    // `tlsPeerName` is the name the peer's certificate must carry when TLS starts.
    FileProviderStreamTask(URLSessionTaskKey key, const std::shared_ptr<URLSession>& session,
                           SocketStreamPair streams, std::string tlsPeerName);
    ~FileProviderStreamTask() override;

    // Connects when there is no connection yet (the security level is applied first when TLS
    // is wanted), then starts the queue. A connection that cannot be made leaves the task
    // without streams: its reads and writes fail with NSURLErrorCannotConnectToHost.
    void resume() override;
    // Holds back queued work; the connection stays open.
    void suspend();
    // Queued work completes at once with NSURLErrorCancelled, then the connection closes and
    // the task ends (completed), resumed or not.
    void cancel() override;

    // Completes with at least `minLength` bytes (at most `maxLength`), or with what arrived when
    // the peer ended or the deadline passed; with nothing by the deadline, NSURLErrorTimedOut.
    // The deadline counts from this call.
    void readData(int64_t minLength, int64_t maxLength, double timeout, ReadCompletion completion);
    // Completes once every byte buffered so far went out. Bytes still unsent at the deadline
    // (counted from the start of the send step) fail it with NSURLErrorTimedOut; a stream error
    // fails it even after some bytes went out. The unsent rest stays buffered.
    void write(Data data, double timeout, WriteCompletion completion);
    // Sends what is buffered, then tells the delegate didBecomeStreams; the task keeps them.
    void captureStreams();
    // Sends what is buffered, then ends the write side and tells the delegate writeClosed.
    void closeWrite();
    // Waits (unless immediate) for the peer's end, then closes the read side and tells the
    // delegate readClosed.
    void closeRead(bool immediate = false);
    // Raises the connection to `securityLevel` and waits, on the calling thread, until the
    // handshake is over (or failed, or the bound passed). Without a connection yet, only marks
    // TLS as wanted for resume().
    void startSecureConnection();
    // Ends TLS (both close notifications) and goes on in the clear.
    void stopSecureConnection();
    // Switches the certificate checks off on the current TLS context, before its handshake.
    // Applied only under ServerTrustPolicy::disableEvaluation.
    void applyDisabledTrustSettings();

    std::shared_ptr<SocketInputStream> inputStream() const;
    // The connection's ends; none without a connection.
    std::optional<SocketAddress> localAddress() const;
    std::optional<SocketAddress> peerAddress() const;
    std::shared_ptr<SocketOutputStream> outputStream() const;
    const std::shared_ptr<DispatchQueue>& dispatch_queue() const { return dispatch_queue_; }
    bool useURLSession() const { return useURLSession_; }
    bool isSecure() const;
    bool shouldCloseWrite() const;
    bool endEncountered() const;
    StreamSocketSecurityLevel securityLevel() const;
    void setSecurityLevel(StreamSocketSecurityLevel level);
    ServerTrustPolicy serverTrustPolicy() const;
    void setServerTrustPolicy(ServerTrustPolicy policy);
    // The TLS peer identifier handed to the connection's TLS context; empty for none, when
    // the context takes "host:port".
    std::string peerID() const;
    void setPeerID(std::string peerID);
    // A read that finds nothing received waits on the socket itself (SocketInputStream::
    // awaitBytes) rather than for the event thread to pass the bytes on: one thread wake-up
    // less per reply, for a dialogue of short commands and replies. Off by default; set it
    // before the first read.
    bool waitsOnSocket() const { return waitsOnSocket_; }
    void setWaitsOnSocket(bool waits) { waitsOnSocket_ = waits; }
    // Bytes buffered by writes and not yet sent, and bytes received and not yet read.
    size_t pendingSendCount() const;
    size_t pendingReceiveCount() const;

    // The first task of the process gets 1000000001, each later one the next number.
    static uint64_t nextTaskIdentifier();

    void stream(SocketInputStream& stream, StreamEvent event) override;

private:
    struct PumpResult {
        long written = 0;
        std::optional<NSError> error;
        bool timedOut = false;
    };
    PumpResult sendPendingData(bool close, double timeout);
    struct Pulled {
        long count = 0;     // bytes taken from the connection
        size_t pending = 0; // bytes kept afterwards
    };
    // With dataReceivedLock_ held: moves bytes from the connection until `limit` are kept.
    Pulled pullLocked(SocketInputStream& stream, size_t limit);
    void countPulled(const Pulled& pulled);
    void finish();
    void closeStreams();
    void applySecurityLocked();
    std::shared_ptr<class SSLContext> makeTLSContextLocked() const;
    bool isCancelling() const;
    std::optional<NSError> missingStreamError() const;
    double waitBound() const;
    FPSStreamDelegate* streamDelegate() const;
    std::shared_ptr<FileProviderStreamTask> self();

    const std::shared_ptr<URLSession> _underlyingSession;
    const std::optional<std::pair<std::string, int>> host_;
    const bool useURLSession_;
    const std::shared_ptr<DispatchQueue> dispatch_queue_;
    std::optional<SocketStreamPair> presetStreams_; // taken by the first resume()

    // Guards the fields below it.
    mutable std::mutex fieldsLock_;
    std::shared_ptr<SocketInputStream> inputStream_;
    std::shared_ptr<SocketOutputStream> outputStream_;
    bool isSecure_ = false;
    StreamSocketSecurityLevel securityLevel_ = StreamSocketSecurityLevel::negotiatedSSL;
    ServerTrustPolicy serverTrustPolicy_ = ServerTrustPolicy::performDefaultEvaluation(true);
    std::string peerID_;
    bool shouldCloseWrite_ = false;
    bool queueRunning_ = false;
    std::atomic<bool> waitsOnSocket_{false};

    mutable std::mutex dataToBeSentLock_;
    Data dataToBeSent_;
    mutable std::mutex dataReceivedLock_;
    std::condition_variable dataReceivedChanged_;
    Data dataReceived_;
    bool endEncountered_ = false;
};

// The peer identifier of the stream's TLS context; empty when it has none.
std::string sslPeerID(const SocketInputStream& stream);
