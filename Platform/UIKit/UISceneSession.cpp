#include "Platform/UIKit/UISceneSession.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <map>
#include <utility>
#include <vector>

namespace {

std::map<std::pair<UISceneSessionRole, std::string>, UISceneManifest::Factory>& manifest() {
    static std::map<std::pair<UISceneSessionRole, std::string>, UISceneManifest::Factory> entries;
    return entries;
}

struct Session {
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UISceneDelegate> delegate;
};

std::vector<Session>& sessions() {
    static std::vector<Session> all;
    return all;
}

} // namespace

void UISceneManifest::registerDelegate(UISceneSessionRole role, const std::string& configuration, Factory factory) {
    manifest()[{role, configuration}] = std::move(factory);
}

std::shared_ptr<UIWindowScene> UISceneSessions::connectExternalDisplay(const std::shared_ptr<UIScreen>& screen) {
    const auto role = UISceneSessionRole::windowExternalDisplayNonInteractive;
    auto app = UIApplication::shared().delegate;
    std::string configuration = app ? app->configurationNameForConnectingSceneSession(role) : "Default Configuration";
    auto entry = manifest().find({role, configuration});
    if (entry == manifest().end() || !entry->second) return nullptr;
    auto scene = UIWindowScene::make(screen ? screen->bounds().size : CGSize{1920, 1080});
    scene->role = role;
    scene->screen = screen;
    auto delegate = entry->second();
    sessions().push_back({scene, delegate});
    if (delegate) {
        delegate->sceneWillConnect(scene);
        delegate->sceneDidBecomeActive(scene);
    }
    return scene;
}

void UISceneSessions::disconnect(const std::shared_ptr<UIWindowScene>& scene) {
    auto& all = sessions();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->scene != scene) continue;
        Session session = *it;
        all.erase(it);
        if (session.delegate) session.delegate->sceneDidDisconnect(scene);
        return;
    }
}

std::shared_ptr<UISceneDelegate> UISceneSessions::delegate(const UIWindowScene& scene) {
    for (const auto& session : sessions())
        if (session.scene.get() == &scene) return session.delegate;
    return nullptr;
}
