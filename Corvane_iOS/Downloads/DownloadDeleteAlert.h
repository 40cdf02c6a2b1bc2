#pragma once
// The question before downloads are removed: the entries only, the entries with their files,
// or nothing. It covers the app window with the pop-in and reports the answer through its
// closures; for a delete the fade-out starts first, for cancel the closure runs first. The
// window holds it while shown; each use makes a new one. Main thread only.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

#include <functional>
#include <memory>
#include <string>

class DownloadDeleteAlert : public UIView, public NibInstantiatable<DownloadDeleteAlert> {
public:
    static constexpr const char* className = "DownloadDeleteAlert";
    explicit DownloadDeleteAlert(const CGRect& frame = {}) : UIView(frame) {}
    // Registers the interface file; idempotent.
    static void registerNib();

    std::shared_ptr<UIView> cardView;
    std::shared_ptr<UILabel> msgLabel;
    std::shared_ptr<UIButton> deleteTasksOnlyBtn;
    std::shared_ptr<UIButton> deleteTasksAndFilesBtn;
    std::shared_ptr<UIButton> cancelBtn;
    // false: entries only; true: entries and files.
    std::function<void(bool deleteFiles)> confirmAction;
    std::function<void()> cancelAction;

    // Nothing without a main window.
    void show(const std::string& message);
    void dismiss();
    void deleteTasksOnlyAction();
    void deleteTasksAndFilesAction();
    void cancelButtonAction();
    // Escape answers cancel.
    bool accessibilityPerformEscape() override;
    void layoutSubviews() override;
};
