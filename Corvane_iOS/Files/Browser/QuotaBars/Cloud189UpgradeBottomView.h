#pragma once
// The 189 drive's bar at the foot of a source's root: personal and family space with their
// bars, and the upgrade button to the relay service's order page for this account. Filled by
// the browser; loaded from its interface file. Main queue only.

#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <optional>

class Cloud189UpgradeBottomView : public UIView, public NibInstantiatable<Cloud189UpgradeBottomView> {
public:
    static constexpr const char* className = "Cloud189UpgradeBottomView";
    explicit Cloud189UpgradeBottomView(const CGRect& frame = {}) : UIView(frame) {}

    std::weak_ptr<UILabel> userSpaceInfoLabel;
    std::weak_ptr<UIProgressView> userProgressBar;
    std::weak_ptr<UILabel> familySpaceInfoLabel;
    std::weak_ptr<UIProgressView> familyProgressBar;
    std::weak_ptr<UIButton> upgradeBtn;
    std::optional<FileSourceProvider> fileSourceProvider;

    // Byte counts as the drive gives them: free and whole space of each.
    void update(int64_t available, int64_t capacity, int64_t familyAvailable, int64_t familyCapacity);
    // The relay's order page with the account's phone and user code (query items, escaped).
    std::optional<URL> orderPageURL() const;
    void upgradeAction();
    void layoutSubviews() override;
};
