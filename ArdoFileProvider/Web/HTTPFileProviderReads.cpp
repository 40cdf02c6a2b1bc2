// Ranged reads: streamed chunk by chunk with positions, or gathered in memory.

#include "ArdoFileProvider/Web/HTTPFileProvider.h"

#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLError.h"

namespace {

// What a read's answer turned out to be. Bytes count only from a 206, or from a 200 when the
// read starts at 0: a server that ignores the range sends the file from its first byte, which
// must not be handed on as bytes from the offset; an error page is not the file either.
struct ReadCheck {
    // First byte the read asked for. It has to be set before the task starts, since inspect uses
    // it to decide whether a 200 will do.
    int64_t offset = 0;
    std::optional<FileProviderHTTPErrorCode> failedStatus; // its body is kept for the error
    // Filled by the data handlers while failedStatus is set, then handed to serverError by
    // outcome.
    Data errorBody;
    std::optional<NSError> failure; // the read was stopped for this

    // Also true before a response has been inspected; inspect is what turns it false.
    bool accepts() const { return !failedStatus && !failure; }
    // `stop` is the read's progress: cancelling it cancels the task.
    void inspect(const HTTPURLResponse& response, const std::shared_ptr<Progress>& stop) {
        // With offset 500, a 206 is accepted, a 200 is refused and a 404 is a failed status. With
        // offset 0 the 200 is accepted too, while a 204 is still refused. A failed status does not
        // stop the task, because its body is wanted for the error.
        int status = response.statusCode;
        if (status >= 300) {
            auto code = fileProviderHTTPErrorCode(status);
            failedStatus = code ? *code : static_cast<FileProviderHTTPErrorCode>(status);
        } else if (status != 206 && !(status == 200 && offset == 0)) {
            // Recorded before the cancel below, whose own cancellation error would otherwise be
            // all the caller learns.
            failure = urlError(NSURLErrorBadServerResponse, response.url);
            failure->userInfo[NSLocalizedDescriptionKey] =
                "The server did not answer with the requested range.";
            if (stop) stop->cancel();
        }
    }
    // Chooses the error to report, most telling first: the reason the read was stopped, then the
    // server's error with its body, then the task's own error. None of them means success. A null
    // provider is allowed and turns a failed status into a cancellation.
    std::optional<NSError> outcome(HTTPFileProvider* provider, const std::string& path,
                                   const std::optional<NSError>& error) const {
        if (failure) return failure;
        if (failedStatus) {
            if (provider) return provider->serverError(*failedStatus, path, errorBody);
            return urlError(NSURLErrorCancelled, std::nullopt);
        }
        return error;
    }
};

} // namespace

// Streams the file through runChunkedDataTask without gathering it, handing each accepted chunk on
// with its position in the file. A shared ReadCheck links the three handlers: the response sets
// it, the chunks obey it and the completion reads its verdict.
std::shared_ptr<Progress> HTTPFileProvider::contents(const std::string& path, int64_t offset, int64_t length,
                                                     ResponseHandler responseHandler,
                                                     ChunkHandler progressHandler,
                                                     OperationCompletion completionHandler) {
    auto operation = FileOperationType::fetch(path);
    URLRequest request = this->request(operation, false, {});
    setRangeWithOffset(request, offset, length);
    auto check = std::make_shared<ReadCheck>();
    check->offset = offset;
    // Shared because it must survive from chunk to chunk. A read from 1000 that arrives as 400 and
    // then 300 bytes reports positions 1000 and 1400.
    auto position = std::make_shared<int64_t>(offset);
    // The handlers need the progress in order to stop the read, but it exists only once
    // runChunkedDataTask returns. They share this box instead, which is filled afterwards.
    auto stopper = std::make_shared<std::weak_ptr<Progress>>();
    std::weak_ptr<HTTPFileProvider> weak = self();
    auto progress = runChunkedDataTask(
        request, operation,
        [check, stopper, responseHandler](const HTTPURLResponse& response) {
            // Inspected before the caller sees the response, and the caller sees it even when it
            // is refused.
            check->inspect(response, stopper->lock());
            if (responseHandler) responseHandler(response);
        },
        [check, position, progressHandler](const Data& chunk) {
            // The bytes of an error page go into the error and are not passed to the caller as
            // file contents.
            if (check->failedStatus) check->errorBody.append(chunk);
            if (!check->accepts()) return;
            if (progressHandler) progressHandler(*position, chunk);
            *position += static_cast<int64_t>(chunk.size());
        },
        [weak, check, path, completionHandler](std::optional<NSError> error) {
            auto provider = weak.lock();
            if (completionHandler) completionHandler(check->outcome(provider.get(), path, error));
        });
    // Bytes of a refused answer are dropped even if it arrives before this is set.
    *stopper = progress;
    return progress;
}

