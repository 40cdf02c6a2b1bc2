// The tiles of the rows and the file footer under the last one.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/Home/MediaDetailBottomInfoView.h"

std::shared_ptr<UICollectionViewCell> MediaDetailVC::cellForItemAt(UICollectionView& collection,
                                                                   const IndexPath& indexPath) {
    return collection.dequeueReusableCell("default", indexPath);
}

std::shared_ptr<UICollectionReusableView> MediaDetailVC::footerView(UICollectionView& collection,
                                                                    const IndexPath& indexPath) {
    auto footer = std::dynamic_pointer_cast<MediaDetailBottomInfoView>(collection.dequeueReusableSupplementaryView(
        UICollectionElementKindSectionFooter, "MediaDetailBottomInfoView", indexPath));
    if (!footer) return std::make_shared<UICollectionReusableView>();
    std::string fileText, detailText;
    updateFileInfoText(fileText, detailText);
    if (auto l = footer->fileNameLabel.lock()) l->setText(fileText);
    if (auto l = footer->detailInfoLabel.lock()) l->setText(detailText);
    return footer;
}
