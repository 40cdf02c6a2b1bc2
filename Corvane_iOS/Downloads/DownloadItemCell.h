#pragma once
// One row of the downloads screen: the file-kind icon, the name, a detail line with sizes,
// speed and state, a progress ring and the pause / resume / retry button. It draws what it is
// given and keeps no download state; its one action of its own is the status button, which
// acts on the running download shown at its row. Main thread only.

#include "Corvane_iOS/SharedUI/Controls/CXCircleProgress.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <memory>
#include <string>

class CXDownloadTask;
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"

class DownloadItemCell : public UITableViewCell, public NibInstantiatable<DownloadItemCell> {
public:
    static constexpr const char* className = "DownloadItemCell";
    // Registers the interface file; idempotent.
    static void registerNib();

    std::shared_ptr<UIImageView> fileTypeImgView;
    std::shared_ptr<UILabel> fileNameLabel;
    std::shared_ptr<UILabel> detailInfoLabel;
    std::shared_ptr<CXCircleProgress> circleProgress;
    std::shared_ptr<UIButton> statusBtn;

    // Replaces the detail label's font by one with monospaced digits, so changing numbers keep
    // their place.
    void setDetailInfoLabel(std::shared_ptr<UILabel> label);

    void updateStatusButton(const CXDownloadTask& task);
    // Nothing at all once the task has left the manager's list.
    void updateInfo(const std::shared_ptr<CXDownloadTask>& task);
    void togglePause();

    void setSelected(bool selected, bool animated) override;
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

    // The detail line and the ring's fraction of a record, with the speed text when it is
    // recent (sampled less than 3 s before now).
    static std::string detailText(const CXDownloadTaskInfo& info, const std::optional<std::string>& recentSpeed,
                                  const std::optional<TaskFailedError>& failure);
    static double ringProgress(const CXDownloadTaskInfo& info);
    // "ios_file_list_video", "ios_file_list_subtitle" or "ios_file_list_other".
    static std::string fileKindImageName(const std::string& fileName);
    static bool isSubtitleExtension(const std::string& lowerExtension);
};
