#include "ArdoFileProvider/Stream/FileProviderStreamTask.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Security/SSLContext.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits that watch another thread's progress (the send buffer draining, a handshake) look
// again this often.
constexpr auto pollInterval = 10ms;
// Received bytes kept here for readers stop at about this much: the rest waits in the
// connection (and the socket), so a slow reader holds a fast peer back instead of the whole
// transfer piling up in memory.
constexpr size_t receiveLimit = size_t(4) << 20;

SteadyClock::time_point deadlineAfter(double seconds) {
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(std::max(0.0, seconds)));
}

std::mutex& identifierLock() {
    static std::mutex lock;
    return lock;
}
uint64_t lastTaskIdentifier = 1000000000;

template <class T> T guarded(std::mutex& lock, const T& field) {
    std::lock_guard guard(lock);
    return field;
}
template <class T> void store(std::mutex& lock, T& field, T value) {
    std::lock_guard guard(lock);
    field = std::move(value);
}

// Neither the chain nor the name is checked any more (before the handshake only).
void switchOffChecks(SSLContext& context) {
    auto settings = context.settings();
    settings.validatesCertificateChain = false;
    context.setSettings(settings);
}

} // namespace

std::shared_ptr<FileProviderStreamTask> URLSession::fpstreamTask(const std::string& hostName, int port) {
    return std::make_shared<FileProviderStreamTask>(URLSessionTaskKey{}, shared_from_this(), hostName, port,
                                                    false);
}

std::shared_ptr<FileProviderStreamTask> URLSession::fpstreamTask(SocketStreamPair streams,
                                                                 const std::string& tlsPeerName) {
    return std::make_shared<FileProviderStreamTask>(URLSessionTaskKey{}, shared_from_this(),
                                                    std::move(streams), tlsPeerName);
}

uint64_t FileProviderStreamTask::nextTaskIdentifier() {
    std::lock_guard lock(identifierLock());
    return ++lastTaskIdentifier;
}

FileProviderStreamTask::FileProviderStreamTask(URLSessionTaskKey key,
                                               const std::shared_ptr<URLSession>& session, std::string host,
                                               int port, bool useURLSession)
    : URLSessionTask(key, session, URLRequest{}, nextTaskIdentifier(), Kind::data),
      _underlyingSession(session), host_(std::make_pair(std::move(host), port)),
      useURLSession_(useURLSession), dispatch_queue_(DispatchQueue::make("FileProviderStreamTask")) {
    // Work queued before the first resume waits for it.
    dispatch_queue_->suspend();
}

FileProviderStreamTask::FileProviderStreamTask(URLSessionTaskKey key,
                                               const std::shared_ptr<URLSession>& session,
                                               SocketStreamPair streams, std::string tlsPeerName)
    : URLSessionTask(key, session, URLRequest{}, nextTaskIdentifier(), Kind::data),
      _underlyingSession(session), host_(std::make_pair(std::move(tlsPeerName), 0)), useURLSession_(false),
      dispatch_queue_(DispatchQueue::make("FileProviderStreamTask")), presetStreams_(std::move(streams)) {
    dispatch_queue_->suspend();
}

FileProviderStreamTask::~FileProviderStreamTask() {
    closeStreams();
    std::lock_guard lock(fieldsLock_);
    // A queue that never ran is started so that it can be released.
    if (!queueRunning_) dispatch_queue_->resume();
}

std::shared_ptr<FileProviderStreamTask> FileProviderStreamTask::self() {
    return std::static_pointer_cast<FileProviderStreamTask>(shared_from_this());
}

FPSStreamDelegate* FileProviderStreamTask::streamDelegate() const {
    // Only kept alive by the session's owner; the pointer is used while that holds.
    return dynamic_cast<FPSStreamDelegate*>(_underlyingSession->delegate().get());
}

double FileProviderStreamTask::waitBound() const {
    return _underlyingSession->configuration().timeoutIntervalForRequest;
}

