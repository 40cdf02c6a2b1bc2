/*
 * Keeps the unit counts of a tree of work and carries each change upwards. A setter changes its
 * field under the progress's own lock, lets the lock go, calls the observers and then reports to
 * the parent, which does the same in turn. Parents own their unfinished children, and children
 * point back weakly. Two progresses' locks are not held together, and callbacks run with no lock
 * held, so they may call back into the same progress. A per-thread stack of scopes links new
 * progresses to the current one.
 */
#include "Platform/Foundation/Progress.h"

#include <utility>

#include <algorithm>
#include <cassert>
#include <vector>

namespace {

// One becomeCurrent() call. The shared pointer keeps the progress alive until the scope is
// resigned, and claimed records that a child has taken the pending units.
struct CurrentScope {
    std::shared_ptr<Progress> progress;
    int64_t pendingUnitCount;
    bool claimed = false;
};

// Per thread, innermost last.
thread_local std::vector<CurrentScope> currentScopes;

} // namespace

std::shared_ptr<Progress> Progress::make(int64_t totalUnitCount) {
    auto progress = std::make_shared<Progress>(PrivateKey{}, totalUnitCount);
    if (!currentScopes.empty() && !currentScopes.back().claimed) {
        auto& scope = currentScopes.back();
        // Claimed before the child is added, so a progress made by an observer during addChild()
        // cannot take the same units again. Later ones in this scope get no parent.
        scope.claimed = true;
        // Copied first: addChild may run observers that open scopes of their own.
        auto parent = scope.progress;
        parent->addChild(progress, scope.pendingUnitCount);
    }
    return progress;
}

Progress::Progress(PrivateKey, int64_t totalUnitCount) : total_(totalUnitCount) {}

int64_t Progress::totalUnitCount() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void Progress::setTotalUnitCount(int64_t count) {
    {
        std::lock_guard lock(mutex_);
        // Setting the same count again is silent: neither observers nor the parent hear of it.
        if (total_ == count) return;
        total_ = count;
    }
    notify(Key::totalUnitCount);
    reportToParent();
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
    reportToParent();
}

double Progress::fractionCompleted() const {
    std::vector<Child> children;
    int64_t total, completed;
    {
        std::lock_guard lock(mutex_);
        if (total_ <= 0 || completed_ < 0) return 0;
        total = total_;
        completed = completed_;
        children = children_;
    }
    // Children are read outside this lock: a child never holds its lock while asking its parent.
    double done = static_cast<double>(completed);
    for (const auto& child : children)
        done += child.progress->fractionCompleted() * static_cast<double>(child.units);
    // With a total of 10, 2 completed and a half-done child worth 4 units, this is (2 + 4 * 0.5) /
    // 10 = 0.4. The cap holds when more is completed than the total.
    return std::min(1.0, done / static_cast<double>(total));
}

bool Progress::isIndeterminate() const {
    std::lock_guard lock(mutex_);
    return total_ < 0 || completed_ < 0;
}

bool Progress::isFinished() const {
    std::lock_guard lock(mutex_);
    // A total of 0 with 0 completed counts as finished, although fractionCompleted() gives 0 for
    // it.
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
    // Sent also when the key was absent or the value is the same as before.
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
        // Taken out of the member under the lock, so no second caller can run it. The explicit
        // null is needed because a moved-from std::function is left in an unspecified state.
        handler = std::move(cancellationHandler_);
        cancellationHandler_ = nullptr;
    }
    std::vector<Child> children;
    {
        std::lock_guard lock(mutex_);
        // Copied after cancelled_ was set. A child added before the copy is cancelled below, and a
        // later one is cancelled by addChild(), which sees the flag. If both happen, the second
        // cancel() returns at once.
        children = children_;
    }
    notify(Key::cancelled);
    if (handler) handler();
    for (auto& child : children)
        child.progress->cancel();
}

void Progress::addChild(const std::shared_ptr<Progress>& child, int64_t inUnitCount) {
    // A progress that held itself as a child would recurse without end in fractionCompleted().
    if (!child || child.get() == this) return;
    bool cancelled;
    {
        std::lock_guard lock(mutex_);
        cancelled = cancelled_;
        children_.push_back({child, inUnitCount});
    }
    {
        // The entry is in children_ before the back link is set, so a report that comes through
        // the link finds it. Anything the child did before the link existed is picked up by the
        // childChanged() call at the end.
        std::lock_guard lock(child->mutex_);
        child->parent_ = weak_from_this();
    }
    if (cancelled) child->cancel();
    // One that is already done counts at once.
    childChanged(child.get());
}

void Progress::becomeCurrent(int64_t pendingUnitCount) {
    // shared_from_this() needs a shared owner, which make() provides. Every call has to be matched
    // by resignCurrent() on the same thread.
    currentScopes.push_back({shared_from_this(), pendingUnitCount});
}

void Progress::resignCurrent() {
    assert(!currentScopes.empty() && currentScopes.back().progress.get() == this);
    // With asserts compiled out, a resign out of order is ignored and leaves the scopes as they
    // are.
    if (currentScopes.empty() || currentScopes.back().progress.get() != this) return;
    CurrentScope scope = std::move(currentScopes.back());
    // Popped before the count changes, so observers told of the change already see the outer scope
    // as current.
    currentScopes.pop_back();
    if (scope.claimed) return;
    int64_t completed;
    {
        std::lock_guard lock(mutex_);
        completed = completed_;
    }
    // Goes through the setter, which takes the lock itself, to have observers and the parent told.
    // With 3 completed and 5 pending units unclaimed, the count becomes 8.
    setCompletedUnitCount(completed + scope.pendingUnitCount);
}

