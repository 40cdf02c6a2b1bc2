#pragma once
// Process-wide broadcast of named notifications.
//
// Observers are blocks. With a queue, the block runs asynchronously on that
// queue; without one, it runs synchronously on the posting thread, before
// post() returns. Adding, removing and posting are thread-safe, also from
// inside an observer block. An observer removed before its turn is not called,
// also when a delivery to its queue is already pending.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DispatchQueue;

struct Notification {
    using Name = std::string;
    std::string name;
    // Compared by pointer only; may be null.
    std::shared_ptr<void> object;
    std::map<std::string, std::any> userInfo;
};

// One registration. Dropping the last reference does NOT unregister it (as on
// the platform): call removeObserver(), or hold an ObserverGuard.
class NotificationObserver;
using NotificationToken = std::shared_ptr<NotificationObserver>;

class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Block = std::function<void(const Notification&)>;

    static std::shared_ptr<NotificationCenter> defaultCenter();
    // A private centre (tests, or a subsystem that wants its own).
    static std::shared_ptr<NotificationCenter> make();

    // `name` empty observes every name; `object` null observes every sender.
    // The centre holds `object` weakly: once it is gone, the observer no longer
    // matches anything.
    NotificationToken addObserver(const std::string& name, const std::shared_ptr<void>& object,
                                  std::shared_ptr<DispatchQueue> queue, Block block);
    void removeObserver(const NotificationToken& token);

    void post(const Notification& notification);
    void post(const std::string& name, std::shared_ptr<void> object = nullptr,
              std::map<std::string, std::any> userInfo = {});

    NotificationCenter();
    ~NotificationCenter();

private:
    std::mutex mutex_;
    std::vector<NotificationToken> observers_;
};

// Removes its observer when destroyed (or on reset()). Movable, not copyable.
class ObserverGuard {
public:
    ObserverGuard() = default;
    ObserverGuard(std::shared_ptr<NotificationCenter> center, NotificationToken token);
    ObserverGuard(ObserverGuard&& other) noexcept = default;
    ObserverGuard& operator=(ObserverGuard&& other) noexcept;
    ObserverGuard(const ObserverGuard&) = delete;
    ObserverGuard& operator=(const ObserverGuard&) = delete;
    ~ObserverGuard();

    void reset();
    const NotificationToken& token() const { return token_; }

private:
    std::weak_ptr<NotificationCenter> center_;
    NotificationToken token_;
};
