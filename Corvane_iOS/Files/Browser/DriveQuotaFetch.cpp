/*
 * Fetches storage and account details from three cloud drives in the background and hands the
 * answers to the caller's callbacks on the main queue. Two of the fetches start a pair of requests
 * and join them through a dispatch group, so `finished` comes after both have ended and says
 * whether both succeeded. The third has a single request and reports only success. The upgrade
 * function asks for an address and opens it, with a loading view shown meanwhile.
 */
#include "Corvane_iOS/Files/Browser/DriveQuotaFetch.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/UIKit/UIApplication.h"

#include <atomic>

namespace {

// Both requests of a fetch, joined. Each request leaves the group exactly once, on every path:
// a join that waited for a failed request would hold the fetch forever.
struct Join {
    std::shared_ptr<DispatchGroup> group = DispatchGroup::make();
    // Atomic because the two completions may run at the same time on different threads.
    std::atomic<int> succeeded{0};
    // The provider lives until its answers are in: its session goes with it.
    std::shared_ptr<void> provider;

    // Once both have left: lets the provider go and tells, on the main queue, whether both
    // requests succeeded.
    static void finish(const std::shared_ptr<Join>& join, const std::shared_ptr<DispatchQueue>& queue,
                       std::function<void(bool)> finished) {
        join->group->notify(queue, [join, finished] {
            // Runs on `queue`, so if this is the last reference the provider is destroyed there
            // and not inside one of its own completions.
            join->provider.reset();
            // The 2 is the number of requests each fetch starts; adding a request means changing
            // it too.
            const bool both = join->succeeded == 2;
            DispatchQueue::main()->async([finished, both] {
                if (finished) finished(both);
            });
        });
    }
};

std::optional<int64_t> byteCount(const nlohmann::json& answer, const char* key) {
    auto found = answer.find(key);
    // A missing key, an answer that is not an object, and a value that is a string or a fraction
    // all give none: 1024 is taken, "1024" is not.
    if (found == answer.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<int64_t>();
}

} // namespace

namespace DriveQuotaFetch {

bool showsBar(bool isInEditing) {
    // Editing hides the bar whatever the setting says.
    return CXDefaults::boolForKey("showBottomInfoBar", true) && !isInEditing;
}

void fetchAliyun(std::shared_ptr<AliyunDriveFileProvider> provider,
                 const std::shared_ptr<DispatchQueue>& queue, AliyunAnswers answers) {
    queue->async([provider, queue, answers] {
        auto join = std::make_shared<Join>();
        join->provider = provider;
        // Entered before the request starts, so that its leave cannot come first, even if the
        // completion runs at once.
        join->group->enter();
        provider->getSpaceInfo([join, answers](std::optional<int64_t> total, std::optional<int64_t> used,
                                               std::optional<NSError>) {
            // Both numbers are needed; with only one, the request counts as failed and `space` is
            // not called.
            if (total && used) {
                ++join->succeeded;
                // The fill is queued before the leave, so it runs before the join's step.
                DispatchQueue::main()->async([answers, total, used] {
                    if (answers.space) answers.space(*total, *used);
                });
            }
            // Outside the condition, so a failed request leaves the group as well.
            join->group->leave();
        });
        join->group->enter();
        provider->getVipInfo([join, answers](std::optional<AliyunVipInfo> info, std::optional<NSError>) {
            if (info) {
                ++join->succeeded;
                DispatchQueue::main()->async([answers, info] {
                    if (answers.vipInfo) answers.vipInfo(*info);
                });
            }
            join->group->leave();
        });
        // Must follow both enters: a group with nothing in it notifies immediately, which would
        // report the result before the requests had ended.
        Join::finish(join, queue, answers.finished);
    });
}

void fetchCloud189(std::shared_ptr<Drive189FileProvider> provider,
                   const std::shared_ptr<DispatchQueue>& queue, Cloud189Answers answers) {
    queue->async([provider, queue, answers] {
        auto join = std::make_shared<Join>();
        join->provider = provider;
        join->group->enter();
        provider->getUserInfoWithFamily(
            [join, answers](std::optional<nlohmann::json> answer, std::optional<NSError>) {
                if (answer) {
                    // Counts the arrival of an answer, not its content, so `finished` can report
                    // true although `space` was not called.
                    ++join->succeeded;
                    auto available = byteCount(*answer, "available");
                    auto capacity = byteCount(*answer, "capacity");
                    auto familyAvailable = byteCount(*answer, "familyAvailable");
                    auto familyCapacity = byteCount(*answer, "familyCapacity");
                    // All four counts or no call at all, so the caller never gets a partly filled
                    // set.
                    if (available && capacity && familyAvailable && familyCapacity)
                        DispatchQueue::main()->async([answers, a = *available, c = *capacity,
                                                      fa = *familyAvailable, fc = *familyCapacity] {
                            if (answers.space) answers.space(a, c, fa, fc);
                        });
                }
                join->group->leave();
            });
        join->group->enter();
        provider->getUserPrivileges([join](std::optional<nlohmann::json> answer, std::optional<NSError>) {
            if (answer) ++join->succeeded; // its content is not shown
            join->group->leave();
        });
        Join::finish(join, queue, answers.finished);
    });
}

void fetchDrive115(std::shared_ptr<Drive115FileProvider> provider,
                   const std::shared_ptr<DispatchQueue>& queue,
                   std::function<void(const Drive115UserInfo&)> userInfo) {
    queue->async([provider, userInfo] {
        // The completion holds the provider until the answer is in, the part that the join plays
        // in the other fetches. On failure the caller hears nothing.
        provider->getUserInfo(
            [provider, userInfo](std::optional<Drive115UserInfo> info, std::optional<NSError>) {
                if (!info) return;
                DispatchQueue::main()->async([userInfo, info] {
                    if (userInfo) userInfo(*info);
                });
            });
    });
}

void openDrive115Upgrade(const std::shared_ptr<Drive115FileProvider>& provider) {
    CXLoadingView::show();
    provider->getVIPQRCodeURL(SharedUtils::deviceIdentifier().value_or(""), "1",
                              [provider](std::optional<std::string> address, std::optional<NSError>) {
                                  DispatchQueue::main()->async([address] {
                                      // Hidden before the address is looked at, so the loading
                                      // view goes away on failure too.
                                      if (auto view = CXLoadingView::shared()) view->hide();
                                      if (!address) return;
                                      auto url = URL::string(*address);
                                      auto& application = UIApplication::shared();
                                      // An address that does not parse, or that the system cannot
                                      // open, ends here without opening anything.
                                      if (url && application.canOpenURL(*url)) application.open(*url);
                                  });
                              });
}

} // namespace DriveQuotaFetch
