#pragma once
// Layouts of a collection view. The compositional one asks its section provider for each
// section: groups of items sized as fractions of the section's width (or in points), content
// insets, spacing between groups, headers and footers, and whether the section's row scrolls
// sideways on its own. Sections stack vertically. Main thread only.

#include "Platform/UIKit/CGGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UICollectionView;

// Base of every layout: the collection view it serves, and the requests for a fresh layout.
class UICollectionViewLayout {
public:
    virtual ~UICollectionViewLayout() = default;
    // Asks the collection view for a fresh layout at its next layout pass.
    void invalidateLayout();
    int invalidationCount() const { return invalidations_; }
    // The size of everything laid out, as of the collection view's last layout pass: a caller
    // that sizes the collection view to its content lays it out first (layoutIfNeeded).
    CGSize collectionViewContentSize() const;
    UICollectionView* collectionView() const { return collectionView_; }

private:
    friend class UICollectionView;
    UICollectionView* collectionView_ = nullptr; // not owning; the collection view owns the layout
    int invalidations_ = 0;
};

class NSCollectionLayoutDimension {
public:
    enum class Kind { fractionalWidth, fractionalHeight, absolute };
    static NSCollectionLayoutDimension fractionalWidth(double fraction) { return {Kind::fractionalWidth, fraction}; }
    static NSCollectionLayoutDimension fractionalHeight(double fraction) { return {Kind::fractionalHeight, fraction}; }
    static NSCollectionLayoutDimension absolute(double points) { return {Kind::absolute, points}; }

    Kind kind() const { return kind_; }
    double dimension() const { return value_; }
    // Points within a container of `container` size.
    double resolved(CGSize container) const;

private:
    NSCollectionLayoutDimension(Kind kind, double value) : kind_(kind), value_(value) {}
    Kind kind_;
    double value_;
};

struct NSCollectionLayoutSize {
    NSCollectionLayoutSize(NSCollectionLayoutDimension width, NSCollectionLayoutDimension height)
        : widthDimension(width), heightDimension(height) {}
    NSCollectionLayoutDimension widthDimension;
    NSCollectionLayoutDimension heightDimension;
    CGSize resolved(CGSize container) const {
        return {widthDimension.resolved(container), heightDimension.resolved(container)};
    }
};

struct NSDirectionalEdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
};

enum class NSRectAlignment {
    none,
    top,
    topLeading,
    leading,
    bottomLeading,
    bottom,
    bottomTrailing,
    trailing,
    topTrailing
};

class NSCollectionLayoutItem {
public:
    static std::shared_ptr<NSCollectionLayoutItem> make(NSCollectionLayoutSize layoutSize) {
        return std::make_shared<NSCollectionLayoutItem>(layoutSize);
    }
    explicit NSCollectionLayoutItem(NSCollectionLayoutSize layoutSize) : layoutSize(layoutSize) {}
    virtual ~NSCollectionLayoutItem() = default;

    NSCollectionLayoutSize layoutSize;
    // Inside the item's slot: the cell is this much smaller than the slot.
    NSDirectionalEdgeInsets contentInsets;
};

// A row of items side by side; each data item fills the next subitem, and a section repeats
// the group until its items run out.
class NSCollectionLayoutGroup : public NSCollectionLayoutItem {
public:
    static std::shared_ptr<NSCollectionLayoutGroup> horizontal(
        NSCollectionLayoutSize layoutSize, std::vector<std::shared_ptr<NSCollectionLayoutItem>> subitems) {
        return std::make_shared<NSCollectionLayoutGroup>(layoutSize, std::move(subitems));
    }
    NSCollectionLayoutGroup(NSCollectionLayoutSize layoutSize,
                            std::vector<std::shared_ptr<NSCollectionLayoutItem>> subitems)
        : NSCollectionLayoutItem(layoutSize), subitems(std::move(subitems)) {}

    std::vector<std::shared_ptr<NSCollectionLayoutItem>> subitems;
    double interItemSpacing = 0;
};

// A header or footer of a section: top alignments put it above the items, bottom ones below.
class NSCollectionLayoutBoundarySupplementaryItem {
public:
    static std::shared_ptr<NSCollectionLayoutBoundarySupplementaryItem> make(NSCollectionLayoutSize layoutSize,
                                                                             std::string elementKind,
                                                                             NSRectAlignment alignment) {
        return std::make_shared<NSCollectionLayoutBoundarySupplementaryItem>(layoutSize, std::move(elementKind),
                                                                             alignment);
    }
    NSCollectionLayoutBoundarySupplementaryItem(NSCollectionLayoutSize layoutSize, std::string elementKind,
                                                NSRectAlignment alignment)
        : layoutSize(layoutSize), elementKind(std::move(elementKind)), alignment(alignment) {}

    NSCollectionLayoutSize layoutSize;
    std::string elementKind;
    NSRectAlignment alignment;
    bool isBelow() const {
        return alignment == NSRectAlignment::bottom || alignment == NSRectAlignment::bottomLeading ||
               alignment == NSRectAlignment::bottomTrailing;
    }
};

enum class UICollectionLayoutSectionOrthogonalScrollingBehavior {
    none, // groups stack downwards, one per line
    continuous,
    continuousGroupLeadingBoundary,
    paging,
    groupPaging,
    groupPagingCentered
};

class NSCollectionLayoutSection {
public:
    static std::shared_ptr<NSCollectionLayoutSection> make(std::shared_ptr<NSCollectionLayoutGroup> group) {
        return std::make_shared<NSCollectionLayoutSection>(std::move(group));
    }
    explicit NSCollectionLayoutSection(std::shared_ptr<NSCollectionLayoutGroup> group) : group(std::move(group)) {}

    std::shared_ptr<NSCollectionLayoutGroup> group;
    NSDirectionalEdgeInsets contentInsets;
    double interGroupSpacing = 0;
    UICollectionLayoutSectionOrthogonalScrollingBehavior orthogonalScrollingBehavior =
        UICollectionLayoutSectionOrthogonalScrollingBehavior::none;
    std::vector<std::shared_ptr<NSCollectionLayoutBoundarySupplementaryItem>> boundarySupplementaryItems;
};

class UICollectionViewCompositionalLayout : public UICollectionViewLayout {
public:
    // Called per section index on the main thread at layout time; null is an empty section.
    using SectionProvider = std::function<std::shared_ptr<NSCollectionLayoutSection>(int sectionIndex)>;
    explicit UICollectionViewCompositionalLayout(SectionProvider provider) : provider_(std::move(provider)) {}

    std::shared_ptr<NSCollectionLayoutSection> sectionAt(int index) const {
        return provider_ ? provider_(index) : nullptr;
    }

private:
    SectionProvider provider_;
};
