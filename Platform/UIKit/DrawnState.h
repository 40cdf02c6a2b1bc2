#pragma once
// A digest of what a layer tree looks like: hosts compare it between turns and draw only when
// it changed. Layers add their look; views that draw their own content add the state that
// drawing reads (text, font, colours, value). Content a view draws from state it does not add
// here must ask for a redraw with setNeedsDisplay(). Main thread only.

#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

class CALayer;
class UIBezierPath;
class UIColor;
class UIFont;

class DrawnState {
public:
    void add(double v);
    void add(const void* identity) { mix(reinterpret_cast<uintptr_t>(identity)); }
    void add(std::string_view text);
    void add(const CGPoint& p) { add(p.x), add(p.y); }
    void add(const CGSize& s) { add(s.width), add(s.height); }
    void add(const CGRect& r) { add(r.origin), add(r.size); }
    void add(const CGAffineTransform& t);
    void add(const UIColor& color);
    void add(const UIBezierPath& path);
    void add(const UIFont& font);
    template <typename T>
        requires(std::is_integral_v<T> || std::is_enum_v<T>)
    void add(T v) {
        mix(static_cast<uint64_t>(v));
    }
    template <typename T>
    void add(const std::optional<T>& v) {
        add(v.has_value());
        if (v) add(*v);
    }
    template <typename T>
    void add(const std::vector<T>& values) {
        add(values.size());
        for (const auto& v : values) add(v);
    }

    // The layer and everything drawn under it: hidden subtrees count only as hidden.
    void addTree(const CALayer& layer);

    uint64_t digest() const { return hash_; }

private:
    void mix(uint64_t v);
    uint64_t hash_ = 0xcbf29ce484222325ull;
};
