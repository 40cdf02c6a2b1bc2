#pragma once
// The size of a poster tile in every poster grid of the app (the library lists and search, the
// media-server browser and search), so that they all follow one rule.
//
// Columns 3 on a phone, 6 on a tablet (8 in landscape), scaled on a tablet by the window's share
// of the screen width; the grids keep 20 points at each side and 12 between tiles, which the
// width subtracts. Height is 1.9 times the width. A desktop window can be far narrower than a
// tablet's split view, so there is always one column and a tile at least one point wide.
// Main thread.

#include "Platform/UIKit/CGGeometry.h"

class UIView;

struct PosterGridLayout {
    long columns = 0;
    long gaps = 0;
    CGSize itemSize;
};

// The rule on its inputs: the grid's width, the device kind, the orientation and the window's
// share of the screen width (1 on a phone).
PosterGridLayout posterGridLayout(double gridWidth, bool pad, bool landscape, double widthRatio);

// The rule for a grid view on screen now (its frame width, this device and window).
CGSize posterGridItemSize(const UIView& view);
