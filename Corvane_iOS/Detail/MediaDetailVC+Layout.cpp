// Row sizes by device, orientation and the window's share of the screen, and the footer under
// the last row.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

// Works out how wide and tall a row's tiles are and builds the layout section around them.
// makeSectionLayout gathers the device, orientation and window share, hands them to rowMetrics,
// which reads no page state, and turns the result into fractions of the width. On a tablet the
// tile count shrinks with the window: episodes turned sideways at half the screen give 6.4 * 0.5 =
// 3.2 tiles, while a phone uses 2.4 whatever the orientation or share.
MediaDetailRowMetrics MediaDetailVC::rowMetrics(MediaDetailType type, bool pad, bool landscape, double share) {
    // Tiles on a phone, on a tablet upright and turned; height over width; spacing.
    struct Row {
        double phone, padPortrait, padLandscape, ratio, spacing;
    };
    // These starting values serve the related items and any type the switch doesn't name.
    Row row{4, 8, 10, 87.0 / 44.0, 12};
    switch (type) {
    case MediaDetailType::tvEpisodes: row = {2.4, 4.8, 6.4, 24.0 / 35.0, 12}; break;
    case MediaDetailType::casts: row = {6, 12, 16, 125.0 / 66.0, 12}; break;
    case MediaDetailType::collectionItems: row = {4, 8, 10, 20.0 / 11.0, 10}; break;
    default: break;
    }
    const double tiles = pad ? (landscape ? row.padLandscape : row.padPortrait) * share : row.phone;
    return {tiles, row.ratio, row.spacing};
}

double MediaDetailVC::windowShare() {
    if (UIDevice::current().userInterfaceIdiom() != UIUserInterfaceIdiom::pad) return 1;
    auto window = KitFoundation::mainWindow();
    const double screen = UIScreen::main()->bounds().width();
    // A missing window or a screen width of zero counts as the full screen, which also avoids
    // dividing by zero.
    if (!window || screen <= 0) return 1;
    // A 512 point window on a 1024 point screen gives 0.5; the cap keeps a wider window from
    // raising the tile count.
    return std::min(1.0, window->frame().width() / screen);
}

bool MediaDetailVC::isLandscape() {
    const auto orientation = CXUtils::currentDeviceOrientation();
    // Any other orientation value counts as upright.
    return orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
}

std::shared_ptr<NSCollectionLayoutSection> MediaDetailVC::makeSectionLayout(int sectionIndex) {
    const auto row = (*detailTypeSections)[sectionIndex];
    // An absent row still needs a valid section, so it takes the related items' sizes.
    const MediaDetailType type = row ? row->displayType : MediaDetailType::relatedItems;
    const bool pad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    const auto metrics = rowMetrics(type, pad, isLandscape(), windowShare());
    // A window of zero width makes the share, and so the tile count, 0; falling back to 1 keeps
    // the divisions below finite.
    const double n = metrics.tilesPerRow > 0 ? metrics.tilesPerRow : 1;

    auto item = NSCollectionLayoutItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::fractionalHeight(1)});
    // The height is also a fraction of the width, which keeps the tile's shape at any size: 4
    // tiles at a ratio of 2 would be 0.25 wide and 0.5 tall.
    auto group = NSCollectionLayoutGroup::horizontal(
        {NSCollectionLayoutDimension::fractionalWidth(1 / n), NSCollectionLayoutDimension::fractionalWidth(metrics.heightRatio / n)},
        {item});
    auto section = NSCollectionLayoutSection::make(group);
    section->contentInsets = {0, 16, 10, 16};
    section->orthogonalScrollingBehavior = UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous;
    section->interGroupSpacing = metrics.spacing;
    section->boundarySupplementaryItems.push_back(NSCollectionLayoutBoundarySupplementaryItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::absolute(48)},
        UICollectionElementKindSectionHeader, NSRectAlignment::topLeading));

    const bool last = sectionIndex == static_cast<int>(detailTypeSections->count()) - 1;
    const auto pageType = displayMediaItemDetail ? std::optional(displayMediaItemDetail->type) : std::nullopt;
    // The footer describes one file, so a show or collection gets it only once an episode or movie
    // is picked. The optionals are tested for being set, so index 0 counts.
    const bool footer = last && (pageType == MediaType::Movie || pageType == MediaType::Video ||
                                 selectedEpisodeIndex || selectedCollectionMovieIndex);
    if (footer) {
        std::string fileText, detailText;
        updateFileInfoText(fileText, detailText);
        const double width = UIScreen::main()->bounds().width() - 48;
        // The height is absolute: text heights of 12 and 24 give 96. If the texts change, the
        // section must be laid out again for the footer to fit them.
        const double h = 60 + height(fileText, width, UIFont::systemFont(10)) +
                         height(detailText, width, UIFont::systemFont(10, UIFont::Weight::medium));
        section->boundarySupplementaryItems.push_back(NSCollectionLayoutBoundarySupplementaryItem::make(
            {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::absolute(h)},
            UICollectionElementKindSectionFooter, NSRectAlignment::bottom));
    }
    return section;
}
