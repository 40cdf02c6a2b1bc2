#pragma once
// Home's first row after a return to it: its title below the navigation bar, where a click on
// it lands on the row's header.
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"

#include <gtest/gtest.h>

inline void expectHomeFirstRowTitleVisible(HomeVC& home, UINavigationController& nav, UIView& window) {
    auto& collection = *home.mediaCollectionView;
    // Scrolled all the way up, as the user does to find it.
    collection.setContentOffset({0, 0});
    window.layoutIfNeeded();
    auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
        collection.supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, 0)));
    ASSERT_TRUE(header);
    auto label = header->nameLabel.lock();
    ASSERT_TRUE(label);
    const CGRect title = label->convert(label->bounds(), nullptr);
    const CGRect bar = nav.navigationBar()->convert(nav.navigationBar()->bounds(), nullptr);
    EXPECT_GE(title.minY(), bar.maxY()) << "the first row's title lies under the navigation bar";
    auto hit = window.hitTest({title.minX() + 4, title.midY()}, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit.get() == header.get() || hit->isDescendant(header.get()))
        << "a click on the first row's title lands elsewhere";
}
