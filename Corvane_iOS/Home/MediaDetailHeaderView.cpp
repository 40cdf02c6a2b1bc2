/*
 * Switches a section header between a plain title and a season pull-down. Both configure overloads
 * first call beginConfigure, which finishes the work for every type but tvEpisodes; for that type
 * they show the button, store the seasons, build one action per season and pass the actions to
 * applySeasonMenu. Choosing a season updates the stored current season and then calls the owner's
 * closure. Each path ends by asking for layout, which also decides whether the arrow is seen.
 */
#include "Corvane_iOS/Home/MediaDetailHeaderView.h"

#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/UIMenu.h"

#include <algorithm>

namespace {

std::string seasonTitle(std::optional<int64_t> number) {
    // A missing number and any number below 1 both get the specials' name; 3 goes into the
    // numbered format.
    if (!number || *number < 1)
        return Bundle::main().localizedString("Corvane.DisplayMediaItem.TVSeason.Detail.Special");
    return ModelSupport::formatted(Bundle::main().localizedString("Corvane.DisplayMediaItem.TVSeason.Detail"),
                                   {*number});
}

} // namespace

void MediaDetailHeaderView::awakeFromNib() {
    UICollectionReusableView::awakeFromNib();
    // Lets a plain tap open the menu, which otherwise needs a long press.
    if (auto button = episodeBtn.lock()) button->showsMenuAsPrimaryAction = true;
}

void MediaDetailHeaderView::viewAllActionSent(UIControl*) {
    if (viewAllAction) viewAllAction();
}

bool MediaDetailHeaderView::beginConfigure(MediaDetailType type, const std::string& title) {
    mediaDetailType = type;
    if (type == MediaDetailType::tvEpisodes) return true;
    // A reused header may last have shown the pull-down, so the button is hidden and the label
    // brought back explicitly.
    if (auto button = episodeBtn.lock()) button->setHidden(true);
    if (auto label = headerTitleLabel.lock()) {
        label->setHidden(false);
        // The leading colons reach the free function title, which the parameter of the same name
        // hides.
        label->setText(title.empty() ? ::title(type) : title);
    }
    setNeedsLayout();
    return false;
}

void MediaDetailHeaderView::applySeasonMenu(std::vector<std::shared_ptr<UIAction>> actions) {
    auto button = episodeBtn.lock();
    if (!button) return;
    if (actions.empty()) {
        // This has to come after configure has unhidden the button, or an empty season list would
        // still show a pull-down. The title label is hidden by then too, so such a header shows
        // neither.
        button->setHidden(true);
    } else {
        button->menu = UIMenu::make("", std::move(actions));
    }
    setNeedsLayout();
}

void MediaDetailHeaderView::configure(MediaDetailType type, const std::string& title,
                                      const std::vector<int64_t>& seasonNumbers,
                                      std::optional<int64_t> currentSeason) {
    if (!beginConfigure(type, title)) return;
    if (auto label = headerTitleLabel.lock()) label->setHidden(true);
    if (auto button = episodeBtn.lock()) {
        button->setTitle(title, UIControlState::normal);
        button->setHidden(false);
    }
    seasonNumberList = seasonNumbers;
    currentSeasonNumber = currentSeason;
    std::vector<std::shared_ptr<UIAction>> actions;
    // The button keeps the menu, the menu its actions and the actions these closures, so a strong
    // pointer would keep the header alive in a cycle. shared_from_this also requires that a
    // shared_ptr already owns the header when configure is called.
    std::weak_ptr<MediaDetailHeaderView> weakSelf =
        std::static_pointer_cast<MediaDetailHeaderView>(shared_from_this());
    for (int64_t number : seasonNumberList) {
        auto action = UIAction::make(seasonTitle(number), {}, 0, [weakSelf, number](UIAction&) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Stored before the owner is told, so a callback that reads currentSeasonNumber sees
            // the new choice.
            self->currentSeasonNumber = number;
            if (self->mediaDetailSelectSeasonAction) self->mediaDetailSelectSeasonAction(number);
        });
        // An empty current season equals no number, so then no entry is checked.
        action->state = currentSeasonNumber == number ? UIAction::State::on : UIAction::State::off;
        actions.push_back(action);
    }
    applySeasonMenu(std::move(actions));
}

