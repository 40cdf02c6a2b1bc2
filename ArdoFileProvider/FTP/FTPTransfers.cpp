// Byte transfers over data connections: the retrieve (whole or a range), the plain store and
// the store in restart chunks. Every reply is judged on its own, and data is read or sent from
// the moment the transfer command went out.
#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLSession.h"

namespace {

bool beginsWith(const std::optional<std::string>& reply, std::string_view prefix) {
    return reply && reply->compare(0, prefix.size(), prefix) == 0;
}

// The last line of a reply.
int finalCode(const std::string& reply) {
    return FileProviderFTPError(reply, "").code;
}

} // namespace

int64_t FTPFileProvider::uploadChunkSize(int64_t totalSize) {
    if (totalSize < 0) return 524288;
    if (totalSize < 262144) return 32768;
    if (totalSize < 1048576) return 65536;
    if (totalSize < 10485760) return 131072;
    if (totalSize < 33554432) return 262144;
    return 524288;
}

void FTPFileProvider::sendExpecting(const std::shared_ptr<FileProviderStreamTask>& control,
                                    const std::string& command, const std::string& path,
                                    std::string_view accepted, OperationCompletion completion) {
    sendCommand(command, control, 4, nullptr,
                [path, accepted = std::string(accepted), completion = std::move(completion),
                 rootURL = url(path)](std::optional<std::string> reply, std::optional<NSError> error) {
                    if (error) return completion(std::move(error));
                    if (!reply || reply->empty())
                        return completion(urlError(NSURLErrorCannotParseResponse, rootURL));
                    if (!beginsWith(reply, accepted))
                        return completion(FileProviderFTPError(*reply, path).nsError());
                    completion(std::nullopt);
                });
}

namespace {

// After the data of a transfer ended, the final reply has the request timeout to come; then the
// transfer fails and its control connection is cut (a late reply would be read as the next
// command's). awaitingReplyLocked() tells, under the transfer's lock, whether it is still due.
template <class Transfer>
void armReplyDeadline(const std::shared_ptr<Transfer>& transfer, double timeout, std::optional<URL> itemURL) {
    transfer->queue->asyncAfter(timeout, [weak = std::weak_ptr<Transfer>(transfer), itemURL] {
        auto held = weak.lock();
        if (!held) return;
        {
            std::lock_guard lock(held->mutex);
            if (!held->awaitingReplyLocked()) return;
        }
        held->end(urlError(NSURLErrorTimedOut, itemURL));
        held->control->cancel();
    });
}

bool isTimeout(const NSError& error) {
    return error.domain == NSURLErrorDomain && error.code == NSURLErrorTimedOut;
}

// One retrieve: the data connection's bytes go to the sink from the start; success needs the
// data's end (or the asked length) and a final 226 or 250. A data connection silent for the
// request timeout fails it.
struct Retrieve : std::enable_shared_from_this<Retrieve> {
    std::shared_ptr<FileProviderStreamTask> data;
    std::shared_ptr<FileProviderStreamTask> control;
    std::optional<URL> itemURL;
    std::shared_ptr<DispatchQueue> queue;
    FTPFileProvider::ChunkSink sink;
    double timeout = 60;
    int64_t offset = 0;
    int64_t length = -1; // to the end
    std::string path;

    std::mutex mutex;
    OperationCompletion completion;
    int64_t received = 0;
    bool dataEnded = false;
    bool replyAccepted = false;
    bool replyIn = false;
    // A data connection that broke before the final reply came: the reply tells why (a missing
    // file closes the connection and answers 550).
    std::optional<NSError> dataError;

    bool awaitingReplyLocked() const { return !replyIn && completion != nullptr; }

    void dataFailed(NSError error) {
        std::unique_lock lock(mutex);
        if (!replyIn && !isTimeout(error) && error.code != NSURLErrorCancelled) {
            dataError = std::move(error);
            lock.unlock();
            armReplyDeadline(shared_from_this(), timeout, itemURL);
            return;
        }
        lock.unlock();
        const bool silent = isTimeout(error);
        end(std::move(error));
        if (silent) control->cancel();
    }

    void end(std::optional<NSError> error) {
        OperationCompletion handler;
        {
            std::lock_guard lock(mutex);
            handler = std::move(completion);
            completion = nullptr;
        }
        if (!handler) return;
        data->cancel();
        queue->async([handler = std::move(handler), error = std::move(error)] { handler(error); });
    }

