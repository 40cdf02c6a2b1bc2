#pragma once
// The disclaimer shown before the first download from a media server: the user agrees once
// that the files are theirs to keep. It covers the app window; confirm fades it out and runs
// confirmAction at once, cancel only fades it out. Once agreed, it shows without its cancel
// button and with the acknowledging title. Main thread only.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

#include <functional>
#include <memory>

class DownloadDisclaimerAlert : public UIView, public NibInstantiatable<DownloadDisclaimerAlert> {
public:
    static constexpr const char* className = "DownloadDisclaimerAlert";
    explicit DownloadDisclaimerAlert(const CGRect& frame = {}) : UIView(frame) {}

    std::shared_ptr<UIView> cardView;
    std::shared_ptr<UILabel> titleLabel;
    std::shared_ptr<UILabel> messageLabel;
    std::shared_ptr<UIButton> cancelBtn;
    std::shared_ptr<UIButton> confirmBtn;
    std::function<void()> confirmAction;

    static std::shared_ptr<DownloadDisclaimerAlert> loadFromNib();
    // Sizes itself to the app window, joins it and fades in over 0.2 s.
    void show();
    void confirm();
    void cancel();
    // Escape is the cancel button while there is one; nothing is stored.
    bool accessibilityPerformEscape() override;
    void layoutSubviews() override;

private:
    void fadeOut();
};

// Registers the alert's interface file; idempotent.
void registerDownloadDisclaimerAlertNib();
