/*
 * Asks the user before a download where a prompt is due, and fetches and shows a remote notice.
 * Two private helpers, askCellular and askAliyun, put an alert on the main queue and turn its
 * buttons into one bool; the public functions wrap them in a completion form, which hears only a
 * yes, and an answering form, which hears both. The notice travels from a global queue to the URL
 * session's callback, through whatsNewNotice, which checks and picks the texts, and then to the
 * main queue for the alert. CXDefaults holds the state shared between calls: the permission, the
 * toggle and the addresses.
 */
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace {

// Where the document and the vendor's page live: settings, with the build's defaults.
constexpr const char* whatsNewURLKey = "WhatsNewURL";
constexpr const char* defaultWhatsNewURL = "https://config.lumora.invalid/new-for-apps.json";
constexpr const char* aliyunPurchasePageKey = "AliyunThirdPartyPurchaseURL";
constexpr const char* defaultAliyunPurchasePage = "https://www.aliyundrive.com/";

// A missing "allowsCellularAccess" key counts as false, so a user who was never asked is asked.
bool needsCellularConfirmation() {
    return NetworkInfoDetector::shared().storedStatusType() == NetworkStatusType::cellular &&
           !CXDefaults::boolForKey("allowsCellularAccess", false);
}

// The alert is queued on the main queue, so this returns before the user has answered. A refusal
// stores nothing, which means the next download on mobile data asks again.
void askCellular(std::function<void(bool)> answer) {
    DispatchQueue::main()->async([answer] {
        CXAlert::show(std::nullopt, localized("DownloadManager.UI.alert.NetworkConfirm"), CXAlertType::warning,
                      std::nullopt, std::nullopt, std::nullopt, true,
                      [answer] {
                          // Stored before answering, so a further download check made inside
                          // `answer` already finds the permission and does not ask twice.
                          CXDefaults::set(true, "allowsCellularAccess");
                          answer(true);
                      },
                      [answer] { answer(false); });
    });
}

// The buttons map the other way round from askCellular: confirm leads to the purchase page and
// answers false, while cancel continues the download and answers true. The toggle only writes its
// state and does not answer, so the download still waits for one of the two buttons.
void askAliyun(std::function<void(bool)> answer) {
    DispatchQueue::main()->async([answer] {
        CXNoReminderAlert::show(
            localized("Alert.Title.Info"), localized("Aliyun.ThirdParty.Alert.Download.Msg"),
            localized("Aliyun.ThirdParty.Alert.Purchase"), localized("Aliyun.ThirdParty.Alert.ContinueDownload"),
            [answer] {
                auto page = CXDefaults::string(aliyunPurchasePageKey).value_or(defaultAliyunPurchasePage);
                // An address that does not parse opens nothing, but the caller still gets its
                // false below.
                if (auto url = URL::string(page)) UIApplication::shared().open(*url);
                answer(false);
            },
            [answer] { answer(true); },
            [](bool selected) { CXDefaults::set(selected, "isRemindAliyunDriveDownload"); });
    });
}

} // namespace

// Reads the first connected scene's interface orientation, and asks the device only while no scene
// is connected.
UIDeviceOrientation CXUtils::currentDeviceOrientation() {
    auto& scenes = UIApplication::shared().connectedScenes();
    if (scenes.empty()) return UIDevice::current().orientation();
    switch (scenes.front()->interfaceOrientation()) {
    case UIInterfaceOrientation::portrait: return UIDeviceOrientation::portrait;
    case UIInterfaceOrientation::portraitUpsideDown: return UIDeviceOrientation::portraitUpsideDown;
    case UIInterfaceOrientation::landscapeLeft: return UIDeviceOrientation::landscapeLeft;
    case UIInterfaceOrientation::landscapeRight: return UIDeviceOrientation::landscapeRight;
    default: return UIDeviceOrientation::unknown;
    }
}

// The mask alone reaches the scene, the same first scene that currentDeviceOrientation reads. With
// no scene connected the request is dropped.
void CXUtils::requestOrientation(UIDeviceOrientation, unsigned mask) {
    auto& scenes = UIApplication::shared().connectedScenes();
    if (!scenes.empty()) scenes.front()->requestGeometryUpdate(mask);
}

// When no question is needed, `completion` runs before this returns, on the caller's thread;
// otherwise it runs after the alert is answered. A refusal is silent, so a caller that must undo
// something on refusal needs the answering form.
void CXUtils::checkCellularAccessBeforeDownload(std::function<void()> completion) {
    if (!needsCellularConfirmation()) {
        if (completion) completion();
        return;
    }
    askCellular([completion](bool proceed) {
        if (proceed && completion) completion();
    });
}

// Despite the name, `answer` may run before this returns: that is the path without an alert.
void CXUtils::checkCellularAccessBeforeDownloadAsync(std::function<void(bool)> answer) {
    if (!needsCellularConfirmation()) {
        if (answer) answer(true);
        return;
    }
    askCellular([answer](bool proceed) {
        if (answer) answer(proceed);
    });
}

