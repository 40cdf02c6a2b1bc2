/*
 * Schedules local notifications and shows them on a desktop through D-Bus. A request enters
 * through add(), waits in pending_ as a main-queue work item, and deliver() moves it to delivered_
 * when its delay has run. From there the delegate picks the options while the app is active, or a
 * fixed set applies, and present() writes the badge and calls the bus. mutex_ guards the lists,
 * the delegate and the last result; it is not recursive, so delegate calls and the bus call are
 * made with it released.
 */
#include "Platform/UserNotifications/UNUserNotificationCenter.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/UIKit/UIApplication.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdio>

namespace {

// Shows one notification through org.freedesktop.Notifications; false when there is no
// session bus or nothing answers within a second.
bool showOnDesktop(const UNNotificationContent& content) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return false;
    // Each call opens its own connection and closes it here on every return path. The message
    // below is declared later, so it is released before the bus.
    std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> bus(raw, sd_bus_flush_close_unref);
    sd_bus_message* rawCall = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &rawCall, "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                       "Notify") < 0)
        return false;
    std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> call(rawCall, sd_bus_message_unref);
    std::string summary = content.title.empty() ? "Lumora" : content.title;
    std::string body = content.subtitle.empty() ? content.body : content.subtitle + "\n" + content.body;
    // The signature reads: app name, replaces-id 0 (a new notification), icon, summary, body,
    // action array, hint map, expiry. The two zeros before -1 are the element counts of the empty
    // action and hint arrays.
    if (sd_bus_message_append(call.get(), "susssasa{sv}i", "Lumora", 0u, "", summary.c_str(), body.c_str(), 0, 0,
                              -1) < 0)
        return false;
    sd_bus_message* rawReply = nullptr;
    // The timeout is in microseconds. The call blocks its thread, here the main queue's, until the
    // reply or the timeout.
    int r = sd_bus_call(bus.get(), call.get(), 1'000'000, nullptr, &rawReply);
    // Only success or failure matters, so the reply is released unread; it stays null when the
    // call fails.
    if (rawReply) sd_bus_message_unref(rawReply);
    return r >= 0;
}

} // namespace

UNUserNotificationCenter& UNUserNotificationCenter::current() {
    // Built on the first call and kept until the process exits, which lets queued work capture a
    // plain this.
    static UNUserNotificationCenter center;
    return center;
}

