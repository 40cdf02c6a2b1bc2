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
// A 24-bit BMP whose header declares width × height, followed by one row of its pixels.
std::string bmp(int width, int height);
// A little-endian 8-bit grey TIFF whose one directory declares width × height, in one strip
// holding a few bytes.
std::string tiff(int width, int height);
// A drawing that declares width × height pixels.
std::string svg(int width, int height);
// A drawing of width × height points whose one element is an <image> of `bytes`, embedded as a
// data: address of type `mime`: what it embeds is decoded at that picture's own size.
std::string svgHolding(int width, int height, const std::string& mime, const std::string& bytes);
// A small XPM picture (a text format gdk-pixbuf reads) of width × height.
std::string xpm(int width, int height);
// A real JPEG of width × height (a gradient), as a server's poster is.
std::string poster(int width, int height);

} // namespace PictureBombs
