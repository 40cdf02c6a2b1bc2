/*
 * Keeps the gradient's settings in fields and copies them to the layer in three groups: colours,
 * stops and end points. A setter stores its value and refreshes its own group; a change of traits
 * refreshes all three.
 */
#include "Corvane_iOS/SharedUI/Controls/GradientView.h"

GradientView::GradientView(const CGRect& frame) : UIView(frame, CAGradientLayer::make()) {}

void GradientView::updateColors() {
    // The layer takes plain colours, resolved for the traits of the moment; a change of
    // appearance resolves them again (traitCollectionDidChange).
    UITraitCollection traits = traitCollection();
    gradientLayer().colors = {startColor_.resolvedColor(traits), endColor_.resolvedColor(traits)};
}

// Stops are fractions of the way from the start point to the end point; with the defaults 0.05 and
// 0.95, either end has 5% of plain colour.
void GradientView::updateLocations() {
    gradientLayer().locations = {startLocation_, endLocation_};
}

void GradientView::setStartColor(const UIColor& color) {
    startColor_ = color;
    updateColors();
}

void GradientView::setEndColor(const UIColor& color) {
    endColor_ = color;
    updateColors();
}

void GradientView::setStartLocation(double location) {
    startLocation_ = location;
    updateLocations();
}

void GradientView::setEndLocation(double location) {
    endLocation_ = location;
    updateLocations();
}

void GradientView::setHorizontalMode(bool on) {
    horizontalMode_ = on;
    updatePoints();
}

void GradientView::setDiagonalMode(bool on) {
    diagonalMode_ = on;
    updatePoints();
}

// The two flags combine: neither runs top to bottom, horizontal alone left to right, diagonal
// alone top left to bottom right, and both together top right to bottom left.
void GradientView::updatePoints() {
    CAGradientLayer& g = gradientLayer();
    if (horizontalMode_) {
        g.startPoint = diagonalMode_ ? CGPoint{1, 0} : CGPoint{0, 0.5};
        g.endPoint = diagonalMode_ ? CGPoint{0, 1} : CGPoint{1, 0.5};
    } else {
        g.startPoint = diagonalMode_ ? CGPoint{0, 0} : CGPoint{0.5, 0};
        g.endPoint = diagonalMode_ ? CGPoint{1, 1} : CGPoint{0.5, 1};
    }
}

void GradientView::traitCollectionDidChange(const UITraitCollection* previous) {
    UIView::traitCollectionDidChange(previous);
    updatePoints();
    updateLocations();
    updateColors();
}
