// A small web provider for the tests: it speaks WebDAV's verbs (which nginx answers on
// loopback) through the base class, so that what is tested is the base class's behaviour.
// Listing is one PROPFIND whose entries are counted, not parsed; storage figures are
// whatever the test sets.
#pragma once

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/OperationQueue.h"

#include <atomic>
#include <mutex>
#include <vector>

// The overrides either translate an operation into a request or record what the base class passed
// in. Tests steer it through the public fields, which are best set before a call that reads them.
class TestWebProvider : public HTTPFileProvider {
public:
    // The base class receives this constant during construction, when the override of type() is
    // not yet in effect.
    static constexpr const char* kType = "TestWeb";

    TestWebProvider(std::optional<URL> base, std::optional<URLCredential> credential = std::nullopt,
                    std::shared_ptr<URLCache> cache = nullptr)
        : HTTPFileProvider(kType, std::move(base), std::move(credential), std::move(cache)) {}

    std::string type() const override { return kType; }

    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override {
        {
            // The lock covers only this copy. The attributes are kept for tests to read and do not
            // become part of the request.
            std::lock_guard lock(mutex);
            lastAttributes = attributes;
        }
        using Kind = FileOperationType::Kind;
        URLRequest request(url(operation.source()));
        switch (operation.kind) {
        case Kind::create:
            request.httpMethod = "MKCOL";
            break;
        case Kind::move:
        case Kind::copy:
            if (operation.source().starts_with("file://")) {
                // The request made above points at the local source, so it is replaced as a whole;
                // changing only the method would send the PUT to the wrong URL.
                request = URLRequest(url(*operation.destination()));
                request.httpMethod = "PUT";
            } else if (operation.destination()->starts_with("file://")) {
                request.httpMethod = "GET";
            } else {
                request.httpMethod = operation.kind == Kind::move ? "MOVE" : "COPY";
                // The target goes in a header because the request's own URL already names the
                // source. With Overwrite set to F the server refuses to replace an existing
                // target.
                request.setValue(url(*operation.destination()).absoluteString(), "Destination");
                request.setValue(overwrite ? "T" : "F", "Overwrite");
            }
            break;
        case Kind::remove:
        case Kind::delete_:
            request.httpMethod = "DELETE";
            break;
        case Kind::modify:
            request.httpMethod = "PUT";
            break;
        default:
            request.httpMethod = "GET";
            break;
        }
        return request;
    }

    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override {
        // The counter is atomic, so it can be raised here without taking the mutex.
        ++serverErrors;
        FileProviderHTTPError record{"FileProviderTestWebError", code, path, std::nullopt};
        // A missing or empty body leaves the description unset, so an absent text stays distinct
        // from a reply such as "disk full".
        if (data && !data->empty()) record.serverDescription = data->toString();
        return record.nsError();
    }

    // Any entry of a 207 whose status is not 2xx fails the operation.
    std::optional<NSError> multiStatusError(const FileOperationType& operation, const Data& data) override {
        std::string body = data.toString();
        auto at = body.find("HTTP/1.1 ");
        while (at != std::string::npos) {
            // The searched text is 9 characters long, so at + 9 is the first digit of the status.
            // In "HTTP/1.1 423 Locked" that is '4', and the three characters from there give 423.
            // The first failing entry ends the scan, and later ones are not looked at.
            if (body[at + 9] != '2')
                return FileProviderHTTPError{
                    "FileProviderTestWebError",
                    static_cast<FileProviderHTTPErrorCode>(std::stoi(body.substr(at + 9, 3))),
                    operation.source(), std::nullopt}
                    .nsError();
            // Starting one character further on keeps the search from finding the same entry
            // again.
            at = body.find("HTTP/1.1 ", at + 1);
        }
        return std::nullopt;
    }

    int64_t simpleUploadSizeLimit() const override { return uploadLimit; }