// Gathers the bytes in memory and delivers them once at the end. A positive length reads at most
// that many bytes, a negative one the whole file up to the session's bound.
std::shared_ptr<Progress> HTTPFileProvider::contents(const std::string& path, int64_t offset, int64_t length,
                                                     DataCompletion completionHandler) {
    // Nothing to read is answered with empty data, not an error, and without a request; there is
    // no progress to return.
    if (length == 0 || offset < 0) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(Data());
        });
        return nullptr;
    }
    auto operation = FileOperationType::fetch(path);
    URLRequest request = this->request(operation, false, {});
    setRangeWithOffset(request, offset, length);
    // What memory may hold: the range asked, or for a whole file the session's own bound. A server
    // that sends more (a range ignored, a body without end) is not read further: past a range its
    // first bytes are the answer, past the session's bound the read fails naming it.
    const int64_t sessionLimit = session()->configuration().maximumBufferedBodyBytes;
    // With a session bound of 1000, a length of 100 gives a limit of 100, while a length of 5000
    // or -1 gives 1000.
    const int64_t limit = length > 0 ? std::min(length, sessionLimit) : sessionLimit;
    struct Gathered {
        Data data;
        // Set when the range is complete and the rest of the answer was cut off, so that the
        // cancellation that follows is not taken for a failure.
        bool full = false;
        std::optional<NSError> overLimit;
    };
    auto gathered = std::make_shared<Gathered>();
    auto check = std::make_shared<ReadCheck>();
    check->offset = offset;
    auto stopper = std::make_shared<std::weak_ptr<Progress>>();
    std::weak_ptr<HTTPFileProvider> weak = self();
    // Built ahead because it needs the provider's url(), and the data handler below holds no
    // reference to the provider.
    auto tooLarge = urlError(NSURLErrorDataLengthExceedsMaximum, url(path));
    tooLarge.userInfo[NSLocalizedDescriptionKey] = "The file is larger than the " + std::to_string(sessionLimit) +
                                                  " bytes (the session's maximumBufferedBodyBytes) a read into "
                                                  "memory may hold.";
    tooLarge.userInfo[URLErrorLimitKey] = "maximumBufferedBodyBytes";
    auto progress = runChunkedDataTask(
        request, operation,
        [check, stopper](const HTTPURLResponse& response) { check->inspect(response, stopper->lock()); },
        [check, gathered, stopper, limit, length, tooLarge](const Data& chunk) {
            // An error page is kept for the error, up to a page's worth.
            constexpr size_t errorPageBytes = 64 << 10;
            if (check->failedStatus) {
                if (check->errorBody.size() < errorPageBytes)
                    check->errorBody.append(chunk.subdata(0, std::min(chunk.size(), errorPageBytes)));
                return;
            }
            // Chunks already on their way can still arrive after the stop, and they must not
            // change a result that is settled.
            if (!check->accepts() || gathered->full || gathered->overLimit) return;
            // Cannot wrap below zero, as the data never grows past the limit. With a limit of 100,
            // two chunks of 60 bytes leave room for 40 at the second, which is cut to fit. A body
            // that ends exactly at the limit fits and stops nothing.
            const auto room = static_cast<size_t>(limit) - gathered->data.size();
            if (chunk.size() <= room) {
                gathered->data.append(chunk);
                return;
            }
            // True when the limit is the range itself, so the first bytes are a full answer. A
            // longer range or a whole file was held to the session's bound, and a cut there would
            // pass off a part as the whole.
            if (length > 0 && length <= limit) {
                gathered->data.append(chunk.subdata(0, room));
                gathered->full = true;
            } else {
                gathered->overLimit = tooLarge;
                // The partial data is of no use now, so its memory is given up before the task
                // ends.
                gathered->data = Data();
            }
            // Cancelling makes the task finish early, and its completion handler then reports the
            // result recorded here.
            if (auto stop = stopper->lock()) stop->cancel();
        },
        [weak, check, gathered, path, completionHandler](std::optional<NSError> error) {
            if (!completionHandler) return;
            // These two results come before the task's error, because the handler above cancelled
            // the task itself and that error is only the echo. An answer shorter than the range,
            // with no error, is delivered as it is.
            if (gathered->overLimit) return completionHandler(*gathered->overLimit);
            if (gathered->full) return completionHandler(std::move(gathered->data));
            auto provider = weak.lock();
            if (auto failure = check->outcome(provider.get(), path, error)) return completionHandler(*failure);
            completionHandler(std::move(gathered->data));
        });
    *stopper = progress;
    return progress;
}

