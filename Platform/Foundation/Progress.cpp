#include "Platform/Foundation/Progress.h"

#include <vector>

std::shared_ptr<Progress> Progress::make(int64_t totalUnitCount) {
    return std::make_shared<Progress>(PrivateKey{}, totalUnitCount);
}

Progress::Progress(PrivateKey, int64_t totalUnitCount) : total_(totalUnitCount) {}

int64_t Progress::totalUnitCount() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void Progress::setTotalUnitCount(int64_t count) {
    {
        std::lock_guard lock(mutex_);
        if (total_ == count) return;
        total_ = count;
    }
    notify(Key::totalUnitCount);
}

int64_t Progress::completedUnitCount() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

void Progress::setCompletedUnitCount(int64_t count) {
    {
        std::lock_guard lock(mutex_);
        if (completed_ == count) return;
        completed_ = count;
    }
    notify(Key::completedUnitCount);
}

double Progress::fractionCompleted() const {
    std::lock_guard lock(mutex_);
    if (total_ <= 0 || completed_ < 0) return 0;
    return static_cast<double>(completed_) / static_cast<double>(total_);
}

bool Progress::isIndeterminate() const {
    std::lock_guard lock(mutex_);
    return total_ < 0 || completed_ < 0;
}

bool Progress::isFinished() const {
    std::lock_guard lock(mutex_);
    return total_ >= 0 && completed_ >= total_;
}

std::optional<std::string> Progress::kind() const {
    std::lock_guard lock(mutex_);
    return kind_;
}

void Progress::setKind(std::optional<std::string> kind) {
    {
        std::lock_guard lock(mutex_);
        kind_ = std::move(kind);
    }
    notify(Key::kind);
}

void Progress::setUserInfoObject(std::any value, const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (value.has_value())
            userInfo_[key] = std::move(value);
        else
            userInfo_.erase(key);
    }
    notify(Key::userInfo);
}

std::any Progress::userInfoObject(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = userInfo_.find(key);
    return it == userInfo_.end() ? std::any() : it->second;
}

std::map<std::string, std::any> Progress::userInfo() const {
    std::lock_guard lock(mutex_);
    return userInfo_;
}

bool Progress::isCancellable() const {
    std::lock_guard lock(mutex_);
    return cancellable_;
}

void Progress::setCancellable(bool cancellable) {
    std::lock_guard lock(mutex_);
    cancellable_ = cancellable;
}

bool Progress::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void Progress::cancel() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        handler = std::move(cancellationHandler_);
        cancellationHandler_ = nullptr;
    }
    notify(Key::cancelled);
    if (handler) handler();
}

void Progress::setCancellationHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) {
            cancellationHandler_ = std::move(handler);
            return;
        }
    }
    // Too late to wait for a cancel: it already happened.
    if (handler) handler();
}

uint64_t Progress::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    uint64_t token = nextToken_++;
    observers_.emplace(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void Progress::removeObserver(uint64_t token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void Progress::notify(Key key) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [token, observer] : observers_)
            observers.push_back(observer);
    }
    for (auto& observer : observers)
        (*observer)(*this, key);
}
