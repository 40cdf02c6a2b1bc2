#include "Platform/Foundation/UndoManager.h"

std::deque<UndoManager::Group>& UndoManager::registrationStack() {
    return undoing_ ? redoStack_ : undoStack_;
}

void UndoManager::beginUndoGrouping() {
    std::lock_guard lock(mutex_);
    openGroups().emplace_back();
}

void UndoManager::endUndoGrouping() {
    std::lock_guard lock(mutex_);
    auto& open = openGroups();
    if (open.empty()) return;
    Group group = std::move(open.back());
    open.pop_back();
    if (open.empty()) open_.erase(std::this_thread::get_id());
    if (group.actions.empty()) return;
    if (auto it = open_.find(std::this_thread::get_id()); it != open_.end() && !it->second.empty()) {
        // A nested group becomes part of its parent.
        auto& parent = it->second.back();
        for (auto& action : group.actions)
            parent.actions.push_back(std::move(action));
        if (parent.name.empty()) parent.name = group.name;
        return;
    }
    auto& stack = registrationStack();
    stack.push_back(std::move(group));
    if (!undoing_ && !redoing_) redoStack_.clear();
    trim(stack);
}

int UndoManager::groupingLevel() const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(std::this_thread::get_id());
    return it == open_.end() ? 0 : int(it->second.size());
}

void UndoManager::registerUndo(std::shared_ptr<void> target, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(std::this_thread::get_id()); it != open_.end() && !it->second.empty()) {
        it->second.back().actions.push_back({std::move(target), std::move(action)});
        return;
    }
    Group group;
    group.actions.push_back({std::move(target), std::move(action)});
    auto& stack = registrationStack();
    stack.push_back(std::move(group));
    if (!undoing_ && !redoing_) redoStack_.clear();
    trim(stack);
}

void UndoManager::setActionName(std::string name) {
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(std::this_thread::get_id()); it != open_.end() && !it->second.empty())
        it->second.back().name = std::move(name);
    else if (!registrationStack().empty())
        registrationStack().back().name = std::move(name);
}

std::string UndoManager::undoActionName() const {
    std::lock_guard lock(mutex_);
    return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const {
    std::lock_guard lock(mutex_);
    return redoStack_.empty() ? std::string() : redoStack_.back().name;
}

bool UndoManager::canUndo() const {
    std::lock_guard lock(mutex_);
    return !undoStack_.empty();
}

bool UndoManager::canRedo() const {
    std::lock_guard lock(mutex_);
    return !redoStack_.empty();
}

void UndoManager::perform(bool undoing) {
    Group group;
    {
        std::lock_guard lock(mutex_);
        auto& stack = undoing ? undoStack_ : redoStack_;
        if (stack.empty() || undoing_ || redoing_) return;
        group = std::move(stack.back());
        stack.pop_back();
        (undoing ? undoing_ : redoing_) = true;
        openGroups().emplace_back();
        openGroups().back().name = group.name;
    }
    // Last registered, first undone.
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        it->run();
    std::lock_guard lock(mutex_);
    auto& open = openGroups();
    Group inverse = std::move(open.back());
    open.pop_back();
    if (open.empty()) open_.erase(std::this_thread::get_id());
    if (!inverse.actions.empty()) {
        auto& other = undoing ? redoStack_ : undoStack_;
        other.push_back(std::move(inverse));
        trim(other);
    }
    (undoing ? undoing_ : redoing_) = false;
}

void UndoManager::undo() {
    perform(true);
}
void UndoManager::redo() {
    perform(false);
}

bool UndoManager::isUndoing() const {
    std::lock_guard lock(mutex_);
    return undoing_;
}

bool UndoManager::isRedoing() const {
    std::lock_guard lock(mutex_);
    return redoing_;
}

size_t UndoManager::levelsOfUndo() const {
    std::lock_guard lock(mutex_);
    return levels_;
}

void UndoManager::setLevelsOfUndo(size_t levels) {
    std::lock_guard lock(mutex_);
    levels_ = levels;
    trim(undoStack_);
    trim(redoStack_);
}

void UndoManager::removeAllActions() {
    std::lock_guard lock(mutex_);
    undoStack_.clear();
    redoStack_.clear();
    open_.clear();
}

void UndoManager::trim(std::deque<Group>& stack) {
    if (levels_ == 0) return;
    while (stack.size() > levels_)
        stack.pop_front();
}
