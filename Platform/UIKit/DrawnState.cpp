/*
 * Folds the look of a layer tree into one 64-bit running hash. Each add() overload breaks its
 * value into words for mix(), and addTree() walks layers, their delegates, masks and sublayers in
 * a fixed order. Since the order of values counts, lists and texts put their length first so that
 * neighbouring values cannot run together.
 */
#include "Platform/UIKit/DrawnState.h"

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIBezierPath.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <cstring>

void DrawnState::mix(uint64_t v) {
    // FNV-1a over the value's bytes, folded a 64-bit word at a time (enough to tell states apart,
    // not a defence against chosen collisions).
    hash_ ^= v;
    hash_ *= 0x100000001b3ull;
    // Multiplying carries changes only towards the high bits; this brings them back down to the
    // low ones.
    hash_ ^= hash_ >> 29;
}

void DrawnState::add(double v) {
    uint64_t bits = 0;
    if (v == 0) v = 0; // -0 draws as 0
    std::memcpy(&bits, &v, sizeof bits);
    mix(bits);
}

void DrawnState::add(std::string_view text) {
    add(text.size());
    uint64_t word = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        mix(word);
    }
    // Cleared so that no bytes of the previous word remain behind a short tail. "a" and "a" plus a
    // NUL give the same tail word, but the length added first tells them apart.
    word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    mix(word);
}

void DrawnState::add(const CGAffineTransform& t) {
    add(t.a), add(t.b), add(t.c), add(t.d), add(t.tx), add(t.ty);
}

void DrawnState::add(const UIColor& color) {
    add(color.red), add(color.green), add(color.blue), add(color.alpha);
    add(color.isDynamic());
    // The dark variant is added too, so a change to it alone still alters the digest.
    if (color.isDynamic()) {
        UIColor dark = color.resolvedColor(true);
        add(dark.red), add(dark.green), add(dark.blue), add(dark.alpha);
    }
}

void DrawnState::add(const UIBezierPath& path) {
    add(path.elements().size());
    for (const auto& e : path.elements()) {
        add(e.op);
        for (const auto& p : e.p) add(p);
        add(e.radius), add(e.start), add(e.end), add(e.clockwise);
    }
}

void DrawnState::add(const UIFont& font) {
    add(std::string_view(font.familyName));
    add(font.pointSize), add(font.weight);
}

void DrawnState::addTree(const CALayer& layer) {
    add(layer.isHidden);
    // Changes inside a hidden subtree leave the digest alone and so cause no redraw.
    if (layer.isHidden) return;
    layer.addDrawnState(*this);
    if (layer.delegate) {
        // Dynamic colours resolve with the owning view's traits.
        add(layer.delegate->traitsForLayer().userInterfaceStyle);
        layer.delegate->addDrawnState(*this);
    }
    add(layer.mask != nullptr);
    if (layer.mask) addTree(*layer.mask);
    // The count separates two siblings from a child with a child of its own.
    add(layer.sublayers().size());
    for (const auto& s : layer.sublayers()) addTree(*s);
}