void MediaDetailHeaderView::configure(MediaDetailType type, const std::string& title,
                                      const std::vector<MediaServerItem>& seasons,
                                      std::optional<std::string> currentSeasonId) {
    if (!beginConfigure(type, title)) return;
    if (auto label = headerTitleLabel.lock()) label->setHidden(true);
    mediaServerSeasonList = seasons;
    currentMediaServerSeasonId = std::move(currentSeasonId);
    if (auto button = episodeBtn.lock()) {
        button->setHidden(false);
        button->setTitle(title, UIControlState::normal);
    }
    std::vector<std::shared_ptr<UIAction>> actions;
    std::weak_ptr<MediaDetailHeaderView> weakSelf =
        std::static_pointer_cast<MediaDetailHeaderView>(shared_from_this());
    for (size_t i = 0; i < mediaServerSeasonList.size(); ++i) {
        const MediaServerItem& season = mediaServerSeasonList[i];
        // The server's own name wins; an unnamed season is titled from its index number, and one
        // without an index gets the specials' name.
        std::string name = !season.name.empty() ? season.name : seasonTitle(season.indexNumber);
        // The owner is told the position in its list: server seasons need not be numbered.
        auto action = UIAction::make(std::move(name), {}, 0, [weakSelf, season, i](UIAction&) {
            auto self = weakSelf.lock();
            if (!self) return;
            self->currentMediaServerSeasonId = season.id;
            if (self->mediaDetailSelectSeasonAction)
                self->mediaDetailSelectSeasonAction(static_cast<int64_t>(i));
        });
        action->state = currentMediaServerSeasonId == season.id ? UIAction::State::on : UIAction::State::off;
        actions.push_back(action);
    }
    applySeasonMenu(std::move(actions));
}

void MediaDetailHeaderView::layoutSubviews() {
    UICollectionReusableView::layoutSubviews();
    const CGRect b = bounds();
    const double pad = 16;
    double buttonWidth = 0;
    if (auto button = viewAllBtn.lock(); button && !button->isHidden()) {
        // The frames are worked out from the right. With a width of 375 and a view-all button 60
        // wide, the button starts at 299 and, counting 8 of spacing, leaves 375 - 32 - 68 = 275
        // for the title, which ends at 291. Without a visible button the title gets 343.
        CGSize size = button->intrinsicContentSize();
        buttonWidth = std::min(size.width, b.width() / 2);
        button->setFrame(
            {b.width() - pad - buttonWidth, (b.height() - size.height) / 2, buttonWidth, size.height});
        buttonWidth += 8;
    }
    const double room = std::max(0.0, b.width() - pad * 2 - buttonWidth);
    if (auto label = headerTitleLabel.lock()) label->setFrame({pad, 0, room, b.height()});
    auto mark = pullDownMark.lock();
    const double markWidth = mark ? 18 : 0;
    if (auto button = episodeBtn.lock()) {
        CGSize size = button->intrinsicContentSize();
        // The pull-down gives up 18 of the room so that the 14 wide arrow placed right after it
        // still fits when the title is long.
        const double width = std::min(size.width, std::max(0.0, room - markWidth));
        button->setFrame({pad, (b.height() - size.height) / 2, width, size.height});
        if (mark) {
            // The arrow's visibility is set only here, which is why code that shows or hides the
            // button must also call setNeedsLayout.
            mark->setHidden(button->isHidden());
            mark->setFrame({pad + width, b.height() / 2 - 7, 14, 14});
        }
    }
}