void UNUserNotificationCenter::setDelegate(std::weak_ptr<UNUserNotificationCenterDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<UNUserNotificationCenterDelegate> UNUserNotificationCenter::delegate() const {
    std::lock_guard lock(mutex_);
    // Null once the owner has let go of the delegate; otherwise the returned pointer keeps it
    // alive during the caller's use.
    return delegate_.lock();
}

void UNUserNotificationCenter::requestAuthorization(unsigned,
                                                    std::function<void(bool, std::optional<NSError>)> completion) {
    // Invoking an empty std::function would throw later on the queue.
    if (!completion) return;
    DispatchQueue::main()->async([completion] { completion(true, std::nullopt); });
}

void UNUserNotificationCenter::add(const UNNotificationRequest& request,
                                   std::function<void(std::optional<NSError>)> completion) {
    auto finish = [completion](std::optional<NSError> error) {
        // Posted rather than called, so the completion does not run inside add() and may call the
        // centre freely.
        if (completion) DispatchQueue::main()->async([completion, error] { completion(error); });
    };
    // Refused before pending_ is touched, so an earlier request with the same identifier stays
    // scheduled. Repeating every 5 s fails here; exactly 60 s passes.
    if (request.trigger && request.trigger->repeats && request.trigger->timeInterval < 60) {
        finish(NSError("UNErrorDomain", 1, {{NSLocalizedDescriptionKey, "time interval must be at least 60 if repeating"}}));
        return;
    }
    // Without a trigger, or with a negative interval, the delay is 0; delivery still goes through
    // the queue.
    double delay = request.trigger ? std::max(0.0, request.trigger->timeInterval) : 0;
    // The request is captured by value because the caller's object may be gone when the work runs.
    auto work = DispatchWorkItem::make([this, request] { deliver(request); });
    {
        std::lock_guard lock(mutex_);
        // The old work must be cancelled as well as erased: the queue was handed the same item,
        // and erasing only drops this list's reference.
        for (auto& p : pending_)
            if (p.request.identifier == request.identifier) p.work->cancel();
        std::erase_if(pending_, [&](const Pending& p) { return p.request.identifier == request.identifier; });
        pending_.push_back({request, work});
    }
    // Scheduled after the entry is in pending_. The other way round, a zero delay could deliver
    // first and leave an entry that nothing removes.
    DispatchQueue::main()->asyncAfter(delay, work);
    finish(std::nullopt);
}

void UNUserNotificationCenter::deliver(const UNNotificationRequest& request) {
    UNNotification notification{request, Clock::currentTime()};
    {
        std::lock_guard lock(mutex_);
        std::erase_if(pending_, [&](const Pending& p) { return p.request.identifier == request.identifier; });
        // A redelivered identifier replaces its older record and moves to the end of the list.
        std::erase_if(delivered_, [&](const UNNotification& n) { return n.request.identifier == request.identifier; });
        delivered_.push_back(notification);
    }
    // Fetched after the block above has released mutex_, since delegate() locks it again.
    auto delegate = this->delegate();
    // In front the delegate decides how it shows; otherwise the system shows it whole.
    if (UIApplication::shared().applicationState == UIApplicationState::active) {
        if (!delegate) return;
        delegate->willPresentNotification(notification, [this, notification](unsigned options) {
            // The delegate may answer late or from another thread, so presenting hops back to the
            // main queue with its own copy of the notification.
            DispatchQueue::main()->async([this, notification, options] { present(notification, options); });
        });
    } else {
        present(notification, UNNotificationPresentationOptionBadge | UNNotificationPresentationOptionSound |
                                  UNNotificationPresentationOptionBanner);
    }
}

void UNUserNotificationCenter::present(const UNNotification& notification, unsigned options) {
    const auto& content = notification.request.content;
    // A request without a badge leaves the icon's number alone, while a badge of 0 is written and
    // clears it.
    if ((options & UNNotificationPresentationOptionBadge) && content.badge)
        UIApplication::shared().applicationIconBadgeNumber = *content.badge;
    // With badge or sound alone nothing goes to the desktop, and lastShownOnDesktop_ keeps its
    // earlier value.
    if (!(options & (UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionAlert |
                     UNNotificationPresentationOptionList)))
        return;
    bool shown = showOnDesktop(content);
    if (!shown)
        std::fprintf(stderr, "[UserNotifications] no notification service; recorded \"%s\": %s\n",
                     notification.request.identifier.c_str(), content.body.c_str());
    // Locked only now, so other threads are not held up while the bus call waits.
    std::lock_guard lock(mutex_);
    lastShownOnDesktop_ = shown;
}

void UNUserNotificationCenter::setBadgeCount(long count, std::function<void(std::optional<NSError>)> completion) {
    DispatchQueue::main()->async([count, completion] {
        UIApplication::shared().applicationIconBadgeNumber = count;
        if (completion) completion(std::nullopt);
    });
}

std::vector<UNNotification> UNUserNotificationCenter::deliveredNotifications() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

std::vector<UNNotificationRequest> UNUserNotificationCenter::pendingNotificationRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<UNNotificationRequest> requests;
    for (auto& p : pending_) requests.push_back(p.request);
    return requests;
}

void UNUserNotificationCenter::removeAllDeliveredNotifications() {
    std::lock_guard lock(mutex_);
    delivered_.clear();
}

bool UNUserNotificationCenter::respond(const std::string& identifier, const std::string& actionIdentifier) {
    // Copied out under the lock so that the delegate can be called without it.
    std::optional<UNNotification> found;
    {
        std::lock_guard lock(mutex_);
        for (auto& n : delivered_)
            if (n.request.identifier == identifier) found = n;
    }
    if (!found) return false;
    // A missing delegate does not change the result: true says only that the notification was
    // found.
    if (auto delegate = this->delegate()) delegate->didReceiveNotificationResponse({*found, actionIdentifier}, [] {});
    return true;
}

bool UNUserNotificationCenter::lastShownOnDesktop() const {
    std::lock_guard lock(mutex_);
    return lastShownOnDesktop_;
}

void UNUserNotificationCenter::resetForTesting() {
    std::lock_guard lock(mutex_);
    // Cancelled so that work queued by one test does not deliver during the next.
    for (auto& p : pending_) p.work->cancel();
    pending_.clear();
    delivered_.clear();
    delegate_.reset();
    lastShownOnDesktop_ = false;
}
