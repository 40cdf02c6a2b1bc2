#pragma once
// The disclaimer shown before the first download from a media server: the user agrees once
// that the files are theirs to keep. It covers the app window with the pop-in; agreeing fades
// it out and runs confirmAction at once, cancel only fades it out. The alert never stores the
// acceptance (the caller's confirmAction does); once it is stored, the alert shows without its
// cancel button and with the acknowledging title, for reading. Main thread only.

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
    // Sizes itself to the app window, joins it and pops in; nothing is shown without a window.
    void show();
    void dismiss();
    void agreeAction();
    void cancelAction();
    // Escape is the cancel button while there is one; nothing is stored.
    bool accessibilityPerformEscape() override;
    void layoutSubviews() override;
};

// Registers the alert's interface file; idempotent.
void registerDownloadDisclaimerAlertNib();
