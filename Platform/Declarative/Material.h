#pragma once
// The translucent fills that stand for the platform's frosted materials. Nothing behind a view
// is blurred here: a material is a tinted see-through fill that follows the colour scheme.

#include "Platform/UIKit/UIColor.h"

enum class Material { ultraThin, thin, regular, thick };

inline UIColor materialColor(Material material) {
    double light = material == Material::ultraThin ? 0.35
                   : material == Material::thin    ? 0.5
                   : material == Material::regular ? 0.65
                                                   : 0.8;
    return UIColor::dynamic(UIColor(0.97, 0.97, 0.97, light), UIColor(0.12, 0.12, 0.12, light));
}
