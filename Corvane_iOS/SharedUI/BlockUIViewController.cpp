/*
 * Builds the blocking screen in code and lays it out as one column around the middle of the view.
 * loadView creates the subviews, then viewDidLoad fills them and starts the spinner. titleText and
 * msgText are read only there, so a later change has to go to the labels themselves.
 */
#include "Corvane_iOS/SharedUI/BlockUIViewController.h"

void BlockUIViewController::loadView() {
    UIViewController::loadView();
    auto root = view();
    root->setBackgroundColor(UIColor::systemBackground());
    loadingAnimationView = std::make_shared<AnimationView>("ic_loading");
    loadingAnimationView->setHidden(true);
    titleLabel = UILabel::make();
    titleLabel->setFont(UIFont::systemFont(20, UIFont::Weight::semibold));
    titleLabel->textAlignment = NSTextAlignment::center;
    msgLabel = UILabel::make();
    msgLabel->setFont(UIFont::systemFont(14));
    msgLabel->textColor = UIColor::secondaryLabel();
    msgLabel->textAlignment = NSTextAlignment::center;
    msgLabel->setNumberOfLines(0);
    progressLabel = UILabel::make();
    progressLabel->setFont(UIFont::systemFont(28, UIFont::Weight::medium));
    progressLabel->textAlignment = NSTextAlignment::center;
    progressLabel->setText("0%");
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{loadingAnimationView, titleLabel, msgLabel, progressLabel})
        root->addSubview(v);
}

void BlockUIViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Digits of one width, so the percentage does not jitter as it changes.
    progressLabel->setFont(UIFont::monospacedDigitSystemFont(progressLabel->font().pointSize, UIFont::Weight::regular));
    titleLabel->setText(titleText);
    msgLabel->setText(msgText);
    // Replaces the "0%" from loadView, so no figure shows until the presenting code writes one.
    progressLabel->setText("");
    loadingAnimationView->loopMode = AnimationView::LoopMode::loop;
    loadingAnimationView->setHidden(false);
    loadingAnimationView->play();
}

void BlockUIViewController::viewDidLayoutSubviews() {
    CGRect b = view()->bounds();
    // With a height of 844 the middle is 422: the spinner starts at 282, the title at 382 and the
    // message at 418; a message 34 high puts the progress label at 418 + 34 + 20 = 472.
    double y = b.midY() - 140;
    loadingAnimationView->setFrame({b.midX() - 40, y, 80, 80});
    y += 100;
    titleLabel->setFrame({24, y, b.width() - 48, 28});
    y += 36;
    double mh = msgLabel->sizeThatFits({b.width() - 48, 0}).height;
    msgLabel->setFrame({24, y, b.width() - 48, mh});
    y += mh + 20;
    progressLabel->setFrame({24, y, b.width() - 48, 40});
}
