#pragma once
// The provider of a folder on this device (the app's Documents folder, a
// library source). Every path it takes and reports is relative to its root
// ("/" is the root itself); a path that would climb above the root is
// refused.
//
// Threads: listings, reads, searches and file information run on
// dispatch_queue (concurrent); file operations run one at a time on
// operation_queue, in the order they were started. Completion handlers are
// called there; delegate notices arrive on the main queue. Change monitors
// call their handlers on the global queue.

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Local/LocalFileMonitor.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"

#include <map>
#include <mutex>

class LocalFileProvider : public FileProvider,
                          public FileProvideUndoable,
                          public FileProviderMonitor,
                          public FileProviderSymbolicLink,
                          public ExtendedFileProvider {
protected:
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static constexpr const char* kType = "Local";

    // A provider rooted at a file URL; any other URL is refused with
    // "Cannot initialize a Local provider from remote URL.".
    static Result<std::shared_ptr<LocalFileProvider>> make(const URL& baseURL);
    // The app's Documents folder.
    static std::shared_ptr<LocalFileProvider> makeForDocuments();

    LocalFileProvider(PrivateKey, URL rootURL);
    ~LocalFileProvider() override;

    using FileProviderBasic::searchFiles;
    using FileProviderOperations::copyItem;
    using FileProviderOperations::moveItem;
    using FileProviderReadWrite::contents;
    using FileProviderReadWrite::writeContents;
    using FileProvideUndoable::canUndo;
    using ExtendedFileProvider::thumbnailOfFile;

    std::string type() const override { return kType; }
    std::optional<URL> baseURL() const override { return rootURL_; }
    // The root folder's file-system path.
    const std::string& rootPath() const { return rootPath_; }

    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    void storageProperties(StorageCompletion completionHandler) override;
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    // Reports videos, NFO files and artwork images below `path`, skipping
    // hidden items; ends with NSUserCancelledError when stopped. A folder below `path` that
    // cannot be listed, or an entry whose kind cannot be read, goes to `folderFailureHandler`
    // (its provider path and the failure's text) and the walk goes on past it; when `path`
    // itself cannot be listed, the completion carries the error.
    using FolderFailureHandler = std::function<void(const std::string& path, const std::string& text)>;
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> searchText,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> searchVideos(const std::string& path, FoundItemHandler foundItemsHandler,
                                           FolderFailureHandler folderFailureHandler,
                                           OperationCompletion completionHandler);
    void stopSearchingVideos() override;
    // "/" + the path below the root for a URL inside it; the URL's own path otherwise.
    std::string relativePathOf(const URL& url) const override;
    void isReachable(ReachabilityCompletion completionHandler) override;

    std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                     OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    // There is no recycle bin here: the same as removeItem.
    std::shared_ptr<Progress> deleteItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const URL& toLocalURL,
                                       OperationCompletion completionHandler) override;

    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       DataCompletion completionHandler) override;
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            bool atomically, bool overwrite,
                                            OperationCompletion completionHandler) override;

    void registerPath(const std::string& path, std::function<void()> eventHandler) override;
    void unregister(const std::string& path) override;
    bool isRegistered(const std::string& path) const override;

    void createSymbolicLink(const std::string& at, const std::string& withDestinationPath,
                            OperationCompletion completionHandler) override;
    void destinationOfSymbolicLink(const std::string& at, ItemCompletion completionHandler) override;

    // Videos and images: duration, dimensions, codecs (read with FFmpeg).
    bool propertiesOfFileSupported(const std::string& path) const override;
    std::shared_ptr<Progress> propertiesOfFile(const std::string& path,
                                               PropertiesCompletion completionHandler) override;
    // Videos and images; a frame scaled to fit `dimension` (default 64×64 points).
    bool thumbnailOfFileSupported(const std::string& path) const override;
    std::shared_ptr<Progress> thumbnailOfFile(const std::string& path, std::optional<CGSize> dimension,
                                              ThumbnailCompletion completionHandler) override;

    std::shared_ptr<FileProvider> copy() const override;

    // The file-system path of a provider path, or an error for a path that
    // climbs above the root.
    Result<std::string> absolutePath(const std::string& path) const;
    // The same for a path to create, change or remove: an error when a link among its
    // folders leads outside the root (reading and listing through links stay allowed).
    Result<std::string> writablePath(const std::string& path) const;

protected:
    // The provider path as the provider reports it ("/a/b"). Subclasses may
    // clean up their callers' paths first.
    virtual std::string normalizedPath(const std::string& path) const;
    std::shared_ptr<LocalFileProvider> sharedLocal();

private:
    // What a file operation's work ended with; `skipped` when the operation
    // delegate declined it (no undo is registered then).
    struct Outcome {
        std::optional<NSError> error;
        bool skipped = false;
        Outcome(std::nullopt_t) {}
        Outcome(std::optional<NSError> e) : error(std::move(e)) {}
        Outcome(NSError e) : error(std::move(e)) {}
        static Outcome skip() {
            Outcome outcome(std::nullopt);
            outcome.skipped = true;
            return outcome;
        }
    };
    // Runs a file operation on operation_queue: asks the operation delegate,
    // tags a Progress, then reports to the completion and the delegate and
    // registers undo on success.
    std::shared_ptr<Progress> runOperation(const FileOperationType& operation, bool undoable,
                                           OperationCompletion completionHandler,
                                           std::function<Outcome(LocalFileProvider&)> work);
    bool shouldDo(const FileOperationType& operation);
    bool shouldProceed(const NSError& error, const FileOperationType& operation);
    Outcome copyTree(const std::string& source, const std::string& destination);
    Outcome removeTree(const std::string& path, bool asDelete);
    Status writeBeneathRoot(const std::string& path, const std::string& absolute, const Data& data,
                            bool atomically) const;
    std::string providerPath(const std::string& absolute) const;
    // `failed` gets each folder or entry the walk could not read (absolute path, error).
    // `wanted`, when given, is asked first about each entry whose kind the folder's listing told,
    // with a record made from its name and kind alone: one it declines is neither read nor
    // visited (a folder among them is still walked).
    void walk(const std::string& path, bool recursive, const std::shared_ptr<Progress>& progress,
              const std::function<bool(const std::shared_ptr<LocalFileObject>&)>& visit, bool skipHidden,
              const std::function<void(const std::string&, const NSError&)>& failed = nullptr,
              const std::function<bool(const LocalFileObject&)>& wanted = nullptr);

    const URL rootURL_;
    const std::string rootPath_;
    mutable std::mutex monitorsMutex_;
    std::map<std::string, std::unique_ptr<LocalFileMonitor>> monitors_;
};