bool FileProviderStreamTask::isCancelling() const {
    auto s = state();
    return s == State::canceling || s == State::completed;
}

std::optional<NSError> FileProviderStreamTask::missingStreamError() const {
    return makeURLError(isCancelling() ? NSURLErrorCancelled : NSURLErrorCannotConnectToHost);
}

std::shared_ptr<SSLContext> FileProviderStreamTask::makeTLSContextLocked() const {
    SSLContext::Settings settings;
    settings.peerName = host_ ? host_->first : std::string();
    // The TLS 1 level asks for a session that resumes more than once: TLS 1.2.
    settings.onlyTLS12 = securityLevel_ == StreamSocketSecurityLevel::tlsv1;
    auto context = SSLContext::makeClient(settings);
    if (!context) return nullptr;
    // Without an identifier of its own the connection is known by its endpoint, as the
    // platform's streams do, so that a later connection can ask for its session.
    std::string id = peerID_;
    if (id.empty() && host_ && host_->second > 0) id = host_->first + ":" + std::to_string(host_->second);
    context->setPeerID(id);
    if (serverTrustPolicy_.kind == ServerTrustPolicy::Kind::disableEvaluation) switchOffChecks(*context);
    return context;
}

// Puts TLS on the (not yet opened) streams of resume().
void FileProviderStreamTask::applySecurityLocked() {
    auto context = makeTLSContextLocked();
    if (!context) return;
    inputStream_->setSecurityLevel(securityLevel_, context);
    outputStream_->setSecurityLevel(securityLevel_, context);
}

void FileProviderStreamTask::resume() {
    std::shared_ptr<SocketInputStream> input;
    std::shared_ptr<SocketOutputStream> output;
    bool opened = false;
    {
        std::lock_guard lock(fieldsLock_);
        if (!inputStream_ || !outputStream_) {
            if (isCancelling()) return;
            std::optional<SocketStreamPair> pair;
            if (presetStreams_)
                pair = std::exchange(presetStreams_, std::nullopt);
            else if (host_)
                pair = getStreamsToHost(host_->first, host_->second);
            if (pair) {
                inputStream_ = pair->input;
                outputStream_ = pair->output;
                opened = true;
            }
        }
        input = inputStream_;
        output = outputStream_;
        if (opened) {
            if (isSecure_) {
                applySecurityLocked();
            } else {
                input->setSecurityLevel(StreamSocketSecurityLevel::none);
                output->setSecurityLevel(StreamSocketSecurityLevel::none);
            }
            input->setDelegate(std::shared_ptr<StreamDelegate>(self(), static_cast<StreamDelegate*>(this)));
            input->open();
            output->open();
        }
        if (state() == State::suspended) {
            // Also without a connection: queued work then meets the missing streams.
            setState(State::running);
            queueRunning_ = true;
            dispatch_queue_->resume();
        }
    }
    if (opened)
        if (auto* delegate = streamDelegate())
            delegate->didBecomeStreams(*_underlyingSession, *this, input, output);
}

void FileProviderStreamTask::suspend() {
    std::lock_guard lock(fieldsLock_);
    if (state() != State::running) return;
    setState(State::suspended);
    queueRunning_ = false;
    dispatch_queue_->suspend();
}

void FileProviderStreamTask::cancel() {
    {
        std::lock_guard lock(fieldsLock_);
        if (isCancelling()) return;
        setState(State::canceling);
        // Queued work must be able to run to its cancelled end, and the finish after it.
        if (!queueRunning_) {
            queueRunning_ = true;
            dispatch_queue_->resume();
        }
    }
    {
        std::lock_guard lock(dataReceivedLock_);
        dataReceivedChanged_.notify_all();
    }
    if (auto input = inputStream()) input->interruptAwait();
    dispatch_queue_->async([task = self()] { task->finish(); });
}

