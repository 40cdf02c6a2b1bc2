/*
 * Keeps every item as one entry in a flat map from path to entry, and derives folders' contents by
 * comparing key prefixes. Reads queue a block that looks at the map and calls the completion from
 * there. Changes go through one shared helper, which runs the edit on the same queue, then records
 * the undo, informs the delegate and calls the completion. Test setup calls edit the map
 * synchronously, so they are in effect once they return. Switches let a test make listings hang or
 * fail, and make single look-ups fail.
 */
#pragma once
// A provider over a map of paths, for tests that need a provider without a
// file system or a server (the protocol family's defaults and delegate notices,
// the library's look-ups of folders on a drive). Work runs on its own serial
// queue, like a real provider.

#include "ArdoFileProvider/Core/FileProvider.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"

#include <map>

class InMemoryFileProvider : public FileProvider, public FileProvideUndoable {
public:
    static constexpr const char* kType = "InMemory";

    // One item of the map. It doesn't hold its own path or its children: the key gives the place,
    // so a folder entry and the entries below it are independent of each other.
    struct Entry {
        bool directory = false;
        Data data;
        // The name the item reports; the path's last component when absent (a drive addressed
        // by file ids names its items apart from their keys).
        std::optional<std::string> name;
    };

    // Instances come only from here. The queued blocks hold the provider through shared_from_this,
    // which needs a shared_ptr owner, and the methods use the dispatch queue without checking for
    // it, so it is set before the provider is handed out. The constructor is private, hence new
    // rather than make_shared.
    static std::shared_ptr<InMemoryFileProvider> make(std::optional<URL> base = std::nullopt) {
        auto provider = std::shared_ptr<InMemoryFileProvider>(new InMemoryFileProvider(std::move(base)));
        provider->setDispatch_queue(DispatchQueue::make("InMemoryFileProvider"));
        provider->setOperation_queue(OperationQueue::make());
        return provider;
    }

    using FileProviderBasic::searchFiles;
    using FileProviderOperations::copyItem;
    using FileProviderOperations::moveItem;
    using FileProviderReadWrite::contents;
    using FileProviderReadWrite::writeContents;
    using FileProvideUndoable::canUndo;

    std::string type() const override { return kType; }
    std::optional<URL> baseURL() const override { return base_; }

    // Listings of these folders never answer (a server that hangs).
    void hangListings(bool hang) { hang_ = hang; }
    // Listings of every folder fail with this error.
    void failListings(std::optional<NSError> error) { listingError_ = std::move(error); }
    // Adds or replaces the entry without an operation: no undo, no delegate notice. Parent folders
    // are not created. Capturing by reference is sound because sync returns only after the block
    // has run.
    void put(const std::string& path, bool directory = false, Data data = Data()) {
        dispatch_queue()->sync([&] { entries_[path] = Entry{directory, std::move(data), std::nullopt}; });
    }
    // A folder under a key that is not its path, with its own name.
    void putNamed(const std::string& key, const std::string& name) {
        // To be listed, the key must still begin with its parent's key and a slash: "id1/id2"
        // shows up under "id1", while a bare "id2" is not listed under "/".
        dispatch_queue()->sync([&] { entries_[key] = Entry{true, Data(), name}; });
    }
    // Look-ups of single items fail with this error (none: they answer again).
    void failAttributes(std::optional<NSError> error) {
        dispatch_queue()->sync([&] { attributesError_ = std::move(error); });
    }
    // Being synchronous on a serial queue, this answers after the work queued before it, so a test
    // can start a move and then ask here without waiting for its completion.
    bool exists(const std::string& path) const {
        return dispatch_queue()->sync([&] { return entries_.count(path) > 0; });
    }

