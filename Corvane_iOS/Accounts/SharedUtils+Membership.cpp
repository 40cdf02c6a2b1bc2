#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <atomic>

namespace SharedUtils {

namespace {
constexpr const char* kDrive115BaseLevel = "原石会员";
}

CloudDriveMediaSource drive115UpgradeSource(bool libraryWording) {
    std::string name =
        libraryWording ? "升级115网盘VIP服务\n解锁播放更多分辨率" : "升级115云盘VIP服务\n解锁播放更多分辨率";
    return CloudDriveMediaSource("Upgrade", std::nullopt, name, std::nullopt, std::nullopt,
                                 CloudDriveStatus::finished, CloudDriveMediaSourceDrive::drive115,
                                 std::nullopt, true);
}

bool isDrive115BaseLevel(const std::optional<Drive115UserInfo>& info) {
    return info && info->vipInfo.levelName == kDrive115BaseLevel;
}

bool isAliyunThirdPartyVIPActive(const std::shared_ptr<FileProviderBasic>& fileProvider) {
    auto aliyun = std::dynamic_pointer_cast<AliyunDriveFileProvider>(fileProvider);
    if (!aliyun) return false;
    // Shared with the request, so a late answer lands here and not in a finished call.
    struct Answer {
        std::atomic<bool> active{false};
        DispatchSemaphore done{0};
    };
    auto answer = std::make_shared<Answer>();
    aliyun->getVipInfo([answer](std::optional<AliyunVipInfo> info, std::optional<NSError>) {
        if (info && info->thirdPartyVip == true) answer->active = true;
        answer->done.signal();
    });
    if (!waitOnClock(answer->done, kDriveWaitSeconds))
        CXLogger::error("Get aliyun third party status timeout");
    return answer->active.load();
}

bool isAliyunThirdPartyVIPActive(const UUID& fileSourceProviderId) {
    auto record = LocalDBManager::shared().fetchFileSourceProvider(fileSourceProviderId);
    if (!record.ok() || !*record || (*record)->type != FileSourceProviderType::AliyunDrive) return false;
    return isAliyunThirdPartyVIPActive(std::shared_ptr<FileProviderBasic>(makeFileProvider(**record)));
}

} // namespace SharedUtils
