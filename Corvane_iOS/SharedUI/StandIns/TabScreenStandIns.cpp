#include "Corvane_iOS/SharedUI/StandIns/TabScreenStandIns.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>

PlaceholderScreenVC::PlaceholderScreenVC(std::string titleKey, std::string note)
    : titleKey_(std::move(titleKey)), note_(std::move(note)) {
    title = localized(titleKey_);
}

void PlaceholderScreenVC::viewDidLoad() {
    auto heading = UILabel::make();
    heading->setText(title);
    heading->setFont(UIFont::systemFont(34, UIFont::Weight::bold));
    heading->tag = 1;
    auto note = UILabel::make();
    note->setText(note_);
    note->setFont(UIFont::systemFont(15));
    note->textColor = UIColor::secondaryLabel();
    note->setNumberOfLines(0);
    note->tag = 2;
    view()->addSubview(heading);
    view()->addSubview(note);
}

void PlaceholderScreenVC::viewDidLayoutSubviews() {
    CGRect safe = view()->safeAreaFrame();
    auto heading = view()->viewWithTag(1);
    auto note = view()->viewWithTag(2);
    heading->setFrame({20, safe.minY() + 12, safe.width() - 40, 44});
    double h = note->sizeThatFits({safe.width() - 40, 0}).height;
    note->setFrame({20, safe.minY() + 64, safe.width() - 40, h});
}

