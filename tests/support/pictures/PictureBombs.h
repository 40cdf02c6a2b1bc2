#pragma once
// Pictures made at test time whose headers declare far more pixels than their bytes hold, and
// ordinary posters: small on disk, each made in a moment.

#include <string>

namespace PictureBombs {

// A baseline JPEG of a few hundred bytes whose frame header declares width × height (its data
// is that of a 16 × 16 picture).
std::string jpeg(int width, int height);
// A whole, valid PNG of width × height black RGB pixels: 20000 × 20000 is some 1.1 MiB.
std::string png(int width, int height);
// A GIF whose screen is width × height, with `frames` frames that each draw one pixel: every
// frame decodes to the whole screen.
std::string gif(int width, int height, int frames);
// A drawing that declares width × height pixels.
std::string svg(int width, int height);
// A real JPEG of width × height (a gradient), as a server's poster is.
std::string poster(int width, int height);

} // namespace PictureBombs
