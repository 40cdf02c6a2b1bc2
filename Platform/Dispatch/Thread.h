#pragma once
// Named threads with a chosen stack size. Names are cut to the 15 characters Linux keeps.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class Thread {
public:
    // stackSize 0 takes the system default; others are rounded up to whole pages and the
    // system minimum.
    Thread(std::string name, std::function<void()> body, size_t stackSize = 0);
    // Joins a started thread that was neither joined nor detached.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the thread could not be created (the reason is logged).
    bool start();
    void join();
    void detach();
    bool joinable() const;
    const std::string& name() const { return name_; }

    // Starts a detached thread; false when it could not be created.
    static bool detach(std::string name, size_t stackSize, std::function<void()> body);
    static bool isMainThread();
    static std::string currentName();
    static void setCurrentName(const std::string& name);
    // The calling thread's stack size in bytes.
    static size_t currentStackSize();
    // Real-time sleep of the calling thread (not the process clock: use asyncAfter or a Timer
    // for delays that tests should control).
    static void sleep(double seconds);

private:
    std::string name_;
    std::function<void()> body_;
    size_t stackSize_;
    unsigned long handle_ = 0;
    bool started_ = false;
    bool joinedOrDetached_ = false;
};