    void contentsOfDirectory(const std::string& path, ListingCompletion completion) override {
        // Decided on the calling thread when the listing is requested. A call made while this is
        // set is dropped, completion included, so clearing the flag later answers only new calls.
        if (hang_) return;
        dispatch_queue()->async([self = self(), path, completion] {
            if (self->listingError_) return completion({}, self->listingError_);
            // An unknown folder gives an empty list and no error, as the map is not asked whether
            // the folder itself exists.
            completion(self->children(path), std::nullopt);
        });
    }
    void attributesOfItem(const std::string& path, ItemCompletion completion) override {
        dispatch_queue()->async([self = self(), path, completion] {
            // The set error wins over the map, so paths that do exist fail too.
            if (self->attributesError_) return completion(nullptr, self->attributesError_);
            auto it = self->entries_.find(path);
            if (it == self->entries_.end()) return completion(nullptr, notFound(path));
            completion(self->object(path, it->second), std::nullopt);
        });
    }
    void storageProperties(StorageCompletion completion) override {
        dispatch_queue()->async([completion] { completion(nullptr); });
    }
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler found, ListingCompletion completion) override {
        auto progress = Progress::make(-1);
        dispatch_queue()->async([self = self(), path, recursive, query, found, completion] {
            std::vector<std::shared_ptr<FileObject>> result;
            std::string prefix = path == "/" ? "/" : path + "/";
            for (const auto& [p, e] : self->entries_) {
                // The trailing slash in the prefix keeps siblings out: searching "/a" takes "/a/x"
                // but not "/ab". The second test matters for "/", whose own key starts with its
                // prefix.
                if (p.rfind(prefix, 0) != 0 || p == path) continue;
                if (!recursive && p.find('/', prefix.size()) != std::string::npos) continue;
                auto file = self->object(p, e);
                if (!query.evaluate(file->predicateAttributes())) continue;
                // Hits are reported one by one in key order, and the same objects then go to the
                // completion as a list. The found handler may be empty; the completion must not
                // be.
                if (found) found(file);
                result.push_back(file);
            }
            completion(result, std::nullopt);
        });
        return progress;
    }
    std::shared_ptr<Progress> searchVideos(const std::string&, std::optional<std::string>, FoundItemHandler,
                                           OperationCompletion) override {
        return Progress::make(-1);
    }
    void stopSearchingVideos() override { stopAllVideoSearches(); }
    // Answers at once on the caller's thread, not through the queue.
    void isReachable(ReachabilityCompletion completion) override { completion(true, std::nullopt); }

    std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                     OperationCompletion completion) override {
        // The root is special-cased to avoid a double slash: "Movies" at "/" becomes "/Movies", at
        // "/a" it becomes "/a/Movies". The operation names the folder with a trailing slash, but
        // the map key has none, since look-ups and prefixes expect it so.
        std::string path = (at == "/" ? "" : at) + "/" + folder;
        return run(FileOperationType::create(path + "/"), completion,
                   [this, path]() -> std::optional<NSError> {
                       entries_[path] = Entry{true, {}, std::nullopt};
                       return std::nullopt;
                   });
    }
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completion) override {
        return run(FileOperationType::move(path, to), completion,
                   [this, path, to, overwrite]() -> std::optional<NSError> {
                       auto it = entries_.find(path);
                       if (it == entries_.end()) return notFound(path);
                       if (entries_.count(to) && !overwrite) return alreadyExists(to);
                       // Inserting into a std::map leaves iterators valid, so the source entry can
                       // still be read here. The entry is copied whole, including a name set apart
                       // from its key.
                       entries_[to] = it->second;
                       entries_.erase(path);
                       return std::nullopt;
                   });
    }
    std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completion) override {
        return run(FileOperationType::copy(path, to), completion,
                   [this, path, to, overwrite]() -> std::optional<NSError> {
                       auto it = entries_.find(path);
                       if (it == entries_.end()) return notFound(path);
                       if (entries_.count(to) && !overwrite) return alreadyExists(to);
                       entries_[to] = it->second;
                       return std::nullopt;
                   });
    }
    std::shared_ptr<Progress> removeItem(const std::string& path, OperationCompletion completion) override {
        return run(FileOperationType::remove(path), completion, [this, path]() -> std::optional<NSError> {
            // Erases exactly this key; a count of zero means there was nothing to remove.
            if (!entries_.erase(path)) return notFound(path);
            return std::nullopt;
        });
    }
    std::shared_ptr<Progress> deleteItem(const std::string& path, OperationCompletion completion) override {
        return removeItem(path, std::move(completion));
    }
    // Transfers to and from local URLs are not offered: the null progress is the only answer, and
    // the completion is not called.
    std::shared_ptr<Progress> copyItem(const URL&, const std::string&, bool, OperationCompletion) override {
        return nullptr;
    }
    std::shared_ptr<Progress> copyItem(const std::string&, const URL&, OperationCompletion) override {
        return nullptr;
    }
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       DataCompletion completion) override {
        dispatch_queue()->async([self = self(), path, offset, length, completion] {
            auto it = self->entries_.find(path);
            if (it == self->entries_.end()) return completion(notFound(path));
            // A negative length asks for as many bytes as the entry holds: with 10 bytes stored,
            // offset 0 and length -1 request all 10.
            size_t count = length < 0 ? it->second.data.size() : size_t(length);
            completion(it->second.data.subdata(size_t(offset), count));
        });
        return Progress::make(1);
    }
    // Absent data writes an empty file. The entry is replaced as a whole, so a name given to it
    // earlier is lost and a folder becomes a file.
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> data, bool,
                                            bool overwrite, OperationCompletion completion) override {
        return run(FileOperationType::modify(path), completion,
                   [this, path, data, overwrite]() -> std::optional<NSError> {
                       if (entries_.count(path) && !overwrite) return alreadyExists(path);
                       entries_[path] = Entry{false, data.value_or(Data()), std::nullopt};
                       return std::nullopt;
                   });
    }
    // The copy shares only the base URL. It starts with an empty map, its own queues and no
    // simulated failures.
    std::shared_ptr<FileProvider> copy() const override { return make(base_); }

