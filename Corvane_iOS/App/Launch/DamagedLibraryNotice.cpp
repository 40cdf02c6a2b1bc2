#include "Corvane_iOS/App/Launch/DamagedLibraryNotice.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"

namespace DamagedLibraryNotice {

std::string message(const CoreDataStack::DamagedStore& store) {
    std::string text = localized("Library.Alert.DamagedStore.Message");
    for (const std::string& value : {store.reason, store.keptAt}) {
        auto at = text.find("%@");
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
    }
    return text;
}

bool show(const CoreDataStack& stack) {
    const auto& damaged = stack.damagedStore();
    if (!damaged) return false;
    CXAlert::show(localized("Library.Alert.DamagedStore.Title"), message(*damaged), CXAlertType::error,
                  std::nullopt, std::nullopt, std::nullopt, false);
    return true;
}

void showIfNeeded() {
    static bool shown = false;
    if (!shown) shown = show(LocalDBManager::shared().coreDataStack());
}

} // namespace DamagedLibraryNotice
