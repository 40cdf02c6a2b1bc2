#pragma once
// The size of a poster tile in the library's grids (the lists, the search, the media-server
// screens), so that they all follow one rule. Stand-in until the media-server home (issue 95)
// brings its own, which replaces it here.
//
// Columns 3 on a phone, 6 on a tablet (8 in landscape), scaled on a tablet by the window's share
// of the screen width; the grids keep 20 points at each side and 12 between tiles, which the
// width subtracts. Height is 1.9 times the width. Main thread.

#include "Platform/UIKit/CGGeometry.h"

class UICollectionView;

struct PosterGridLayout {
    long columns = 0;
    long gaps = 0;
    CGSize itemSize;
};

// The rule on its inputs: the grid's width, the device kind, the orientation and the window's
// share of the screen width (1 on a phone).
PosterGridLayout posterGridLayout(double gridWidth, bool pad, bool landscape, double widthRatio);

// The rule for a grid on screen now.
CGSize posterGridItemSize(const UICollectionView& collectionView);
