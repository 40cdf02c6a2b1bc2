#include "Platform/UIKit/UIScreen.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <algorithm>
#include <atomic>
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

// The main screen's scale, written on the main thread from the connected scenes.
std::atomic<double>& mainScale() {
    static std::atomic<double> scale{1};
    return scale;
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

double UIScreen::scale() const {
    if (this != main().get()) return 1;
    return mainScale().load();
}

void UIScreen::mainSceneScaleMayHaveChanged() {
    const auto mainScreen = main();
    double scale = 1;
    for (const auto& scene : UIApplication::shared().connectedScenes())
        if (scene && (!scene->screen || scene->screen == mainScreen)) {
            scale = scene->scale();
            break;
        }
    mainScale().store(scale);
}
