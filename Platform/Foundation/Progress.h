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

class Progress : public std::enable_shared_from_this<Progress> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    enum class Key { totalUnitCount, completedUnitCount, userInfo, kind, cancelled };
    using Observer = std::function<void(Progress& progress, Key key)>;

    // A total of -1 (or any negative count) makes the progress indeterminate.
    static std::shared_ptr<Progress> make(int64_t totalUnitCount = -1);
    explicit Progress(PrivateKey, int64_t totalUnitCount);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    int64_t totalUnitCount() const;
    void setTotalUnitCount(int64_t count);
    int64_t completedUnitCount() const;
    void setCompletedUnitCount(int64_t count);
    // completed / total, 0 while indeterminate or with a total of 0.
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

    uint64_t addObserver(Observer observer);
    void removeObserver(uint64_t token);

private:
    void notify(Key key);

    mutable std::mutex mutex_;
    int64_t total_;
    int64_t completed_ = 0;
    std::optional<std::string> kind_;
    std::map<std::string, std::any> userInfo_;
    bool cancellable_ = true;
    bool cancelled_ = false;
    std::function<void()> cancellationHandler_;
    uint64_t nextToken_ = 1;
    std::map<uint64_t, std::shared_ptr<Observer>> observers_;
};
