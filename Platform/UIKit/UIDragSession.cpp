/*
 * Keeps the running drag in one weak pointer, so whoever runs the drag must own its session; once
 * the last owner lets go, no drag is running.
 */
#include "Platform/UIKit/UIDragSession.h"

namespace {
std::weak_ptr<UIDragSession>& running() {
    static std::weak_ptr<UIDragSession> session;
    return session;
}
} // namespace

std::shared_ptr<UIDragSession> UIDragSession::current() { return running().lock(); }

void UIDragSession::setCurrent(const std::shared_ptr<UIDragSession>& session) { running() = session; }

bool UIDragSession::cancelCurrent() {
    auto session = current();
    if (!session) return false;
    running().reset();
    // Taking the callback out of the session first means it can run only once.
    if (auto cancel = std::exchange(session->onCancel, nullptr)) cancel();
    return true;
}
