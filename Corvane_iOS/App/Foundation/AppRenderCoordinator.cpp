#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"

#include "Platform/UIKit/UIScreen.h"

#include <new>

AppRenderCoordinator::AppRenderCoordinator() : mainScale(UIScreen::main()->scale()) {}

AppRenderCoordinator& AppRenderCoordinator::shared() {
    // Built in static storage on first use (the initialisation is thread-safe) and never torn
    // down, so no exit-time destructor runs while other threads may still use it.
    alignas(AppRenderCoordinator) static unsigned char storage[sizeof(AppRenderCoordinator)];
    static AppRenderCoordinator* const coordinator = ::new (storage) AppRenderCoordinator();
    return *coordinator;
}
