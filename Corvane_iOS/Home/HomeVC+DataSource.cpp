// The rows' tiles, headers and footer.
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Platform/UIKit/UILabel.h"

#include <cstdio>

void HomeVC::registerCollectionViews() {
    auto& collection = *mediaCollectionView;
    collection.registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "default");
    collection.registerSupplementaryNib(HomeMediaHeaderView::className, UICollectionElementKindSectionHeader,
                                        HomeMediaHeaderView::className);
    collection.registerSupplementaryNib(HomeMediaFooterView::className, UICollectionElementKindSectionFooter,
                                        HomeMediaFooterView::className);
}

int HomeVC::numberOfSections(UICollectionView&) { return static_cast<int>(displaySectionList().size()); }

int HomeVC::numberOfItemsInSection(UICollectionView&, int section) {
    auto sections = displaySectionList();
    if (section < 0 || section >= static_cast<int>(sections.size())) return 0;
    return static_cast<int>(sections[static_cast<size_t>(section)].items.size());
}

std::shared_ptr<UICollectionViewCell> HomeVC::cellForItemAt(UICollectionView& collectionView, const IndexPath& indexPath) {
    return collectionView.dequeueReusableCell("default", indexPath);
}

std::shared_ptr<UICollectionReusableView> HomeVC::viewForSupplementaryElementOfKind(UICollectionView& collectionView,
                                                                                    const std::string& kind,
                                                                                    const IndexPath& indexPath) {
    if (kind == UICollectionElementKindSectionHeader) {
        auto sections = displaySectionList();
        if (indexPath.section < 0 || indexPath.section >= static_cast<int>(sections.size()))
            return std::make_shared<UICollectionReusableView>();
        auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
            collectionView.dequeueReusableSupplementaryView(kind, HomeMediaHeaderView::className, indexPath));
        if (!header) return std::make_shared<UICollectionReusableView>();
        const auto type = sections[static_cast<size_t>(indexPath.section)].displayType;
        if (auto label = header->nameLabel.lock()) label->setText(::title(type));
        auto weak = weakSelf();
        header->viewAllAction = [weak, type] {
            if (auto self = weak.lock()) self->showAll(type);
        };
        return header;
    }
    if (kind == UICollectionElementKindSectionFooter) {
        auto footer = std::dynamic_pointer_cast<HomeMediaFooterView>(
            collectionView.dequeueReusableSupplementaryView(kind, HomeMediaFooterView::className, indexPath));
        if (!footer) return std::make_shared<UICollectionReusableView>();
        auto count = [this](MediaType type) {
            auto it = mediaTypeCount.find(type);
            return std::to_string(it == mediaTypeCount.end() ? 0 : it->second);
        };
        if (auto label = footer->movieCountLabel.lock()) label->setText(count(MediaType::Movie));
        if (auto label = footer->tvCountlabel.lock()) label->setText(count(MediaType::TV));
        if (auto label = footer->othersCountLabel.lock()) label->setText(count(MediaType::Video));
        bottomFooterView = footer;
        footer->updateBottomState();
        footer->updateProcessingStatus(std::nullopt, std::nullopt);
        return footer;
    }
    return std::make_shared<UICollectionReusableView>();
}

std::shared_ptr<UIContextMenuConfiguration> HomeVC::configurationForMenuAtLocation(UIContextMenuInteraction&, CGPoint) {
    // The tiles' menus come with the library's edit actions.
    return nullptr;
}
