/*
 * Gives interface and device orientations fixed integers, derives mask bits from the interface
 * ones, and tells landscape apart.
 */
#pragma once
// Orientation values with the platform's numbers (they are compared and stored as integers).

enum class UIInterfaceOrientation : int { unknown = 0, portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };
// The landscape numbers are swapped against UIInterfaceOrientation: 3 is landscapeLeft here and
// landscapeRight there, so a plain cast between the enums flips them.
enum class UIDeviceOrientation : int {
    unknown = 0, portrait = 1, portraitUpsideDown = 2, landscapeLeft = 3, landscapeRight = 4, faceUp = 5, faceDown = 6
};

struct UIInterfaceOrientationMask {
    static constexpr unsigned portrait = 1 << 1, portraitUpsideDown = 1 << 2, landscapeRight = 1 << 3,
                              landscapeLeft = 1 << 4, landscape = landscapeLeft | landscapeRight,
                              all = portrait | portraitUpsideDown | landscape, allButUpsideDown = portrait | landscape;
    // landscapeLeft is 4 and gives 1 << 4 = 16, the constant's own bit; unknown gives bit 0, which
    // is in none of the masks above.
    static constexpr unsigned of(UIInterfaceOrientation o) { return 1u << static_cast<int>(o); }
};

inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientation::landscapeLeft || o == UIInterfaceOrientation::landscapeRight;
}
inline bool UIDeviceOrientationIsLandscape(UIDeviceOrientation o) {
    return o == UIDeviceOrientation::landscapeLeft || o == UIDeviceOrientation::landscapeRight;
}

// Posted on the default centre when the device turns.
inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