void FileProviderStreamTask::finish() {
    closeStreams();
    setState(State::completed);
    setCount(CountKey::countOfBytesSent, 0);
    setCount(CountKey::countOfBytesReceived, 0);
}

void FileProviderStreamTask::closeStreams() {
    std::shared_ptr<SocketInputStream> input;
    std::shared_ptr<SocketOutputStream> output;
    {
        std::lock_guard lock(fieldsLock_);
        input = std::move(inputStream_);
        output = std::move(outputStream_);
    }
    if (input) {
        input->setDelegate({});
        input->close();
    }
    if (output) output->close();
}

void FileProviderStreamTask::stream(SocketInputStream& stream, StreamEvent event) {
    if (event == StreamEvent::errorOccurred) {
        auto error = stream.streamError();
        setError(error);
        {
            std::lock_guard lock(dataReceivedLock_);
            dataReceivedChanged_.notify_all();
        }
        if (auto* delegate = streamDelegate()) delegate->didComplete(*_underlyingSession, *this, error);
        return;
    }
    if (!inputStream()) return;
    if (event == StreamEvent::openCompleted) {
        // A reader that waited for the connection can now wait on the socket.
        std::lock_guard lock(dataReceivedLock_);
        dataReceivedChanged_.notify_all();
        return;
    }
    if (event == StreamEvent::endEncountered) {
        std::lock_guard lock(dataReceivedLock_);
        endEncountered_ = true;
        dataReceivedChanged_.notify_all();
        return;
    }
    if (event != StreamEvent::hasBytesAvailable) return;
    Pulled pulled;
    {
        std::lock_guard lock(dataReceivedLock_);
        pulled = pullLocked(stream, receiveLimit);
        // Also when nothing was taken: a waiting reader may take it past the limit.
        dataReceivedChanged_.notify_all();
    }
    countPulled(pulled);
}

// Reads and appends under one lock, so that the event thread and a reader pulling for
// itself keep the bytes in order.
FileProviderStreamTask::Pulled FileProviderStreamTask::pullLocked(SocketInputStream& stream, size_t limit) {
    Pulled pulled;
    while (dataReceived_.size() < limit && stream.hasBytesAvailable()) {
        auto& bytes = dataReceived_.mutableBytes();
        const size_t held = bytes.size();
        const size_t chunk = std::min<size_t>(64 * 1024, limit - held);
        bytes.resize(held + chunk);
        long n = stream.read(bytes.data() + held, chunk);
        bytes.resize(held + static_cast<size_t>(std::max(0L, n)));
        if (n <= 0) break;
        pulled.count += n;
    }
    pulled.pending = dataReceived_.size();
    return pulled;
}

void FileProviderStreamTask::countPulled(const Pulled& pulled) {
    if (pulled.count == 0) return;
    setCount(CountKey::countOfBytesReceived, countOfBytesReceived() + pulled.count);
    setCount(CountKey::countOfBytesExpectedToReceive, static_cast<int64_t>(pulled.pending));
}

