#pragma once
// A modal screen that blocks the app during a long one-off job (the first upload of the
// library to the cloud) and shows its progress in figures. The presenting code sets the texts
// before the view loads, writes progressLabel while the job runs and dismisses it at the end.

#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"

class BlockUIViewController : public UIViewController {
public:
    BlockUIViewController() = default;

    std::shared_ptr<UILabel> titleLabel;
    std::shared_ptr<UILabel> msgLabel;
    std::shared_ptr<UILabel> progressLabel;
    std::shared_ptr<AnimationView> loadingAnimationView;
    std::string titleText;
    std::string msgText;
    bool hasShown = false;

    // The screen's interface file (the class's own).
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
};
