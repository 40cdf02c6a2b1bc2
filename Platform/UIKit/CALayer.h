#pragma once
// A node of the drawn tree: geometry, look (background, corners, border, shadow, contents)
// and keyed animations on the shared clock. Every view owns one; free layers (shape, gradient)
// are added under a view's layer. The tree owns its sublayers; superlayer is a plain back
// pointer that the parent clears. Main thread only.

#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIBezierPath.h"
#include "Platform/UIKit/UIColor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
class DrawnState;
class UIImage;
struct CAVideoPicture;
struct UITraitCollection;

enum class CACornerMask : unsigned {
    minXMinY = 1, // top left
    maxXMinY = 2, // top right
    minXMaxY = 4, // bottom left
    maxXMaxY = 8, // bottom right
    all = 15,
};
inline CACornerMask operator|(CACornerMask a, CACornerMask b) {
    return static_cast<CACornerMask>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

enum class CALayerContentsGravity { resize, resizeAspect, resizeAspectFill, center };

class CALayer;

// The owner of a view's layer draws its content and says which traits resolve its colours.
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    virtual void drawLayer(CALayer& layer, cairo_t* cr) = 0;
    virtual UITraitCollection traitsForLayer() const = 0;
    // The state its drawing reads (see DrawnState).
    virtual void addDrawnState(DrawnState& state) const {}
};

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    static std::shared_ptr<CALayer> make() { return std::make_shared<CALayer>(); }
    CALayer() = default;
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    // Geometry: `position` is where `anchorPoint` (unit coordinates of bounds) sits in the
    // superlayer; `transform` turns about the anchor point.
    CGRect bounds;
    CGPoint position;
    CGPoint anchorPoint{0.5, 0.5};
    CGAffineTransform transform;
    double zPosition = 0;
    // The frame in the superlayer (the box of the transformed bounds).
    CGRect frame() const;
    void setFrame(const CGRect& frame);

    double opacity = 1;
    bool isHidden = false;
    bool masksToBounds = false;
    std::optional<UIColor> backgroundColor;
    double cornerRadius = 0;
    CACornerMask maskedCorners = CACornerMask::all;
    double borderWidth = 0;
    UIColor borderColor = UIColor::black();
    UIColor shadowColor = UIColor::black();
    double shadowOpacity = 0;
    CGSize shadowOffset{0, -3};
    double shadowRadius = 3;
    std::optional<UIBezierPath> shadowPath;
    std::shared_ptr<UIImage> contents;
    CALayerContentsGravity contentsGravity = CALayerContentsGravity::resize;
    // Draws `contents` as a template in this colour (a view's tint).
    std::optional<UIColor> contentsTint;
    // A video picture shown by `contentsGravity` in place of `contents`.
    std::shared_ptr<const CAVideoPicture> videoPicture;
    std::string name;
    // Only where this layer (drawn in this layer's coordinates) has ink does the layer show:
    // its alpha scales the layer's own drawing and its sublayers.
    std::shared_ptr<CALayer> mask;
    // Colour filters on the layer's flattened drawing (its own and its sublayers', masked),
    // applied in order before it is composited with its opacity.
    enum class Filter { colorInvert, luminanceToAlpha };
    std::vector<Filter> filters;

    // Tree.
    CALayer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayer(const std::shared_ptr<CALayer>& layer, size_t index);
    void insertSublayer(const std::shared_ptr<CALayer>& layer, const CALayer* below);
    void removeFromSuperlayer();

    // Animations. A key replaces the animation under that key; no key adds a fresh one.
    // The layer keeps a copy, as the platform does: changing `animation` afterwards has no
    // effect on the running one.
    void add(const std::shared_ptr<CAAnimation>& animation, std::optional<std::string> key = std::nullopt);
    std::shared_ptr<CAAnimation> animation(const std::string& key) const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }

    // The model value of a key path ("opacity", "position", "bounds", "transform",
    // "transform.scale", "transform.rotation.z", "transform.translation.x", "backgroundColor",
    // "cornerRadius", "shadowOpacity", ...); nullopt for unknown paths.
    virtual std::optional<CAValue> modelValue(const std::string& keyPath) const;
    // The model's stroke start and end, which only a shape layer has. Every layer's
    // presentation reads them each frame, so not through the keyed lookup above.
    virtual std::pair<double, double> modelStroke() const { return {0, 1}; }
    // What is on screen at clock time `now`: the model with every applying animation.
    struct Presentation {
        CGRect bounds;
        CGPoint position;
        CGAffineTransform transform;
        double opacity;
        std::optional<UIColor> backgroundColor;
        double cornerRadius;
        double shadowOpacity;
        double strokeStart;
        double strokeEnd;
    };
    Presentation presentation(double now) const;
    Presentation presentation() const;

    // Coordinates between layers of one tree (model geometry).
    CGPoint convert(CGPoint point, const CALayer* to) const;
    CGAffineTransform transformToRoot() const;

    // The view that owns this layer, if any (not owning).
    CALayerDelegate* delegate = nullptr;

    // Live animated layers in the process: hosts keep redrawing while any exist.
    static size_t animatingLayerCount();
    // Whether an animated layer stands in the tree of `root`, shown: one outside every window
    // or hidden or clear, itself or under a hidden or clear layer (a spinner taken off screen or
    // hidden keeps its endless rotation), shows nothing, so a host need not draw for it. Main queue.
    static bool animatingUnder(const CALayer& root);

    // Asks hosts for a redraw: content changed that no drawn state shows (a view's own
    // drawing), or an animation started or ended. Hosts compare displayGeneration() between
    // turns; together with the digest of the tree it tells whether anything must be drawn.
    void setNeedsDisplay();
    static uint64_t displayGeneration();
    // How often this layer asked for a redraw: a canvas that redraws only what changed
    // redraws the layer when this moved.
    uint64_t displayCount() const { return displayCount_; }
    // The look of this layer alone (not its sublayers nor its delegate's content).
    virtual void addDrawnState(DrawnState& state) const;

    // Subclasses draw their own content after background and contents.
    virtual void drawContent(cairo_t* cr, const Presentation& p, const UITraitCollection& traits) {}
    // The outline a shadow takes when no shadowPath is set; nullopt: none.
    virtual std::optional<UIBezierPath> implicitShadowShape(const Presentation& p) const;
    // Where drawContent may leave ink, in the layer's coordinates.
    virtual CGRect drawnContentBounds(const Presentation& p) const { return p.bounds; }

private:
    struct Running {
        std::string key;
        std::shared_ptr<CAAnimation> animation;
        uint64_t timer = 0;
        uint64_t serial = 0;
    };
    void stop(Running running, bool finished);
    void finishedRunning(uint64_t serial);

    CALayer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::vector<Running> animations_;
    uint64_t nextSerial_ = 1;
    uint64_t displayCount_ = 0;
};