void FileProviderStreamTask::readData(int64_t minLength, int64_t maxLength, double timeout,
                                      ReadCompletion completion) {
    auto input = inputStream();
    if (!input) {
        completion(std::nullopt, false, missingStreamError());
        return;
    }
    const auto deadline = deadlineAfter(timeout);
    dispatch_queue_->async([task = self(), input, minLength, maxLength, deadline,
                            completion = std::move(completion)] {
        std::unique_lock lock(task->dataReceivedLock_);
        bool timedOut = false;
        // A reader that asks for more than is kept takes it from the connection itself.
        const size_t wanted = std::max(receiveLimit, static_cast<size_t>(std::max<int64_t>(0, minLength)));
        Pulled pulled;
        for (;;) {
            if (task->dataReceived_.size() < wanted) {
                auto more = task->pullLocked(*input, wanted);
                pulled.count += more.count;
            }
            const auto count = static_cast<int64_t>(task->dataReceived_.size());
            if (count > 0 && count >= minLength) break;
            if (task->endEncountered_ || timedOut) break;
            if (task->isCancelling()) {
                lock.unlock();
                completion(std::nullopt, false, makeURLError(NSURLErrorCancelled));
                return;
            }
            if (input->streamStatus() == StreamStatus::error) {
                lock.unlock();
                completion(std::nullopt, input->streamStatus() == StreamStatus::atEnd, input->streamError());
                return;
            }
            if (!task->waitsOnSocket_ || !input->awaitBytes(deadline, lock))
                task->dataReceivedChanged_.wait_until(lock, deadline);
            timedOut = SteadyClock::now() >= deadline;
        }
        std::optional<Data> data;
        const size_t available = task->dataReceived_.size();
        const auto maximum = static_cast<size_t>(std::max<int64_t>(0, maxLength));
        if (available > maximum) {
            data = task->dataReceived_.prefix(maximum);
            auto& bytes = task->dataReceived_.mutableBytes();
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(maximum));
        } else if (available > 0) {
            data = std::move(task->dataReceived_);
            task->dataReceived_ = Data();
            // A transfer goes on at about this pace: grow once rather than step by step.
            task->dataReceived_.mutableBytes().reserve(available);
        }
        // What waited in the connection while the kept bytes were at their limit.
        if (data) {
            auto more = task->pullLocked(*input, receiveLimit);
            pulled.count += more.count;
        }
        // The end as this task heard it: it comes after the last bytes were handed over, while
        // the stream's own status may already read "at end" with bytes still on their way here.
        const bool atEOF = task->endEncountered_ && task->dataReceived_.empty();
        const auto left = static_cast<int64_t>(task->dataReceived_.size());
        lock.unlock();
        if (pulled.count) task->setCount(CountKey::countOfBytesReceived, task->countOfBytesReceived() + pulled.count);
        task->setCount(CountKey::countOfBytesExpectedToReceive, left);
        std::optional<NSError> error;
        if (!data) error = timedOut ? makeURLError(NSURLErrorTimedOut) : input->streamError();
        completion(std::move(data), atEOF, std::move(error));
    });
}

void FileProviderStreamTask::write(Data data, double timeout, WriteCompletion completion) {
    if (!outputStream()) {
        completion(missingStreamError());
        return;
    }
    {
        std::lock_guard lock(dataToBeSentLock_);
        dataToBeSent_.append(data);
        setCount(CountKey::countOfBytesExpectedToSend,
                 countOfBytesSent() + static_cast<int64_t>(dataToBeSent_.size()));
    }
    dispatch_queue_->async([task = self(), timeout, completion = std::move(completion)] {
        auto result = task->sendPendingData(false, timeout);
        if (result.error)
            completion(result.error);
        else if (result.timedOut)
            completion(makeURLError(NSURLErrorTimedOut));
        else
            completion(std::nullopt);
    });
}

// The write pump, on the task's queue: offers the whole buffer to the stream until it is
// empty, the deadline passes (no timeout: the session's request timeout) or the stream fails.
FileProviderStreamTask::PumpResult FileProviderStreamTask::sendPendingData(bool close, double timeout) {
    PumpResult result;
    auto output = outputStream();
    if (!output) {
        result.error = missingStreamError();
        return result;
    }
    const auto deadline = deadlineAfter(timeout > 0 ? timeout : waitBound());
    {
        std::lock_guard lock(dataToBeSentLock_);
        while (!dataToBeSent_.empty()) {
            if (isCancelling()) {
                result.error = makeURLError(NSURLErrorCancelled);
                return result;
            }
            if (SteadyClock::now() >= deadline) {
                result.timedOut = true;
                return result;
            }
            if (output->streamStatus() == StreamStatus::error) {
                result.error = output->streamError();
                return result;
            }
            long n = output->write(dataToBeSent_.data(), dataToBeSent_.size());
            if (n < 0) {
                auto error = output->streamError();
                setError(error);
                result.error =
                    error ? error
                          : makeURLError(isCancelling() ? NSURLErrorCancelled : NSURLErrorCannotWriteToFile);
                return result;
            }
            if (n > 0) {
                auto& bytes = dataToBeSent_.mutableBytes();
                bytes.erase(bytes.begin(), bytes.begin() + n);
                result.written += n;
                setCount(CountKey::countOfBytesSent, countOfBytesSent() + n);
            }
        }
    }
    if (close) {
        output->close();
        {
            std::lock_guard lock(fieldsLock_);
            shouldCloseWrite_ = true;
        }
        if (auto* delegate = streamDelegate()) delegate->writeClosed(*_underlyingSession, *this);
    }
    return result;
}

