#include "Corvane_iOS/Model/SharedSettings.h"

#include "Corvane_iOS/App/Foundation/LocalLanguage.h"

#include <mutex>

namespace {

std::mutex observerMutex;
std::function<void(const std::string&)>& creditTimeObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

std::optional<double> storedDouble(const char* key) {
    auto value = UserDefaults::standard()->object(key);
    if (!value || !value->isNumber()) return std::nullopt;
    return value->doubleValue();
}

void notifyCreditTime(const std::string& key) {
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(observerMutex);
        observer = creditTimeObserver();
    }
    if (observer) observer(key);
}

} // namespace

void SharedSettings::store(const PropertyListValue& value, const std::string& key) {
    auto defaults = UserDefaults::standard();
    defaults->set(value, key);
    defaults->synchronize();
}

std::string SharedSettings::localLanguageCode() {
    return LocalLanguage(storedLocalLanguageType()).requestLanguage();
}

std::optional<Date> SharedSettings::lastCorvaneUpdateDate() {
    return UserDefaults::standard()->date(lastCorvaneUpdateDateKey);
}

void SharedSettings::setLastCorvaneUpdateDate(std::optional<Date> date) {
    auto defaults = UserDefaults::standard();
    if (date)
        defaults->set(*date, lastCorvaneUpdateDateKey);
    else
        defaults->removeObject(lastCorvaneUpdateDateKey);
    defaults->synchronize();
}

std::optional<Date> SharedSettings::lastCloudSyncDate() {
    return UserDefaults::standard()->date(lastCloudSyncDateKey);
}

void SharedSettings::setLastCloudSyncDate(std::optional<Date> date) {
    auto defaults = UserDefaults::standard();
    if (date)
        defaults->set(*date, lastCloudSyncDateKey);
    else
        defaults->removeObject(lastCloudSyncDateKey);
    defaults->synchronize();
}

std::optional<double> SharedSettings::customIntroCreditTime() {
    return storedDouble(customIntroCreditTimeKey);
}

void SharedSettings::setCustomIntroCreditTime(double seconds) {
    store(PropertyListValue(seconds), customIntroCreditTimeKey);
    notifyCreditTime(customIntroCreditTimeKey);
}

std::optional<double> SharedSettings::customEndCreditTime() {
    return storedDouble(customEndCreditTimeKey);
}

void SharedSettings::setCustomEndCreditTime(double seconds) {
    store(PropertyListValue(seconds), customEndCreditTimeKey);
    notifyCreditTime(customEndCreditTimeKey);
}

void SharedSettings::setCreditTimeObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard lock(observerMutex);
    creditTimeObserver() = std::move(observer);
}
