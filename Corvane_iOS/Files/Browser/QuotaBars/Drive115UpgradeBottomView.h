#pragma once
// The 115 drive's bar at the foot of a source's root: membership level, space and its bar, the
// membership's end, and the upgrade button that runs the browser's upgradeAction. Loaded from
// its interface file. Main queue only.

#include "ArdoFileProvider/Drives/Drive115UserInfo.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIView.h"

#include <functional>

class Drive115UpgradeBottomView : public UIView, public NibInstantiatable<Drive115UpgradeBottomView> {
public:
    static constexpr const char* className = "Drive115UpgradeBottomView";
    explicit Drive115UpgradeBottomView(const CGRect& frame = {}) : UIView(frame) {}

    std::weak_ptr<UILabel> vipLevelLabel;
    std::weak_ptr<UIButton> updateVIPBtn;
    std::weak_ptr<UILabel> spaceInfoLabel;
    std::weak_ptr<UIProgressView> progressBar;
    std::weak_ptr<UILabel> expireLabel;
    std::function<void()> upgradeAction;

    void update(const Drive115UserInfo& userInfo);
    void layoutSubviews() override;
};