private:
    explicit InMemoryFileProvider(std::optional<URL> base) : base_(std::move(base)) {}

    // Queued blocks capture this pointer so that the provider outlives them, even if the test has
    // released it.
    std::shared_ptr<InMemoryFileProvider> self() {
        return std::dynamic_pointer_cast<InMemoryFileProvider>(shared_from_this());
    }
    static NSError notFound(const std::string& path) {
        return NSError(NSCocoaErrorDomain, 4, {{NSFilePathErrorKey, path}});
    }
    static NSError alreadyExists(const std::string& path) {
        return NSError(NSCocoaErrorDomain, 516, {{NSFilePathErrorKey, path}});
    }
    std::shared_ptr<FileObject> object(const std::string& path, const Entry& entry) const {
        // For "/a/b.mkv" the name is "b.mkv". A key without a slash is its own name, because npos
        // + 1 wraps to 0.
        std::string name = entry.name.value_or(path.substr(path.find_last_of('/') + 1));
        auto file = std::make_shared<FileObject>(std::nullopt, name, path);
        file->setType(entry.directory ? URLFileResourceType::directory : URLFileResourceType::regular);
        file->setSize(int64_t(entry.data.size()));
        return file;
    }
    std::vector<std::shared_ptr<FileObject>> children(const std::string& path) const {
        std::vector<std::shared_ptr<FileObject>> result;
        std::string prefix = path == "/" ? "/" : path + "/";
        // Takes direct children only: for "/a" the prefix is "/a/", so "/a/b" passes, while
        // "/a/b/c" has another slash after the prefix and is left out.
        for (const auto& [p, e] : entries_)
            if (p.rfind(prefix, 0) == 0 && p != path && p.find('/', prefix.size()) == std::string::npos)
                result.push_back(object(p, e));
        return result;
    }
    // Shared path of all changes. The work runs on the queue, so it may touch the map directly,
    // and it returns an error or nullopt for success. Its lambdas capture a bare this, which stays
    // valid because the block around them holds self.
    std::shared_ptr<Progress> run(const FileOperationType& operation, OperationCompletion completion,
                                  std::function<std::optional<NSError>()> work) {
        auto progress = makeOperationProgress(operation);
        dispatch_queue()->async([self = self(), operation, completion, work, progress] {
            auto error = work();
            // Only a change that took place can be undone. The progress finishes on failure too,
            // and the completion comes last, so by then the undo is registered and the delegate
            // has been notified.
            if (!error) self->registerUndo(operation);
            progress->setCompletedUnitCount(1);
            self->notifyDelegate(operation, error);
            if (completion) completion(error);
        });
        return progress;
    }

    std::optional<URL> base_;
    std::map<std::string, Entry> entries_;   // on dispatch_queue
    std::optional<NSError> attributesError_; // on dispatch_queue
    // Atomic because it is read on the caller's thread, outside the queue that guards the map.
    std::atomic<bool> hang_{false};
    std::optional<NSError> listingError_;
};
