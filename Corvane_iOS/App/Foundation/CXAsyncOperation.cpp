#include "Corvane_iOS/App/Foundation/CXAsyncOperation.h"

#include "Platform/Dispatch/Internal/NoDestructor.h"

#include <vector>

CXAsyncOperation::CXAsyncOperation() = default;

std::shared_ptr<DispatchQueue> CXAsyncOperation::makeLockQueue(const std::string& label) {
    return DispatchQueue::make(label, DispatchQueue::Attributes::concurrent, DispatchQoS::unspecified);
}

std::shared_ptr<DispatchQueue> CXAsyncOperation::lockQueue() const {
    // Never destroyed: an operation may still start on a queue thread while the process exits.
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(makeLockQueue("com.lumora.asyncoperation"));
    return *queue;
}

bool CXAsyncOperation::isReady() const {
    return lockQueue()->sync([this] { return isReady_; });
}

bool CXAsyncOperation::isExecuting() const {
    return lockQueue()->sync([this] { return isExecuting_; });
}

bool CXAsyncOperation::isFinished() const {
    return lockQueue()->sync([this] { return isFinished_; });
}

void CXAsyncOperation::setReady(bool ready) {
    setFlag(isReady_, ready, "isReady");
    // The queue starts only what it was told is ready.
    readinessDidChange();
}

void CXAsyncOperation::setExecuting(bool executing) {
    setFlag(isExecuting_, executing, "isExecuting");
    // The operation queue follows the base class's state.
    Operation::setExecuting(executing);
}

void CXAsyncOperation::setFinished(bool finished) {
    setFlag(isFinished_, finished, "isFinished");
    Operation::setFinished(finished);
}

void CXAsyncOperation::setFlag(bool& flag, bool value, const char* key) {
    notify(key, Change::willChange);
    lockQueue()->syncBarrier([&] { flag = value; });
    notify(key, Change::didChange);
}

void CXAsyncOperation::start() {
    hasStarted_.store(true);
    if (isCancelled()) {
        finish();
        return;
    }
    setFinished(false);
    setExecuting(true);
    main();
}

void CXAsyncOperation::finish() {
    setExecuting(false);
    setFinished(true);
}

uint64_t CXAsyncOperation::addChangeObserver(ChangeObserver observer) {
    std::lock_guard lock(observersMutex_);
    uint64_t token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void CXAsyncOperation::removeChangeObserver(uint64_t token) {
    std::lock_guard lock(observersMutex_);
    observers_.erase(token);
}

void CXAsyncOperation::notify(const char* key, Change change) {
    std::vector<ChangeObserver> observers;
    {
        std::lock_guard lock(observersMutex_);
        for (auto& [token, observer] : observers_)
            observers.push_back(observer);
    }
    for (auto& observer : observers)
        observer(key, change);
}
