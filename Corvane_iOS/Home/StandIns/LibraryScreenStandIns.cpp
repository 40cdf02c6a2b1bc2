/*
 * Shows a plain screen with a bold title and a grey line of text that wraps, both worded by the
 * subclass through standInTitle and standInNote. viewDidLoad makes the two labels once and marks
 * them with tags 1 and 2. No member holds them, so viewDidLayoutSubviews finds them by those tags
 * and places them inside the safe area on each layout pass.
 */
#include "Corvane_iOS/Home/StandIns/LibraryScreenStandIns.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"


void LibraryStandInScreen::viewDidLoad() {
    UIViewController::viewDidLoad();
    title = standInTitle();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    auto heading = UILabel::make();
    heading->setText(title);
    heading->setFont(UIFont::systemFont(28, UIFont::Weight::bold));
    heading->tag = 1;
    auto note = UILabel::make();
    note->setText(standInNote());
    note->setFont(UIFont::systemFont(15));
    note->textColor = UIColor::secondaryLabel();
    note->setNumberOfLines(0);
    note->tag = 2;
    view()->addSubview(heading);
    view()->addSubview(note);
}

void LibraryStandInScreen::viewDidLayoutSubviews() {
    CGRect safe = view()->safeAreaFrame();
    auto heading = view()->viewWithTag(1);
    auto note = view()->viewWithTag(2);
    if (!heading || !note) return;
    heading->setFrame({20, safe.minY() + 12, safe.width() - 40, 40});
    // The note's height depends on where its text wraps, so it is measured at the same width its
    // frame then gets.
    double h = note->sizeThatFits({safe.width() - 40, 0}).height;
    note->setFrame({20, safe.minY() + 60, safe.width() - 40, h});
}

std::string HomeSearchVC::standInTitle() const { return localized("Home.Search.Title"); }