    static void read(const std::shared_ptr<Retrieve>& retrieve) {
        retrieve->data->readData(
            1, 1 << 20, retrieve->timeout,
            [retrieve](std::optional<Data> bytes, bool atEOF, std::optional<NSError> error) {
                if (error) return retrieve->dataFailed(std::move(*error));
                bool lengthReached = false;
                if (bytes && !bytes->empty()) {
                    int64_t position;
                    {
                        std::lock_guard lock(retrieve->mutex);
                        if (!retrieve->completion) return;
                        position = retrieve->offset + retrieve->received;
                        if (retrieve->length >= 0 &&
                            retrieve->received + static_cast<int64_t>(bytes->size()) >= retrieve->length) {
                            *bytes =
                                bytes->prefix(static_cast<size_t>(retrieve->length - retrieve->received));
                            lengthReached = true;
                        }
                        retrieve->received += static_cast<int64_t>(bytes->size());
                    }
                    if (!bytes->empty())
                        if (auto failure = retrieve->sink(position, *bytes))
                            return retrieve->end(std::move(failure));
                }
                // The asked range is in: the rest of the file is dropped with the connection,
                // and the server's complaint about that is no failure of ours.
                if (lengthReached) return retrieve->end(std::nullopt);
                if (atEOF || !bytes) {
                    // Closed at once: some servers send the final reply only then.
                    retrieve->data->cancel();
                    std::unique_lock lock(retrieve->mutex);
                    retrieve->dataEnded = true;
                    if (!retrieve->replyAccepted) {
                        lock.unlock();
                        return armReplyDeadline(retrieve, retrieve->timeout, retrieve->itemURL);
                    }
                    lock.unlock();
                    return retrieve->end(std::nullopt);
                }
                read(retrieve);
            });
    }
};

} // namespace

void FTPFileProvider::retrieve(const std::shared_ptr<FileProviderStreamTask>& control,
                               const std::string& path, int64_t offset, int64_t length, TaskObserver onTask,
                               ChunkSink sink, OperationCompletion completion) {
    auto command = commandLine("RETR", serverPath(path));
    if (!command)
        return dispatch_queue()->async([completion, error = command.error()] { completion(error); });
    auto self = sharedFTP();
    auto fail = [self, completion](std::optional<NSError> error) {
        self->dispatch_queue()->async([completion, error] { completion(error); });
    };
    TaskCompletion transfer = [=](std::shared_ptr<FileProviderStreamTask> data,
                                  std::optional<NSError> error) {
        if (error || !data)
            return fail(error ? error : urlError(NSURLErrorBadServerResponse, self->url(path)));
        if (onTask) onTask(data);
        auto retrieve = std::make_shared<Retrieve>();
        retrieve->data = data;
        retrieve->control = control;
        retrieve->itemURL = self->url(path);
        retrieve->queue = self->dispatch_queue();
        retrieve->sink = sink;
        retrieve->timeout = self->session()->configuration().timeoutIntervalForRequest;
        retrieve->offset = offset;
        retrieve->length = length;
        retrieve->path = path;
        retrieve->completion = completion;
        if (length == 0) return retrieve->end(std::nullopt);
        // The transfer command goes out first: the server starts on the file while
        // the data connection's reader gets going.
        self->sendCommand(*command, control, 4, nullptr,
                          [retrieve, path, itemURL = self->url(path)](std::optional<std::string> reply,
                                                                      std::optional<NSError> error) {
                              if (error) return retrieve->end(std::move(error));
                              if (!reply || reply->empty())
                                  return retrieve->end(urlError(NSURLErrorCannotParseResponse, itemURL));
                              const int code = finalCode(*reply);
                              if (code != 226 && code != 250)
                                  return retrieve->end(FileProviderFTPError(*reply, path).nsError());
                              std::unique_lock lock(retrieve->mutex);
                              retrieve->replyIn = true;
                              retrieve->replyAccepted = true;
                              if (retrieve->dataError) {
                                  auto failure = *retrieve->dataError;
                                  lock.unlock();
                                  return retrieve->end(std::move(failure));
                              }
                              if (!retrieve->dataEnded) return;
                              lock.unlock();
                              retrieve->end(std::nullopt);
                          });
        Retrieve::read(retrieve);
    };
    const std::string restart = "REST " + std::to_string(offset);
    const auto passive = passiveCommand();
    if (!passive) {
        // PORT needs its listener first: one command at a time.
        sendExpecting(control, "TYPE I", path, "2", [=](std::optional<NSError> error) {
            if (error) return fail(error);
            self->sendExpecting(control, restart, path, "350", [=](std::optional<NSError> error) {
                if (error) return fail(error);
                self->openDataConnection(control, transfer);
            });
        });
        return;
    }
    // TYPE, REST and the passive command each have one reply and change nothing the others
    // depend on: they go out in one write, saving two round trips before the first byte.
    // Every reply is still judged on its own; a refused one fails the transfer as it would
    // alone (the passive port the server opened meanwhile goes with the connection's QUIT).
    sendCommands({"TYPE I", restart, *passive}, control,
                 [=](std::vector<std::string> replies, std::optional<NSError> error) {
                     if (error) return fail(error);
                     if (replies.size() != 3)
                         return fail(urlError(NSURLErrorCannotParseResponse, self->url(path)));
                     if (!beginsWith(replies[0], "2"))
                         return fail(FileProviderFTPError(replies[0], path).nsError());
                     if (!beginsWith(replies[1], "350"))
                         return fail(FileProviderFTPError(replies[1], path).nsError());
                     const bool secured = control->isSecure() && self->securedDataConnection();
                     if (*passive == "EPSV")
                         self->openExtendedPassive(control, replies[2], std::nullopt, secured, transfer);
                     else
                         self->openPassive(control, replies[2], std::nullopt, secured, transfer);
                 });
}

