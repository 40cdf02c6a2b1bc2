#pragma once
// The Aliyun drive's bar at the foot of a source's root: used and total space, the membership
// and its playback option's expiry, and buttons to the drive's two purchase pages. Filled by
// the browser; loaded from its interface file. Main queue only.

#include "ArdoFileProvider/Drives/AliyunVipInfo.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>

class AliyunUpgradeBottomView : public UIView, public NibInstantiatable<AliyunUpgradeBottomView> {
public:
    static constexpr const char* className = "AliyunUpgradeBottomView";
    explicit AliyunUpgradeBottomView(const CGRect& frame = {}) : UIView(frame) {}
    // Registers the interface files of the three drive bars; idempotent.
    static void registerNib();

    std::weak_ptr<UILabel> usedLabel;
    std::weak_ptr<UILabel> totalLabel;
    std::weak_ptr<UIProgressView> progressBar;
    std::weak_ptr<UIButton> updateVIPBtn;
    std::weak_ptr<UIButton> purchaseThirdPartyBtn;
    std::weak_ptr<UILabel> expireDateLabel;
    std::weak_ptr<UILabel> thirdPartyExpireDateLabel;

    void updateSpace(int64_t total, int64_t used);
    void updateVipInfo(const AliyunVipInfo& info);
    // The buttons: the membership page and the playback option's purchase page.
    void updateVIPAction();
    void purchaseThirdPartyAction();
    void layoutSubviews() override;
};
