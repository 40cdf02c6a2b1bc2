#pragma once
// The app's scene as the UI kit and the areas above it see it: the connected window scene, its
// main window and the blocking screen of the first upload. The application's delegate carries it
// (App/Launch), so that it is found wherever a delegate is installed, tests' included. Main thread
// only.

#include <memory>

class UIViewController;
class UIWindow;
class UIWindowScene;

class AppSceneState {
public:
    virtual ~AppSceneState() = default;

    // The application's delegate as this state; nullptr before launch or in a process whose
    // delegate is something else.
    static std::shared_ptr<AppSceneState> shared();

    std::weak_ptr<UIWindowScene> connectedWindowScene;
    std::shared_ptr<UIViewController> migrateBlockVC;

    // The first normal-level window of the connected scene in the scene's window order;
    // nullptr before the scene connects or when it has none.
    virtual std::shared_ptr<UIWindow> mainWindow() const;
};
