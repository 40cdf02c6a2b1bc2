#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <thread>

TEST(UndoManager, GroupsUndoLastFirstAndRedo) {
    UndoManager manager;
    std::vector<std::string> log;
    std::function<void(std::string, std::string)> step = [&](std::string name, std::string inverse) {
        manager.registerUndo(nullptr, [&, name, inverse] {
            log.push_back("undo " + name);
            step(inverse, name); // registering while undoing fills the redo stack
        });
    };
    manager.beginUndoGrouping();
    step("a", "A");
    step("b", "B");
    manager.setActionName("Pair");
    manager.endUndoGrouping();
    EXPECT_EQ(manager.undoActionName(), "Pair");
    ASSERT_TRUE(manager.canUndo());
    manager.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo a"}));
    EXPECT_FALSE(manager.canUndo());
    ASSERT_TRUE(manager.canRedo());
    EXPECT_EQ(manager.redoActionName(), "Pair");
    manager.redo();
    EXPECT_EQ(log.size(), 4u);
    EXPECT_TRUE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
}

TEST(UndoManager, NewRegistrationClearsRedoAndLevelsDropOldest) {
    UndoManager manager;
    manager.setLevelsOfUndo(2);
    std::vector<int> undone;
    for (int i = 0; i < 3; ++i) {
        manager.registerUndo(nullptr, [&, i] {
            undone.push_back(i);
            manager.registerUndo(nullptr, [] {});
        });
        manager.setActionName("step " + std::to_string(i));
    }
    manager.undo();
    EXPECT_TRUE(manager.canRedo());
    manager.registerUndo(nullptr, [] {});
    EXPECT_FALSE(manager.canRedo());
    manager.undo(); // the fresh one
    manager.undo(); // step 1
    manager.undo(); // step 0 was dropped: nothing left
    EXPECT_EQ(undone, (std::vector<int>{2, 1}));
    EXPECT_FALSE(manager.canUndo());
}

TEST(UndoManager, KeepsTargetAliveAndEmptyGroupsAddNothing) {
    UndoManager manager;
    auto target = std::make_shared<int>(7);
    std::weak_ptr<int> weak = target;
    manager.registerUndo(target, [] {});
    target.reset();
    EXPECT_FALSE(weak.expired());
    manager.beginUndoGrouping();
    manager.endUndoGrouping();
    manager.undo();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(manager.canUndo());
    manager.removeAllActions();
    EXPECT_FALSE(manager.canRedo());
}

TEST(UndoManager, RegistrationsFromSeveralThreads) {
    UndoManager manager;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                manager.beginUndoGrouping();
                manager.registerUndo(nullptr, [] {});
                manager.endUndoGrouping();
            }
        });
    for (auto& th : threads)
        th.join();
    int count = 0;
    while (manager.canUndo()) {
        manager.undo();
        ++count;
    }
    // Each thread's groups hold only its own registration.
    EXPECT_EQ(count, 1000);
}
