#pragma once
// A full-window prompt about a cloud drive's own membership, with a button to its upgrade page.
// Confirm pauses the playing classic player and opens the page, leaving the prompt up; cancel
// fades it out and resumes the player. No screen presents it yet. Main queue only.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

#include <optional>
#include <string>

class CloudDriveVIPPromoteAlert : public UIView, public NibInstantiatable<CloudDriveVIPPromoteAlert> {
public:
    static constexpr const char* className = "CloudDriveVIPPromoteAlert";
    explicit CloudDriveVIPPromoteAlert(const CGRect& frame = {}) : UIView(frame) {}
    ~CloudDriveVIPPromoteAlert() override;
    // Registers the interface file; idempotent.
    static void registerNib();

    std::weak_ptr<UIImageView> iconImageView;
    std::weak_ptr<UILabel> titleLabel;
    std::weak_ptr<UILabel> msgLabel;
    std::optional<URL> upgradeURL;
    std::shared_ptr<UIImage> iconImage;
    std::optional<std::string> titleText;
    std::optional<std::string> msgText;

    void dismiss();
    void cancelAction();
    void confirmAction();
};
