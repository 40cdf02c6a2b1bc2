#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"

AppRenderCoordinator& AppRenderCoordinator::shared() {
    static AppRenderCoordinator coordinator;
    return coordinator;
}
