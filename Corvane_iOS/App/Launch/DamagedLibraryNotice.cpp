/*
 * Turns a damaged library store or a set-aside sync store into a localized message, then logs it
 * and shows it as an alert. showIfNeeded drives this: it checks the library store, subscribes to
 * later sync-store notifications, then checks for a sync store already set aside. Function-level
 * statics carry what was already told from one call to the next.
 */
#include "Corvane_iOS/App/Launch/DamagedLibraryNotice.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <any>
#include <set>

namespace DamagedLibraryNotice {

namespace {

// Fills the "%@" marks from left to right, reason first: "Damaged (%@), kept at %@" with "bad
// page" and "/a.db" gives "Damaged (bad page), kept at /a.db". Translations must keep that order;
// a text with a single mark shows the reason alone.
std::string filled(const char* key, const std::string& reason, const std::string& keptAt) {
    std::string text = localized(key);
    for (const std::string& value : {reason, keptAt}) {
        auto at = text.find("%@");
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
    }
    return text;
}

// The alert, and the same words in the log: the user may send the log, not a screenshot.
void tell(const char* titleKey, const std::string& text) {
    CXLogger::error(localized(titleKey) + ": " + text);
    CXAlert::show(localized(titleKey), text, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt,
                  false);
}

// The pointer form of any_cast gives null instead of throwing, so a missing key and a value of
// another type both end as an empty string.
std::string text(const Notification& notification, const char* key) {
    auto found = notification.userInfo.find(key);
    if (found == notification.userInfo.end()) return {};
    auto value = std::any_cast<std::string>(&found->second);
    return value ? *value : std::string();
}

} // namespace

std::string message(const CoreDataStack::DamagedStore& store) {
    return filled("Library.Alert.DamagedStore.Message", store.reason, store.keptAt);
}

std::string message(const CKStoreSetAside& store) {
    return filled("Sync.Alert.DamagedStore.Message", store.reason, store.keptAt);
}

bool show(const CoreDataStack& stack) {
    const auto& damaged = stack.damagedStore();
    if (!damaged) return false;
    tell("Library.Alert.DamagedStore.Title", message(*damaged));
    return true;
}

void show(const CKStoreSetAside& store) {
    tell("Sync.Alert.DamagedStore.Title", message(store));
}

void showIfNeeded() {
    static bool shown = false;
    // Set only once an alert was shown, so a call that finds no damage leaves the check open for
    // the next call.
    if (!shown) shown = show(LocalDBManager::shared().coreDataStack());

    // Each set-aside file once: the notification may follow the check below for the same file.
    static std::set<std::string> told;
    // `told` is static, so the copy of this lambda held by the observer and the direct call below
    // share one set, keyed by the kept file's path.
    auto tellOnce = [](const CKStoreSetAside& store) {
        if (told.insert(store.keptAt).second) show(store);
    };
    static bool observing = false;
    if (!observing) {
        observing = true;
        NotificationCenter::defaultCenter()->addObserver(
            CKStoreSetAsideNotification, nullptr, DispatchQueue::main(),
            [tellOnce](const Notification& notification) {
                tellOnce(CKStoreSetAside{text(notification, "keptAt"), text(notification, "reason")});
            });
    }
    // Checked after subscribing, so a store set aside between the two steps is not missed.
    if (auto store = CKContainer::storeSetAside()) tellOnce(*store);
}

} // namespace DamagedLibraryNotice
