/*
 * Registers blocks for named notifications and hands each posted notification to the registrations
 * that match it. One mutex guards the list; post() holds it while matching and releases it before
 * calling a block. The matching observers are copied, then each block is called directly or passed
 * to its observer's queue. Removal has two halves: the atomic flag stops deliveries already under
 * way, and erasing from the list keeps later posts from finding the observer.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <atomic>

class NotificationObserver {
public:
    std::string name;
    // Kept apart from the weak pointer because an expired one looks the same as one never set:
    // without this flag, an observer whose object died would start matching every sender.
    bool matchesAnyObject = true;
    const void* objectIdentity = nullptr;
    std::weak_ptr<void> object;
    std::shared_ptr<DispatchQueue> queue;
    NotificationCenter::Block block;
    // Cleared on removal; checked right before every call, so a delivery
    // already queued for a removed observer is dropped.
    std::atomic<bool> active{true};

    bool matches(const Notification& note) const {
        if (!name.empty() && name != note.name) return false;
        if (matchesAnyObject) return true;
        // A dead object can no longer post, and its address may be reused.
        if (object.expired()) return false;
        return note.object.get() == objectIdentity;
    }
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    // Never destroyed: work still running on a queue at exit may post.
    static const std::shared_ptr<NotificationCenter>* const center =
        std::make_unique<std::shared_ptr<NotificationCenter>>(make()).release();
    return *center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::make() {
    return std::make_shared<NotificationCenter>();
}

NotificationToken NotificationCenter::addObserver(const std::string& name,
                                                  const std::shared_ptr<void>& object,
                                                  std::shared_ptr<DispatchQueue> queue, Block block) {
    auto observer = std::make_shared<NotificationObserver>();
    observer->name = name;
    observer->matchesAnyObject = object == nullptr;
    observer->objectIdentity = object.get();
    observer->object = object;
    observer->queue = std::move(queue);
    observer->block = std::move(block);
    // Taken only once the fields are filled in, so a post on another thread sees a complete
    // observer or none.
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
    return observer;
}

void NotificationCenter::removeObserver(const NotificationToken& token) {
    if (!token) return;
    // A post may already hold this observer in its snapshot, which erasing cannot reach. A block
    // that has already started is not waited for and may still be running on return.
    token->active = false;
    std::lock_guard lock(mutex_);
    std::erase(observers_, token);
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<void> object,
                              std::map<std::string, std::any> userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    // Blocks run without the lock, over a snapshot: they may add, remove or post.
    std::vector<NotificationToken> snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot.reserve(observers_.size());
        for (const auto& observer : observers_)
            if (observer->matches(notification)) snapshot.push_back(observer);
    }
    std::shared_ptr<const Notification> queued;
    for (const auto& observer : snapshot) {
        if (!observer->active) continue;
        if (!observer->queue) {
            observer->block(notification);
            continue;
        }
        // Copied once, for the first queued observer, and shared by the rest; the caller's
        // notification may be gone by the time a queue runs.
        if (!queued) queued = std::make_shared<const Notification>(notification);
        // Capturing the observer keeps it alive after removal, so its flag can still be read.
        observer->queue->async([observer, queued] {
            if (observer->active) observer->block(*queued);
        });
    }
}

ObserverGuard::ObserverGuard(std::shared_ptr<NotificationCenter> center, NotificationToken token)
    : center_(std::move(center)), token_(std::move(token)) {}

ObserverGuard& ObserverGuard::operator=(ObserverGuard&& other) noexcept {
    if (this != &other) {
        // Unregisters what this guard held before it takes over the other registration; without
        // the self check, a self-move would drop its own.
        reset();
        center_ = std::move(other.center_);
        token_ = std::move(other.token_);
    }
    return *this;
}

ObserverGuard::~ObserverGuard() {
    reset();
}

void ObserverGuard::reset() {
    if (token_) {
        // With the centre gone there is no list to erase from, but a queued delivery may still
        // hold the observer, so its flag is cleared directly.
        if (auto center = center_.lock())
            center->removeObserver(token_);
        else
            token_->active = false;
    }
    token_.reset();
    center_.reset();
}