std::shared_ptr<Progress> Progress::current() {
    return currentScopes.empty() ? nullptr : currentScopes.back().progress;
}

void Progress::reportToParent() {
    std::shared_ptr<Progress> parent;
    {
        std::lock_guard lock(mutex_);
        // The strong pointer keeps the parent alive during the call below; a parent that is gone
        // is skipped.
        parent = parent_.lock();
    }
    if (parent) parent->childChanged(this);
}

void Progress::childChanged(const Progress* child) {
    // Asked before this progress's lock is taken, because isFinished() locks the child.
    bool finished = child->isFinished();
    int64_t units = 0;
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const Child& c) { return c.progress.get() == child; });
        if (it != children_.end()) {
            found = true;
            units = it->units;
            // A finished child's units become this progress's own; it is let go.
            if (finished) {
                children_.erase(it);
                // The erase and the addition share one lock, so units are counted once: a second
                // report from the finished child finds no entry and returns. A child worth 4 units
                // takes a count of 2 to 6.
                completed_ += units;
            }
        }
    }
    if (!found) return;
    if (finished) {
        notify(Key::completedUnitCount);
        reportToParent();
    } else {
        notify(Key::fractionCompleted);
        reportToParent();
    }
}

void Progress::setCancellationHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        // cancel() sets the flag and takes the handler under this same lock, so a handler is
        // either stored in time for it or run here.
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
    // Tokens start at 1, which leaves 0 free to mean "no observation" in ProgressObservation. The
    // map is ordered by token, so observers are called in the order they were added.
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
        // Copies the shared pointers so that observers can add or remove observers while being
        // called. One removed during the round may still get this call.
        std::lock_guard lock(mutex_);
        for (auto& [token, observer] : observers_)
            observers.push_back(observer);
    }
    for (auto& observer : observers)
        (*observer)(*this, key);
}

ProgressObservation::ProgressObservation(std::weak_ptr<Progress> progress, uint64_t token)
    : progress_(std::move(progress)), token_(token) {}

// Zeroing the source's token keeps its destructor from removing the observer that now belongs to
// this object.
ProgressObservation::ProgressObservation(ProgressObservation&& other) noexcept
    : progress_(std::move(other.progress_)), token_(std::exchange(other.token_, 0)) {}

ProgressObservation& ProgressObservation::operator=(ProgressObservation&& other) noexcept {
    if (this != &other) {
        // Ends the observation held so far; otherwise its observer would stay registered with no
        // token left to remove it.
        invalidate();
        progress_ = std::move(other.progress_);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

ProgressObservation::~ProgressObservation() { invalidate(); }

void ProgressObservation::invalidate() {
    if (token_ == 0) return;
    if (auto progress = progress_.lock()) progress->removeObserver(token_);
    token_ = 0;
    progress_.reset();
}

ProgressObservation Progress::observeFractionCompleted(std::function<void(Progress&, std::optional<double>)> handler) {
    auto token = addObserver([handler = std::move(handler)](Progress& progress, Key key) {
        if (key == Key::completedUnitCount || key == Key::totalUnitCount || key == Key::fractionCompleted)
            handler(progress, progress.fractionCompleted());
    });
    // The caller must keep the result, since its destructor removes the observer. It holds the
    // progress weakly and does not keep it alive.
    return ProgressObservation(weak_from_this(), token);
}

namespace {

// The last value an observation saw, for the old value of the next change.
template <class T> struct LastSeen {
    std::mutex mutex;
    T value;
    T exchange(T next) {
        std::lock_guard lock(mutex);
        return std::exchange(value, next);
    }
};

} // namespace

ProgressObservation Progress::observeCompletedUnitCount(
    std::function<void(Progress&, std::optional<int64_t>, std::optional<int64_t>)> handler) {
    // Shared, because a std::function must be copyable and the mutex inside is not.
    auto seen = std::make_shared<LastSeen<int64_t>>();
    seen->value = completedUnitCount();
    auto token = addObserver([handler = std::move(handler), seen](Progress& progress, Key key) {
        if (key != Key::completedUnitCount) return;
        auto now = progress.completedUnitCount();
        // Starting at 0, setting 3 and then 5 gives the handler (3, old 0) and then (5, old 3).
        handler(progress, now, seen->exchange(now));
    });
    return ProgressObservation(weak_from_this(), token);
}

ProgressObservation Progress::observeIsCancelled(
    std::function<void(Progress&, std::optional<bool>, std::optional<bool>)> handler) {
    auto seen = std::make_shared<LastSeen<bool>>();
    seen->value = isCancelled();
    auto token = addObserver([handler = std::move(handler), seen](Progress& progress, Key key) {
        if (key != Key::cancelled) return;
        auto now = progress.isCancelled();
        handler(progress, now, seen->exchange(now));
    });
    return ProgressObservation(weak_from_this(), token);
}

bool Progress::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void Progress::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void Progress::resume() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
        // Copied, not moved, so the handler runs at every resume(), also when the progress was not
        // paused.
        handler = resumingHandler_;
    }
    if (handler) handler();
}

void Progress::setResumingHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    resumingHandler_ = std::move(handler);
}
