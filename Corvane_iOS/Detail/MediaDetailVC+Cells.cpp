// The tiles of the rows and the file footer under the last one.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

std::shared_ptr<UICollectionViewCell> MediaDetailVC::cellForItemAt(UICollectionView& collection,
                                                                   const IndexPath& indexPath) {
    return collection.dequeueReusableCell("default", indexPath);
}

std::shared_ptr<UICollectionReusableView> MediaDetailVC::footerView(UICollectionView&, const IndexPath&) {
    return std::make_shared<UICollectionReusableView>();
}
