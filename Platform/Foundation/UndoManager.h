#pragma once
// Undo and redo stacks of registered actions, grouped. A registration made
// outside an explicit group forms a group of its own (there is no run-loop
// event grouping here). Actions registered while an undo runs land on the
// redo stack, and the other way round. Thread-safe: groups are opened and
// closed per thread, so providers may register from their own queues while
// the screens use the same manager. Actions run on the calling thread,
// outside the lock.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UndoManager {
public:
    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;

    // `target` is kept alive as long as the registration (the object argument
    // of the platform's call); `action` runs on undo.
    void registerUndo(std::shared_ptr<void> target, std::function<void()> action);
    // Names the open group (or the last one when none is open).
    void setActionName(std::string name);
    std::string undoActionName() const;
    std::string redoActionName() const;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const;
    bool isRedoing() const;

    // 0 keeps every group; otherwise the oldest groups are dropped.
    size_t levelsOfUndo() const;
    void setLevelsOfUndo(size_t levels);
    void removeAllActions();

private:
    struct Action {
        std::shared_ptr<void> target;
        std::function<void()> run;
    };
    struct Group {
        std::vector<Action> actions;
        std::string name;
    };
    void trim(std::deque<Group>& stack);
    void perform(bool undoing);
    std::deque<Group>& registrationStack();

    mutable std::recursive_mutex mutex_;
    std::deque<Group> undoStack_;
    std::deque<Group> redoStack_;
    // Open groups per thread, innermost last.
    std::map<std::thread::id, std::vector<Group>> open_;
    std::vector<Group>& openGroups() { return open_[std::this_thread::get_id()]; }
    size_t levels_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
};
