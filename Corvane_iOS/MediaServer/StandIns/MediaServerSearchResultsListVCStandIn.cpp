/*
 * Shows the number of serverItems in a label once the view loads; the opener must fill serverItems
 * before that, since the text is set once.
 */
#include "Corvane_iOS/MediaServer/StandIns/MediaServerSearchResultsListVCStandIn.h"

#include "Platform/UIKit/UILabel.h"

void MediaServerSearchResultsListVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::systemBackground());
    auto label = UILabel::make();
    label->accessibilityIdentifier = "standin.note";
    label->setText(std::to_string(serverItems.size()));
    label->setFrame({20, 120, std::max(0.0, view()->bounds().width() - 40), 40});
    label->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    view()->addSubview(label);
}