namespace {

// One store over one data connection: the bytes go out from the server's preliminary reply on,
// the connection is closed after the last of them, and success needs the final 2xx after that.
struct Store {
    std::shared_ptr<FileProviderStreamTask> data;
    std::shared_ptr<FileProviderStreamTask> control;
    std::optional<URL> itemURL;
    double replyTimeout = 60;
    std::shared_ptr<DispatchQueue> queue;
    FTPFileProvider::ChunkSource source;
    FTPFileProvider::ProgressHandler onProgress;
    double timeout = 60;
    int64_t chunkSize = 32768;
    int64_t total = -1;
    int64_t position = 0; // of the next byte in the file
    std::string path;

    std::mutex mutex;
    OperationCompletion completion;
    bool sending = false;
    bool allSent = false;
    std::optional<std::string> finalReply;

    bool awaitingReplyLocked() const { return !finalReply && completion != nullptr; }

    void end(std::optional<NSError> error) {
        OperationCompletion handler;
        {
            std::lock_guard lock(mutex);
            handler = std::move(completion);
            completion = nullptr;
        }
        if (!handler) return;
        if (error) data->cancel();
        queue->async([handler = std::move(handler), error = std::move(error)] { handler(error); });
    }

    static void sendNext(const std::shared_ptr<Store>& store) {
        {
            std::lock_guard lock(store->mutex);
            if (!store->completion) return;
        }
        auto chunk = store->source(store->position, static_cast<size_t>(store->chunkSize));
        if (!chunk) return store->end(chunk.error());
        if (chunk.value().empty()) {
            store->data->closeWrite();
            std::unique_lock lock(store->mutex);
            store->allSent = true;
            if (!store->finalReply) {
                lock.unlock();
                return armReplyDeadline(store, store->replyTimeout, store->itemURL);
            }
            lock.unlock();
            return store->end(std::nullopt);
        }
        const auto size = static_cast<int64_t>(chunk.value().size());
        store->data->write(chunk.value(), store->timeout, [store, size](std::optional<NSError> error) {
            if (error) return store->end(std::move(error));
            store->position += size;
            if (store->onProgress) store->onProgress(size, store->position, store->total);
            sendNext(store);
        });
    }
};

} // namespace