// Asks on every call, without looking at any stored choice. `completion` runs only if the user
// continues the download, not if the purchase page is chosen.
void CXUtils::remindAliyunThirdPartyDownloadPermission(std::function<void()> completion) {
    askAliyun([completion](bool proceed) {
        if (proceed && completion) completion();
    });
}

void CXUtils::remindAliyunThirdPartyDownloadPermissionAsync(std::function<void(bool)> answer) {
    askAliyun([answer](bool proceed) {
        if (answer) answer(proceed);
    });
}

// The flag is written first, so `then` already sees it set.
void CXUtils::setMediaServerDownloadDisclaimerShown(std::function<void()> then) {
    CXDefaults::set(true, "hasShowMediaServerDownloadDisclaimer");
    if (then) then();
}

// Walks root, `appKey`, "languages", then the first entry holding the wanted language. Only the
// exact code "zh" selects Chinese: "fr" and "zh-Hans" both read the "en" texts. That first
// matching entry decides alone; if it is unusable the result is empty and later entries are not
// tried.
std::optional<CXUtils::WhatsNewNotice> CXUtils::whatsNewNotice(const std::string& json, const std::string& appKey,
                                                               const std::string& languageCode) {
    auto root = JSONSerialization::parsed(json);
    if (!root.is_object()) return std::nullopt;
    auto app = root.find(appKey);
    if (app == root.end() || !app->is_object()) return std::nullopt;
    auto languages = app->find("languages");
    if (languages == app->end() || !languages->is_array()) return std::nullopt;
    std::string language = languageCode == "zh" ? "zh" : "en";
    for (auto& entry : *languages) {
        // The contains check must precede entry[language], because operator[] on a non-const JSON
        // object inserts a null for a missing key.
        if (!entry.is_object() || !entry.contains(language)) continue;
        auto& texts = entry[language];
        if (!texts.is_object()) return std::nullopt;
        WhatsNewNotice notice;
        // A missing key leaves its field empty for the check below to judge, while a value of
        // another type, null included, rejects the whole notice before get<std::string> could
        // throw.
        for (auto& [key, field] : {std::pair{"title", &notice.title}, std::pair{"content", &notice.content},
                                   std::pair{"url", &notice.url}, std::pair{"buttonTitle", &notice.buttonTitle}}) {
            auto it = texts.find(key);
            if (it == texts.end()) continue;
            if (!it->is_string()) return std::nullopt;
            *field = it->get<std::string>();
        }
        // One of title and content is enough, but the link and its button text are both required.
        if ((notice.title.empty() && notice.content.empty()) || notice.url.empty() || notice.buttonTitle.empty())
            return std::nullopt;
        // The link comes from the network: only a web page over TLS is opened.
        auto url = URL::string(notice.url);
        if (!url || url->scheme() != "https") {
            CXLogger::warning("[WhatsNew] notice link is not https; not shown");
            return std::nullopt;
        }
        return notice;
    }
    return std::nullopt;
}

void CXUtils::checkWhatsNew(const std::string& appKey) {
    DispatchQueue::global()->async([appKey] {
        auto address = CXDefaults::string(whatsNewURLKey).value_or(defaultWhatsNewURL);
        auto url = URL::string(address);
        if (!url) return;
        // Bypasses the caches so that a changed document is seen at the next check, with a timeout
        // of 5 seconds.
        URLRequest request(*url, URLRequest::CachePolicy::reloadIgnoringLocalAndRemoteCacheData, 5);
        // The response and error are ignored: an error page with a body goes through
        // whatsNewNotice like any document and is dropped there unless it qualifies.
        auto task = URLSession::shared()->dataTask(request, [appKey](std::optional<Data> data, auto, auto) {
            if (!data) return;
            auto notice = whatsNewNotice(data->toString(), appKey,
                                         Locale::current().languageCode().value_or(""));
            if (!notice) return;
            // The session's callback is not on the main queue, where alerts belong. The notice is
            // copied into the block because the local one is gone by the time it runs.
            DispatchQueue::main()->async([notice = *notice] {
                CXAlert::show(notice.title, notice.content, CXAlertType::info, notice.buttonTitle, std::nullopt,
                              std::nullopt, false, [link = notice.url] {
                                  if (auto url = URL::string(link)) UIApplication::shared().open(*url);
                              });
            });
        });
        // A data task is created suspended; without resume nothing is fetched.
        task->resume();
    });
}

// The response and error are not passed on, so a caller cannot tell a failed load from bytes that
// are no image.
void CXUtils::fetchData(const URL& url, std::function<void(std::shared_ptr<UIImage>)> completion) {
    auto task = URLSession::shared()->dataTask(url, [completion](std::optional<Data> data, auto, auto) {
        // Completes on failure too: a caller waiting for its image must not wait for ever.
        if (completion) completion(data ? UIImage::fromData(*data) : nullptr);
    });
    task->resume();
}

void CXUtils::sayNoBrowserOpened(const URL& url) {
    // Shown after whatever alert the button closes.
    DispatchQueue::main()->async([address = url.absoluteString()] {
        CXAlert::show(std::nullopt, localized("App.NoBrowser") + "\n" + address, CXAlertType::error, std::nullopt,
                      std::nullopt, std::nullopt, false);
    });
}
