#pragma once
// A view animation that can start late and be stopped where it is: its block runs when it
// starts (after the delay), through the view animations of the shared clock. Stopping without
// finishing leaves the animated properties at what is on screen and runs no completion.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

class DispatchWorkItem;

class UIViewPropertyAnimator : public std::enable_shared_from_this<UIViewPropertyAnimator> {
public:
    enum class Position { end, start, current };

    // `curve` is one of UIViewAnimationOptions' curve values.
    static std::shared_ptr<UIViewPropertyAnimator> make(double duration, unsigned curve, std::function<void()> animations);
    UIViewPropertyAnimator(double duration, unsigned curve, std::function<void()> animations);
    ~UIViewPropertyAnimator();

    void addCompletion(std::function<void(Position)> completion);
    void startAnimation(double afterDelay = 0);
    // `withoutFinishing` true: the properties stay where they are now and no completion runs.
    // false: they jump to their end values and the completions are told `end`.
    void stopAnimation(bool withoutFinishing);
    // Started (waiting for its delay or moving) and neither done nor stopped.
    bool isRunning() const { return running_; }

private:
    void run();
    void finish(Position position);
    double duration_;
    unsigned curve_;
    std::function<void()> animations_;
    std::vector<std::function<void(Position)>> completions_;
    std::shared_ptr<DispatchWorkItem> pendingStart_;
    struct Touched;
    std::unique_ptr<Touched> touched_;
    bool running_ = false;
    bool started_ = false;
};
