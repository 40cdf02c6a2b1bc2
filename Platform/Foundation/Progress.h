#pragma once
// Progress of one piece of work: unit counts, a user-info dictionary and cancellation.
// Thread-safe: any thread may update or read it. Observers and the cancellation handler run
// on the thread that made the change, after the progress's own lock is released.

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// User-info keys and values with the platform's texts, so that stored or logged values compare.
inline constexpr const char* NSProgressKindFile = "NSProgressKindFile";
inline constexpr const char* NSProgressEstimatedTimeRemainingKey = "NSProgressEstimatedTimeRemainingKey";
inline constexpr const char* NSProgressThroughputKey = "NSProgressThroughputKey";
inline constexpr const char* NSProgressFileOperationKindKey = "NSProgressFileOperationKindKey";
inline constexpr const char* NSProgressFileURLKey = "NSProgressFileURLKey";
inline constexpr const char* NSProgressFileTotalCountKey = "NSProgressFileTotalCountKey";
inline constexpr const char* NSProgressFileCompletedCountKey = "NSProgressFileCompletedCountKey";
inline constexpr const char* NSProgressFileOperationKindDownloading =
    "NSProgressFileOperationKindDownloading";
inline constexpr const char* NSProgressFileOperationKindUploading = "NSProgressFileOperationKindUploading";
inline constexpr const char* NSProgressFileOperationKindCopying = "NSProgressFileOperationKindCopying";
inline constexpr const char* NSProgressFileOperationKindDecompressingAfterDownloading =
    "NSProgressFileOperationKindDecompressingAfterDownloading";

class Progress;

// One key-value observation of a progress; it ends when this token is released or replaced.
class ProgressObservation {
public:
    ProgressObservation() = default;
    ProgressObservation(std::weak_ptr<Progress> progress, uint64_t token);
    ProgressObservation(ProgressObservation&& other) noexcept;
    ProgressObservation& operator=(ProgressObservation&& other) noexcept;
    ProgressObservation(const ProgressObservation&) = delete;
    ProgressObservation& operator=(const ProgressObservation&) = delete;
    ~ProgressObservation();
    void invalidate();

private:
    std::weak_ptr<Progress> progress_;
    uint64_t token_ = 0;
};

class Progress : public std::enable_shared_from_this<Progress> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // fractionCompleted: a child moved on (this progress's own counts are unchanged).
    enum class Key { totalUnitCount, completedUnitCount, userInfo, kind, cancelled, fractionCompleted };
    using Observer = std::function<void(Progress& progress, Key key)>;

    // A total of -1 (or any negative count) makes the progress indeterminate. Made while a
    // progress is current on this thread with its pending count still unclaimed, it becomes that
    // progress's child for the pending count.
    static std::shared_ptr<Progress> make(int64_t totalUnitCount = -1);
    explicit Progress(PrivateKey, int64_t totalUnitCount);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    int64_t totalUnitCount() const;
    void setTotalUnitCount(int64_t count);
    int64_t completedUnitCount() const;
    void setCompletedUnitCount(int64_t count);
    // (completed + each unfinished child's fraction times its units) / total; 0 while
    // indeterminate or with a total of 0.
    double fractionCompleted() const;
    bool isIndeterminate() const;
    // completed >= total with a known total, as on the platform.
    bool isFinished() const;

    std::optional<std::string> kind() const;
    void setKind(std::optional<std::string> kind);

    // An empty value removes the key.
    void setUserInfoObject(std::any value, const std::string& key);
    std::any userInfoObject(const std::string& key) const;
    std::map<std::string, std::any> userInfo() const;
    // The value under `key` when it holds a T.
    template <class T> std::optional<T> userInfoValue(const std::string& key) const {
        std::any value = userInfoObject(key);
        if (const T* typed = std::any_cast<T>(&value)) return *typed;
        return std::nullopt;
    }

    bool isCancellable() const;
    void setCancellable(bool cancellable);
    bool isCancelled() const;
    // Marks the progress cancelled and runs the cancellation handler once. Later calls do nothing.
    void cancel();
    // Set after cancel(): the handler runs at once, on this thread.
    void setCancellationHandler(std::function<void()> handler);

    // Children. `child` stands for `inUnitCount` of this progress's units: its fraction counts
    // towards this one's, and once it finishes those units are added to this completed count
    // (and it is let go). Cancelling this progress cancels its children, also later ones.
    void addChild(const std::shared_ptr<Progress>& child, int64_t inUnitCount);
    // Makes this progress the current one of this thread until resignCurrent(): the first
    // progress made on this thread meanwhile becomes its child for `pendingUnitCount`. Scopes
    // nest. A pending count that no child claimed is counted completed at the resign.
    void becomeCurrent(int64_t pendingUnitCount);
    // Only by the thread that made this progress current, innermost scope first.
    void resignCurrent();
    // This thread's current progress, if any.
    static std::shared_ptr<Progress> current();

    uint64_t addObserver(Observer observer);
    void removeObserver(uint64_t token);

    // Key-value observations, delivered synchronously on the thread that made the change. The
    // old value is the one the observation saw last (the value when it began, at first).
    ProgressObservation observeFractionCompleted(std::function<void(Progress&, std::optional<double> newValue)> handler);
    ProgressObservation observeCompletedUnitCount(
        std::function<void(Progress&, std::optional<int64_t> newValue, std::optional<int64_t> oldValue)> handler);
    ProgressObservation observeIsCancelled(
        std::function<void(Progress&, std::optional<bool> newValue, std::optional<bool> oldValue)> handler);

    bool isPaused() const;
    void pause();
    // Clears the paused state and runs the resuming handler, if any, on this thread.
    void resume();
    void setResumingHandler(std::function<void()> handler);

private:
    struct Child {
        std::shared_ptr<Progress> progress;
        int64_t units;
    };
    void notify(Key key);
    // Tells the parent, if any, that this progress moved on or finished.
    void reportToParent();
    void childChanged(const Progress* child);

    mutable std::mutex mutex_;
    int64_t total_;
    int64_t completed_ = 0;
    std::optional<std::string> kind_;
    std::map<std::string, std::any> userInfo_;
    bool cancellable_ = true;
    bool cancelled_ = false;
    bool paused_ = false;
    std::function<void()> resumingHandler_;
    std::function<void()> cancellationHandler_;
    uint64_t nextToken_ = 1;
    std::map<uint64_t, std::shared_ptr<Observer>> observers_;
    std::vector<Child> children_;
    std::weak_ptr<Progress> parent_;
};