void FileProviderStreamTask::captureStreams() {
    if (!inputStream() || !outputStream()) return;
    dispatch_queue_->async([task = self()] {
        task->sendPendingData(false, 0);
        auto input = task->inputStream();
        auto output = task->outputStream();
        if (!input || !output) return;
        // Whoever takes the streams hears them through the event thread.
        input->watchReads();
        const auto deadline = deadlineAfter(task->waitBound());
        while (output->streamStatus() == StreamStatus::writing && SteadyClock::now() < deadline)
            std::this_thread::sleep_for(pollInterval);
        if (auto* delegate = task->streamDelegate())
            delegate->didBecomeStreams(*task->_underlyingSession, *task, input, output);
    });
}

void FileProviderStreamTask::closeWrite() {
    dispatch_queue_->async([task = self()] {
        if (task->outputStream()) task->sendPendingData(true, 0);
    });
}

void FileProviderStreamTask::closeRead(bool immediate) {
    auto input = inputStream();
    if (!input) return;
    dispatch_queue_->async([task = self(), input, immediate] {
        // The end is heard on the event thread.
        input->watchReads();
        if (!immediate) {
            // Until the peer ends its side, the connection fails or the bound passes.
            const auto deadline = deadlineAfter(task->waitBound());
            Pulled pulled;
            std::unique_lock lock(task->dataReceivedLock_);
            task->dataReceivedChanged_.wait_until(lock, deadline, [&] {
                // Bytes past the limit are taken too, or the peer's end could never be heard.
                auto more = task->pullLocked(*input, SIZE_MAX);
                pulled.count += more.count;
                pulled.pending = more.pending;
                auto status = input->streamStatus();
                return status == StreamStatus::atEnd || status == StreamStatus::error ||
                       status == StreamStatus::closed || task->endEncountered_ || task->isCancelling();
            });
            lock.unlock();
            task->countPulled(pulled);
        }
        input->close();
        if (auto* delegate = task->streamDelegate()) delegate->readClosed(*task->_underlyingSession, *task);
    });
}

void FileProviderStreamTask::startSecureConnection() {
    std::shared_ptr<SSLContext> context;
    StreamSocketSecurityLevel level;
    std::shared_ptr<SocketInputStream> input;
    std::shared_ptr<SocketOutputStream> output;
    {
        std::lock_guard lock(fieldsLock_);
        isSecure_ = true;
        if (!inputStream_ || !outputStream_) return;
        if (inputStream_->securityLevel() != StreamSocketSecurityLevel::none) return;
        context = makeTLSContextLocked();
        if (!context) return;
        level = securityLevel_;
        input = inputStream_;
        output = outputStream_;
    }
    auto raise = [input, output, context, level] {
        input->setSecurityLevel(level, context);
        output->setSecurityLevel(level, context);
    };
    // In order with the queued work; from the queue itself, at once, as the wait below
    // would otherwise hold back the very step it waits for.
    if (dispatch_queue_->isCurrent())
        raise();
    else
        dispatch_queue_->async(raise);

    const auto deadline = deadlineAfter(waitBound());
    while (SteadyClock::now() < deadline && !isCancelling()) {
        auto state = context->sessionState();
        if (state != SSLSessionState::idle && state != SSLSessionState::handshake) return;
        if (input->streamStatus() == StreamStatus::error || output->streamStatus() == StreamStatus::error)
            return;
        std::this_thread::sleep_for(pollInterval);
    }
}

