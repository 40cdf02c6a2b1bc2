#pragma once
// A vector path (Core Graphics' path and the kit's bezier path in one value type): sub-paths
// of lines, cubic curves and arcs. Shape layers fill and stroke it; shadows and masks use it.

#include "Platform/UIKit/CGGeometry.h"

#include <vector>

enum class UIRectCorner : unsigned {
    topLeft = 1,
    topRight = 2,
    bottomLeft = 4,
    bottomRight = 8,
    allCorners = 15,
};
inline UIRectCorner operator|(UIRectCorner a, UIRectCorner b) {
    return static_cast<UIRectCorner>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool operator&(UIRectCorner a, UIRectCorner b) { return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0; }

class UIBezierPath {
public:
    enum class Op { move, line, curve, arc, close };
    struct Element {
        Op op;
        CGPoint p[3];          // move/line: p[0]; curve: control 1, control 2, end
        CGFloat radius = 0;    // arc: centre p[0]
        CGFloat start = 0, end = 0;
        bool clockwise = true; // in screen coordinates (y down)
    };

    UIBezierPath() = default;
    static UIBezierPath rect(const CGRect& r);
    static UIBezierPath roundedRect(const CGRect& r, CGFloat cornerRadius);
    static UIBezierPath roundedRect(const CGRect& r, UIRectCorner corners, CGFloat radius);
    static UIBezierPath ovalIn(const CGRect& r);

    void move(CGPoint p);
    void addLine(CGPoint p);
    void addCurve(CGPoint to, CGPoint control1, CGPoint control2);
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void close();
    void append(const UIBezierPath& other);

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The box of every point of the path (control points included).
    CGRect bounds() const;
    // Even-odd-free hit test: whether `p` lies inside the filled path (non-zero winding).
    bool contains(CGPoint p) const;

    CGFloat lineWidth = 1;

    bool operator==(const UIBezierPath& o) const;

private:
    std::vector<Element> elements_;
};
