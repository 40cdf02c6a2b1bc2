#include "Platform/UIKit/UIScreen.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<UIScreen>>& list() {
    static std::vector<std::shared_ptr<UIScreen>> screens{std::make_shared<UIScreen>(CGSize{390, 844})};
    return screens;
}

} // namespace

std::shared_ptr<UIScreen> UIScreen::main() {
    std::lock_guard guard(lock());
    return list().front();
}

std::vector<std::shared_ptr<UIScreen>> UIScreen::screens() {
    std::lock_guard guard(lock());
    return list();
}

std::shared_ptr<UIScreen> UIScreen::attach(CGSize size) {
    auto screen = std::make_shared<UIScreen>(size);
    std::lock_guard guard(lock());
    list().push_back(screen);
    return screen;
}

void UIScreen::detach(const std::shared_ptr<UIScreen>& screen) {
    std::lock_guard guard(lock());
    auto& screens = list();
    // The main screen stays.
    if (!screens.empty() && screen == screens.front()) return;
    screens.erase(std::remove(screens.begin(), screens.end(), screen), screens.end());
}

CGRect UIScreen::bounds() const {
    std::lock_guard guard(lock());
    return {0, 0, size_.width, size_.height};
}

void UIScreen::setBounds(CGSize size) {
    std::lock_guard guard(lock());
    size_ = size;
}

double UIScreen::brightness() const {
    std::lock_guard guard(lock());
    return brightness_;
}

void UIScreen::setBrightness(double value) {
    value = std::clamp(value, 0.0, 1.0);
    {
        std::lock_guard guard(lock());
        if (brightness_ == value) return;
        brightness_ = value;
    }
    NotificationCenter::defaultCenter()->post(UIScreenBrightnessDidChangeNotification, weak_from_this().lock());
}