void FileProviderStreamTask::stopSecureConnection() {
    {
        std::lock_guard lock(fieldsLock_);
        isSecure_ = false;
    }
    dispatch_queue_->async([task = self()] {
        auto input = task->inputStream();
        auto output = task->outputStream();
        if (!input || !output) return;
        if (input->securityLevel() == StreamSocketSecurityLevel::none) return;
        auto context = std::dynamic_pointer_cast<SSLContext>(input->securityLayer());
        input->setSecurityLevel(StreamSocketSecurityLevel::none);
        output->setSecurityLevel(StreamSocketSecurityLevel::none);
        if (!context) return;
        const auto deadline = deadlineAfter(task->waitBound());
        while (SteadyClock::now() < deadline) {
            if (context->close() != errSSLWouldBlock) return;
            for (auto error : {input->streamError(), output->streamError()})
                if (error && error->code != errSSLClosedGraceful) return;
            std::this_thread::sleep_for(pollInterval);
        }
    });
}

void FileProviderStreamTask::applyDisabledTrustSettings() {
    auto input = inputStream();
    if (!input) return;
    if (auto context = std::dynamic_pointer_cast<SSLContext>(input->securityLayer()))
        switchOffChecks(*context);
}

std::shared_ptr<SocketInputStream> FileProviderStreamTask::inputStream() const {
    return guarded(fieldsLock_, inputStream_);
}
std::shared_ptr<SocketOutputStream> FileProviderStreamTask::outputStream() const {
    return guarded(fieldsLock_, outputStream_);
}
std::optional<SocketAddress> FileProviderStreamTask::localAddress() const {
    auto input = inputStream();
    return input ? input->localAddress() : std::nullopt;
}
std::optional<SocketAddress> FileProviderStreamTask::peerAddress() const {
    auto input = inputStream();
    return input ? input->peerAddress() : std::nullopt;
}
bool FileProviderStreamTask::isSecure() const {
    return guarded(fieldsLock_, isSecure_);
}
bool FileProviderStreamTask::shouldCloseWrite() const {
    return guarded(fieldsLock_, shouldCloseWrite_);
}
bool FileProviderStreamTask::endEncountered() const {
    return guarded(dataReceivedLock_, endEncountered_);
}
StreamSocketSecurityLevel FileProviderStreamTask::securityLevel() const {
    return guarded(fieldsLock_, securityLevel_);
}
void FileProviderStreamTask::setSecurityLevel(StreamSocketSecurityLevel level) {
    store(fieldsLock_, securityLevel_, level);
}
ServerTrustPolicy FileProviderStreamTask::serverTrustPolicy() const {
    return guarded(fieldsLock_, serverTrustPolicy_);
}
void FileProviderStreamTask::setServerTrustPolicy(ServerTrustPolicy policy) {
    store(fieldsLock_, serverTrustPolicy_, policy);
}
std::string FileProviderStreamTask::peerID() const {
    return guarded(fieldsLock_, peerID_);
}
void FileProviderStreamTask::setPeerID(std::string peerID) {
    store(fieldsLock_, peerID_, std::move(peerID));
}
size_t FileProviderStreamTask::pendingSendCount() const {
    std::lock_guard lock(dataToBeSentLock_);
    return dataToBeSent_.size();
}
size_t FileProviderStreamTask::pendingReceiveCount() const {
    std::lock_guard lock(dataReceivedLock_);
    return dataReceived_.size();
}

std::string sslPeerID(const SocketInputStream& stream) {
    auto context = std::dynamic_pointer_cast<SSLContext>(stream.securityLayer());
    return context ? context->peerID() : std::string();
}