// Runs a task that has no completion closure of its own: its handlers are entered in the shared
// tables under the session's key and the task's identifier, where its events find them. The total
// stays -1 because the size is not known when the progress is made.
std::shared_ptr<Progress> HTTPFileProvider::runChunkedDataTask(const URLRequest& request,
                                                               const FileOperationType& operation,
                                                               ResponseHandler responseHandler,
                                                               TaskDataHandler dataHandler,
                                                               TaskCompletionHandler completionHandler) {
    auto progress = transferProgress(operation, -1);
    auto task = session()->dataTask(request);
    // A file's contents take as long as they are: a player reads on, a copy takes its time.
    task->setBoundsAnswer(false);
    auto key = sessionKey();
    uint64_t id = task->taskIdentifier();
    std::weak_ptr<HTTPFileProvider> weak = self();
    // The data handler needs the task for its byte counts, but the handler table should not be
    // what keeps the task alive.
    std::weak_ptr<URLSessionTask> weakTask = task;
    if (responseHandler)
        setTaskHandler<TaskResponseHandler>(taskResponseHandlers(), key, id, responseHandler);
    setTaskHandler<TaskDataHandler>(
        taskDataHandlers(), key, id, [weak, weakTask, operation, dataHandler](const Data& chunk) {
            auto provider = weak.lock();
            auto task = weakTask.lock();
            // Without a known length there is no fraction to tell.
            if (provider && task && task->countOfBytesExpectedToReceive() > 0)
                provider->notifyDelegate(operation,
                                         static_cast<double>(task->countOfBytesReceived()) /
                                             static_cast<double>(task->countOfBytesExpectedToReceive()));
            if (dataHandler) dataHandler(chunk);
        });
    setTaskHandler<TaskCompletionHandler>(
        taskCompletionHandlers(), key, id,
        [weak, operation, progress, completionHandler](std::optional<NSError> error) {
            // Marks the progress as ended for whoever watches it, also when the failure came from
            // the server or the network.
            if (error) progress->cancel();
            if (completionHandler) completionHandler(error);
            if (auto provider = weak.lock()) provider->notifyDelegate(operation, error);
        });
    // Comes last because it resumes the task; an event arriving before its handler was entered
    // would be lost.
    startTransfer(task, progress, operation, SessionDelegate::ObserveKind::download);
    return progress;
}

// Works like runChunkedDataTask but writes the body to the stream, which it opens here and closes
// when the task completes. The caller must therefore not open or close the stream itself.
std::shared_ptr<Progress> HTTPFileProvider::runOutputStreamTask(const URLRequest& request,
                                                                const FileOperationType& operation,
                                                                ResponseHandler responseHandler,
                                                                std::shared_ptr<OutputStream> outputStream,
                                                                TaskCompletionHandler completionHandler) {
    auto progress = transferProgress(operation, -1);
    auto task = session()->dataTask(request);
    task->setBoundsAnswer(false);
    auto key = sessionKey();
    uint64_t id = task->taskIdentifier();
    std::weak_ptr<HTTPFileProvider> weak = self();
    std::weak_ptr<URLSessionTask> weakTask = task;
    // Set once the read has reported: a failed write ends it before the task does.
    auto ended = std::make_shared<bool>(false);
    if (responseHandler)
        setTaskHandler<TaskResponseHandler>(taskResponseHandlers(), key, id, responseHandler);
    // Opened before the task is resumed, so the first chunk finds a stream ready to take it.
    outputStream->open();
    setTaskHandler<TaskDataHandler>(
        taskDataHandlers(), key, id,
        [weak, weakTask, operation, outputStream, ended, completionHandler](const Data& chunk) {
            if (chunk.empty() || *ended) return;
            auto provider = weak.lock();
            auto task = weakTask.lock();
            if (provider && task && task->countOfBytesExpectedToReceive() > 0)
                provider->notifyDelegate(operation,
                                         static_cast<double>(task->countOfBytesReceived()) /
                                             static_cast<double>(task->countOfBytesExpectedToReceive()));
            size_t offset = 0;
            // A stream may take fewer bytes than offered, so the rest is offered again: of 1000
            // bytes, 600 may go first and then the remaining 400.
            while (offset < chunk.size()) {
                auto written = write(*outputStream, chunk.subdata(offset, chunk.size() - offset));
                // Zero bytes written counts as a failure too, since repeating the same write could
                // loop without end.
                if (!written || *written == 0) {
                    NSError error =
                        written ? urlError(NSURLErrorCannotWriteToFile, std::nullopt) : written.error();
                    *ended = true;
                    // Reports the write's own error at once; the cancel below would only yield a
                    // cancellation error later.
                    if (completionHandler) completionHandler(error);
                    if (provider) provider->notifyDelegate(operation, error);
                    if (task) task->cancel();
                    return;
                }
                offset += static_cast<size_t>(*written);
            }
        });
    setTaskHandler<TaskCompletionHandler>(
        taskCompletionHandlers(), key, id,
        [weak, operation, progress, outputStream, ended, completionHandler](std::optional<NSError> error) {
            if (error) progress->cancel();
            // Closed before the ended test so that a read stopped by a failed write gives up its
            // stream as well, and before the handler so that a caller told of success finds the
            // stream already closed.
            outputStream->close();
            if (*ended) return;
            *ended = true;
            if (completionHandler) completionHandler(error);
            if (auto provider = weak.lock()) provider->notifyDelegate(operation, error);
        });
    startTransfer(task, progress, operation, SessionDelegate::ObserveKind::download);
    return progress;
}
