#pragma once
// A bitmap drawing context, as the phone's image contexts are opened with a size, an opacity
// and a scale: drawing goes in in points, the picture taken out has `size` points at `scale`
// pixels per point. An opaque context starts black, any other transparent. Owned by one
// thread at a time (any thread).

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIBezierPath.h"
#include "Platform/UIKit/UIImage.h"

#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class UIGraphicsImageContext {
public:
    UIGraphicsImageContext(CGSize size, bool opaque, double scale);
    ~UIGraphicsImageContext();
    UIGraphicsImageContext(const UIGraphicsImageContext&) = delete;
    UIGraphicsImageContext& operator=(const UIGraphicsImageContext&) = delete;

    // False when the size or scale gives no pixels: drawing does nothing and no image comes out.
    bool isValid() const { return cr_ != nullptr; }
    // Later drawing stays inside the path (points), as a path's addClip does.
    void addClip(const UIBezierPath& path);
    // The picture scaled into `rect` (points), in its own colours unless it is a template.
    void draw(const UIImage& image, const CGRect& rect);
    // What has been drawn so far; nullptr from an invalid context.
    std::shared_ptr<UIImage> image() const;

private:
    CGSize size_;
    double scale_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};
