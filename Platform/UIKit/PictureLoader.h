#pragma once
// Raster pictures from outside (a server's poster, a file in a share, a drive's thumbnail) read
// through gdk-pixbuf's loaders. A header can declare far more pixels than its bytes hold (a
// 220-byte JPEG may declare 30000 × 30000), so the loader's size step checks the declared size
// against the bounds below before any pixel buffer exists, and refuses a picture past them with
// UIImageErrorPictureTooLarge. The same step scales while decoding, so a picture drawn small never
// exists at its full size. Any thread; one loader is used by one thread at a time.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

inline constexpr const char* UIImageErrorDomain = "UIImageErrorDomain";
enum UIImageErrorCode : long {
    // No PNG or JPEG (or GIF where animations are read): an error page, a damaged file, a
    // drawing from outside.
    UIImageErrorNotAPicture = 1,
    UIImageErrorPictureTooLarge = 2,
    UIImageErrorDamaged = 3,
};

namespace PictureLimits {
// What one picture from outside may decode to: 16384 pixels on a side and 64 megapixels
// (8192 × 8192, 256 MiB as BGRA), whichever it reaches first.
inline constexpr int kMostSide = 16384;
inline constexpr int64_t kMostPixels = int64_t(8192) * 8192;
// An animation's frames together: the app's own longest GIF (20 s of 15 frames at 854 × 480)
// fits, 64 frames of 4096 × 4096 do not.
inline constexpr int64_t kMostAnimationPixels = 2 * kMostPixels;

// The error refusing a picture of this size, none within the bounds.
std::optional<NSError> check(int width, int height);
// The error refusing an animation once its frames hold `pixels` in all.
NSError animationTooLarge(int64_t pixels);
} // namespace PictureLimits

struct PictureHeader {
    std::string format; // "png", "jpeg", "gif"
    int width = 0;
    int height = 0;
};

class PictureLoader {
public:
    struct GdkUnref {
        void operator()(GdkPixbuf* pixbuf) const;
    };
    using Pixbuf = std::unique_ptr<GdkPixbuf, GdkUnref>;

    // The loader type of bytes that start so ("png", "jpeg", "gif"), empty for any other.
    static std::string typeOf(const Data& head);
    // The format and declared size from the header alone; refuses as decoding would.
    static Result<PictureHeader> header(const Data& bytes);

    // `coverWidth` × `coverHeight` pixels, when given: the picture is decoded at the smallest size
    // that still covers them, its aspect kept, and never above its own size.
    struct Size {
        int width = 0;
        int height = 0;
    };
    PictureLoader(const std::string& type, std::optional<Size> cover = std::nullopt);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // False once the loader failed or refused the picture: the rest need not be read.
    bool write(const uint8_t* bytes, size_t size);
    Result<Pixbuf> finish();
    // The declared size, once the loader has read it.
    std::optional<PictureHeader> declared() const;

    static Result<Pixbuf> decode(const Data& bytes, std::optional<Size> cover = std::nullopt);

    struct State;

private:
    std::unique_ptr<State> state_;
};