void FTPFileProvider::storeChunk(const std::shared_ptr<FileProviderStreamTask>& control,
                                 const std::string& path, int64_t offset, int64_t total,
                                 std::optional<int64_t> chunkLimit, ChunkSource source, TaskObserver onTask,
                                 ProgressHandler onProgress, OperationCompletion completion) {
    auto command = commandLine("STOR", serverPath(path));
    if (!command)
        return dispatch_queue()->async([completion, error = command.error()] { completion(error); });
    auto self = sharedFTP();
    auto fail = [self, completion](std::optional<NSError> error) {
        self->dispatch_queue()->async([completion, error] { completion(error); });
    };
    sendExpecting(control, "TYPE I", path, "2", [=](std::optional<NSError> error) {
        if (error) return fail(error);
        auto afterRest = [=](std::optional<NSError> error) {
            if (error) return fail(error);
            self->openDataConnection(
                control, [=](std::shared_ptr<FileProviderStreamTask> data, std::optional<NSError> error) {
                    if (error || !data)
                        return fail(error ? error : urlError(NSURLErrorBadServerResponse, self->url(path)));
                    if (onTask) onTask(data);
                    auto store = std::make_shared<Store>();
                    store->data = data;
                    store->control = control;
                    store->itemURL = self->url(path);
                    store->replyTimeout = self->session()->configuration().timeoutIntervalForRequest;
                    store->queue = self->dispatch_queue();
                    store->onProgress = onProgress;
                    store->timeout = self->session()->configuration().timeoutIntervalForResource;
                    store->chunkSize = chunkLimit ? *chunkLimit : uploadChunkSize(total);
                    store->total = total;
                    store->position = offset;
                    store->path = path;
                    store->completion = completion;
                    // A chunk of the store by restart ends after its own bytes.
                    const int64_t end = chunkLimit ? offset + *chunkLimit : -1;
                    store->source = [source, end](int64_t position, size_t maximum) -> Result<Data> {
                        if (end >= 0) {
                            if (position >= end) return Data();
                            maximum = std::min<size_t>(maximum, static_cast<size_t>(end - position));
                        }
                        return source(position, maximum);
                    };
                    self->sendCommand(
                        *command, control, 4,
                        [store](std::optional<NSError>) {
                            std::unique_lock lock(store->mutex);
                            if (store->sending) return;
                            store->sending = true;
                            lock.unlock();
                            Store::sendNext(store);
                        },
                        [store, path, itemURL = self->url(path)](std::optional<std::string> reply,
                                                                 std::optional<NSError> error) {
                            if (error) return store->end(std::move(error));
                            if (!reply || reply->empty())
                                return store->end(urlError(NSURLErrorCannotParseResponse, itemURL));
                            if (!beginsWith(reply, "2"))
                                return store->end(FileProviderFTPError(*reply, path).nsError());
                            std::unique_lock lock(store->mutex);
                            store->finalReply = *reply;
                            if (!store->allSent) {
                                // A final reply before all the bytes went out: the file is short.
                                lock.unlock();
                                return store->end(urlError(NSURLErrorCannotCreateFile, itemURL));
                            }
                            lock.unlock();
                            store->end(std::nullopt);
                        });
                });
        };
        if (offset > 0 || chunkLimit)
            self->sendExpecting(control, "REST " + std::to_string(offset), path, "350", afterRest);
        else
            afterRest(std::nullopt);
    });
}

void FTPFileProvider::store(const std::shared_ptr<FileProviderStreamTask>& control, const std::string& path,
                            int64_t total, ChunkSource source, TaskObserver onTask,
                            ProgressHandler onProgress, OperationCompletion completion) {
    providerLog(ProviderLogLevel::debug,
                "ftp store " + serverPath(path) + ", " + std::to_string(total) + " bytes", true);
    if (!uploadByREST())
        return storeChunk(control, path, 0, total, std::nullopt, std::move(source), std::move(onTask),
                          std::move(onProgress), std::move(completion));
    // In restart chunks: each its own REST, STOR and data connection, closed after its bytes;
    // the next one starts once the server confirmed the last.
    const int64_t chunk = uploadChunkSize(total);
    auto self = sharedFTP();
    auto next = std::make_shared<std::function<void(int64_t)>>();
    std::weak_ptr<std::function<void(int64_t)>> weakNext = next;
    *next = [=](int64_t offset) {
        // Whether any bytes are left: an empty file is one empty chunk.
        auto probe = source(offset, 1);
        if (!probe)
            return self->dispatch_queue()->async([completion, error = probe.error()] { completion(error); });
        if (probe.value().empty() && offset > 0)
            return self->dispatch_queue()->async([completion] { completion(std::nullopt); });
        auto sentInChunk = std::make_shared<int64_t>(0);
        self->storeChunk(
            control, path, offset, total, chunk, source, onTask,
            [onProgress, sentInChunk](int64_t bytes, int64_t sent, int64_t size) {
                *sentInChunk += bytes;
                if (onProgress) onProgress(bytes, sent, size);
            },
            [self, completion, offset, sentInChunk, keep = weakNext.lock(),
             path](std::optional<NSError> error) {
                if (error) {
                    providerLog(ProviderLogLevel::debug,
                                "ftp store chunk failed: " + error->localizedDescription(), true);
                    return completion(error);
                }
                if (*sentInChunk == 0) return completion(std::nullopt);
                (*keep)(offset + *sentInChunk);
            });
    };
    (*next)(0);
}
