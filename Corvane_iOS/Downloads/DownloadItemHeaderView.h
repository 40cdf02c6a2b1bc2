#pragma once
// The section header of the downloads screen: the actions on a whole list. Over running
// downloads, pause-all / continue-all and cancel-all (only while nothing is downloading); over
// finished ones, delete-all. It only decides which buttons show and calls the screen's
// closures. Main thread only.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class CXDownloadTask;

class DownloadItemHeaderView : public UIView, public NibInstantiatable<DownloadItemHeaderView> {
public:
    static constexpr const char* className = "DownloadItemHeaderView";
    DownloadItemHeaderView() = default;
    // Registers the interface file; idempotent.
    static void registerNib();

    std::shared_ptr<UIButton> cancelBtn;
    std::shared_ptr<UIButton> pauseBtn;
    std::shared_ptr<UIButton> deleteBtn;
    std::function<void()> cancelAction;
    std::function<void()> pauseAction;
    std::function<void()> continueAction;
    std::function<void()> deleteAction;
    // The list the header stands for.
    std::vector<std::shared_ptr<CXDownloadTask>> tasks;

    void updateButtons();
    void cancelButtonAction();
    void pauseOrContinueAction();
    void deleteAllAction();
    void layoutSubviews() override;
};
