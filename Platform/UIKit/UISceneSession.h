#pragma once
// Scenes beyond the app's own window: a second display shows as a window scene of the
// external-display role. Connecting one asks the application's delegate which configuration
// serves it; the scene manifest names the delegate class of each configuration and role. The
// delegate hears the connection, the scene becoming active and its disconnection. The host
// (or a test) connects and disconnects these scenes. Main thread only.

#include <functional>
#include <memory>
#include <string>

class UIScreen;
class UIWindowScene;

enum class UISceneSessionRole { windowApplication, windowExternalDisplayNonInteractive };

class UISceneDelegate {
public:
    virtual ~UISceneDelegate() = default;
    virtual void sceneWillConnect(const std::shared_ptr<UIWindowScene>& scene) {}
    virtual void sceneDidBecomeActive(const std::shared_ptr<UIWindowScene>& scene) {}
    virtual void sceneDidDisconnect(const std::shared_ptr<UIWindowScene>& scene) {}
};

namespace UISceneManifest {
using Factory = std::function<std::shared_ptr<UISceneDelegate>()>;
// The delegate class serving `configuration` for `role`.
void registerDelegate(UISceneSessionRole role, const std::string& configuration, Factory factory);
} // namespace UISceneManifest

namespace UISceneSessions {
// A display attached: a scene of the display's size and the external-display role, whose
// delegate (from the app's configuration and the manifest) hears it connect and become
// active. The scene is returned; none when no delegate serves the configuration.
std::shared_ptr<UIWindowScene> connectExternalDisplay(const std::shared_ptr<UIScreen>& screen);
// The display went away: its scene's delegate hears the disconnection and the scene is dropped.
void disconnect(const std::shared_ptr<UIWindowScene>& scene);
// The delegate serving a connected scene, if any.
std::shared_ptr<UISceneDelegate> delegate(const UIWindowScene& scene);
} // namespace UISceneSessions
