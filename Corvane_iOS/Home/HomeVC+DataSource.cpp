// The rows' tiles, headers and footer.
#include "Corvane_iOS/Home/HomeVC.h"

void HomeVC::registerCollectionViews() {
    mediaCollectionView->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "default");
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

std::shared_ptr<UIContextMenuConfiguration> HomeVC::configurationForMenuAtLocation(UIContextMenuInteraction&, CGPoint) {
    // The tiles' menus come with the library's edit actions.
    return nullptr;
}