    // Depth 1 asks for the folder and its direct children, and the folder's own entry is counted
    // too: a folder with two files yields three items.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override {
        URLRequest request(url(path));
        request.httpMethod = "PROPFIND";
        request.setValue("1", "Depth");
        runDataTask(request, FileOperationType::fetch(path),
                    [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                        std::optional<NSError> error) {
                        // An HTTP error status is not a transport error, so it is turned into one
                        // here; otherwise an error page would pass for an empty folder. The usual
                        // 207 lies below 300 and goes on to be counted.
                        if (!error && response && response->statusCode >= 300)
                            error = NSError("FileProviderTestWebError", response->statusCode);
                        std::vector<std::shared_ptr<FileObject>> items;
                        if (!error && data) {
                            std::string body = data->toString();
                            for (auto at = body.find("<D:response>"); at != std::string::npos;
                                 at = body.find("<D:response>", at + 1))
                                items.push_back(std::make_shared<FileObject>(std::nullopt, "entry", "entry"));
                        }
                        completionHandler(std::move(items), error);
                    });
    }

    void storageProperties(StorageCompletion completionHandler) override {
        // The closure keeps its own pointer to the volume and does not refer to the provider,
        // which may be gone when the closure runs. A volume that was not set arrives as null.
        auto volume = storage;
        dispatch_queue()->async([completionHandler, volume] { completionHandler(volume); });
    }

    std::mutex mutex;
    ResourceValues lastAttributes;
    std::atomic<int> serverErrors{0};
    // The default is the largest possible value, so uploads are limited only in tests that lower
    // it.
    int64_t uploadLimit = std::numeric_limits<int64_t>::max();
    std::shared_ptr<VolumeObject> storage;
};

// Waits until the queues the provider's calls run on are idle: its session's delegate queue
// (the operation queue), its dispatch queue and the main queue, each of which may feed the
// others. A call that was to come once more has come by then.
inline void drainCalls(OperationQueue& sessionQueue, DispatchQueue& work) {
    // One pass is not enough, because work on the main queue can start new operations and these
    // can post to the main queue again. The loop ends only after a pass in which the main queue
    // had nothing to run and the session queue is empty.
    do {
        sessionQueue.waitUntilAllOperationsAreFinished();
        work.syncBarrier([] {});
    } while (MainLoop::drain() > 0 || sessionQueue.operationCount() > 0);
}
// Needs a living provider; a test that releases its provider keeps the two queues and calls the
// other overload.
inline void drainCalls(HTTPFileProvider& provider) {
    drainCalls(*provider.operation_queue(), *provider.dispatch_queue());
}

// What the provider tells its delegate, collected on the main queue.
class DelegateLog : public FileProviderDelegate, public std::enable_shared_from_this<DelegateLog> {
public:
    // Becomes the provider's delegate; its queues are drained before the log is read.
    void watch(const std::shared_ptr<HTTPFileProvider>& provider) {
        // The log must be owned by a shared_ptr, since shared_from_this throws for an object that
        // is not.
        provider->setDelegate(shared_from_this());
        watched = provider;
    }

    void fileProviderDidSucceed(std::shared_ptr<FileProviderOperations>,
                                const FileOperationType& operation) override {
        std::lock_guard lock(mutex);
        events.push_back("succeeded " + operation.description());
    }
    void fileProviderDidFail(std::shared_ptr<FileProviderOperations>, const FileOperationType& operation,
                             const NSError& error) override {
        std::lock_guard lock(mutex);
        // A copy that ends with status 404 is recorded as "failed Copy 404", the form the tests
        // compare with.
        events.push_back("failed " + operation.description() + " " + std::to_string(error.code));
    }
    void fileProviderDidProgress(std::shared_ptr<FileProviderOperations>, const FileOperationType&,
                                 float progress) override {
        std::lock_guard lock(mutex);
        fractions.push_back(progress);
    }
    std::vector<std::string> ended() {
        // Draining comes before the lock. The callbacks it lets run take the same mutex, so
        // holding it here would block them while this call waits for them to finish.
        drain();
        std::lock_guard lock(mutex);
        return events;
    }
    std::vector<float> reported() {
        drain();
        std::lock_guard lock(mutex);
        return fractions;
    }

    void drain() {
        // Once the provider has been released its queues cannot be reached from here, so only
        // notices already on the main queue are delivered.
        if (auto provider = watched.lock())
            drainCalls(*provider);
        else
            MainLoop::drain();
    }

    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<float> fractions;
    // A weak pointer, so that the log does not keep alive a provider whose release is being
    // tested.
    std::weak_ptr<HTTPFileProvider> watched;
};
