/*
 * Builds image files in memory as byte strings. The JPEG, BMP and TIFF headers declare the size
 * asked for whatever their data holds, while the PNG and the XPM describe every pixel, the PNG
 * through repeated compressed zeros. The put functions write header fields in the byte order of
 * each format, and jpegOf lets gdk-pixbuf encode both kinds of JPEG, one of which has its header
 * patched afterwards.
 */
#include "tests/support/pictures/PictureBombs.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

void put32(std::string& out, uint32_t v) {
    for (int shift : {24, 16, 8, 0})
        out.push_back(char((v >> shift) & 0xFF));
}
void put16le(std::string& out, int v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void put32le(std::string& out, uint32_t v) {
    for (int shift : {0, 8, 16, 24})
        out.push_back(char((v >> shift) & 0xFF));
}

// The length counts the body alone, while the CRC covers type and body: IEND has length 0 but a
// CRC over its four letters. `type` must hold at least four characters.
void chunk(std::string& png, const char* type, const std::string& body) {
    put32(png, uint32_t(body.size()));
    std::string typed = std::string(type, 4) + body;
    png += typed;
    put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// Raw deflate of `count` zero bytes, fully flushed (or finished): a segment that needs nothing
// before it, so copies of it follow each other in one stream.
std::string deflatedZeros(size_t count, bool last) {
    z_stream z{};
    // Negative window bits ask for raw deflate, without zlib's header and checksum, which png()
    // writes once around all the segments.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> zeros(count, 0), out(count / 100 + 1024);
    z.next_in = zeros.data();
    z.avail_in = uInt(count);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    std::string segment(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    deflateEnd(&z);
    return segment;
}

std::string jpegOf(GdkPixbuf* pixbuf, int quality) {
    gchar* buffer = nullptr;
    gsize size = 0;
    const std::string level = std::to_string(quality);
    // The options are name and value pairs ended by a null. The buffer belongs to the caller and
    // has to go back through g_free.
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", level.c_str(),
                                   nullptr))
        throw std::runtime_error("gdk-pixbuf could not write a JPEG");
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

} // namespace

namespace PictureBombs {

std::string jpeg(int width, int height) {
    GdkPixbuf* small = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
    gdk_pixbuf_fill(small, 0x804020ff);
    std::string bytes = jpegOf(small, 10);
    g_object_unref(small);
    // The start-of-frame segment: FF C0, length, precision, then height and width.
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (uint8_t(bytes[i]) == 0xFF && uint8_t(bytes[i + 1]) == 0xC0) {
            // Each dimension has two big-endian bytes, so 65535 is the most it can declare; 30000
            // is written 75 30.
            bytes[i + 5] = char(height >> 8), bytes[i + 6] = char(height & 0xFF);
            bytes[i + 7] = char(width >> 8), bytes[i + 8] = char(width & 0xFF);
            return bytes;
        }
    throw std::runtime_error("no frame header in gdk-pixbuf's JPEG");
}

std::string png(int width, int height) {
    std::string png("\x89PNG\r\n\x1a\n", 8), header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    chunk(png, "IHDR", header);
    // Every row is its filter byte and its pixels, all zero.
    const uint64_t total = uint64_t(height) * (1 + uint64_t(width) * 3);
    // A picture of 20000 × 20000 has 1,200,020,000 raw bytes: 1144 copies of a 1 MiB segment and a
    // last one of 449,056. The checksum's high half is that total modulo 65521, here 2,885.
    constexpr size_t kSegment = 1 << 20;
    const std::string segment = deflatedZeros(kSegment, false);
    std::string stream("\x78\xDA", 2);
    stream.reserve(size_t(total / kSegment + 1) * segment.size() + 64);
    for (uint64_t i = 0; i < total / kSegment; ++i)
        stream += segment;
    // The last segment carries the end-of-stream mark, so it is written even when the remainder is
    // 0.
    stream += deflatedZeros(size_t(total % kSegment), true);
    // Adler-32 of zeros: its low sum stays 1, its high sum grows by 1 a byte.
    put32(stream, uint32_t((total % 65521) << 16 | 1));
    for (size_t at = 0; at < stream.size(); at += 1 << 20)
        chunk(png, "IDAT", stream.substr(at, 1 << 20));
    chunk(png, "IEND", "");
    return png;
}

// A frame costs 23 bytes whatever the screen: 100 frames make a file of 2320 bytes. Its pixel
// data, 44 01 read from the low bit in threes, gives 4 (clear), 0 (the colour) and 5 (end).
std::string gif(int width, int height, int frames) {
    std::string gif = "GIF89a";
    put16le(gif, width);
    put16le(gif, height);
    // The lengths are given because these literals hold zero bytes, at which a plain C string
    // would end.
    gif += std::string("\xF0\x00\x00", 3); // a two-colour table
    gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8); // kept, 0.1 s
        gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // Code size 2: clear, colour 0, end, in three-bit codes.
        gif += std::string("\x02\x02\x44\x01\x00", 5);
    }
    gif += ";";
    return gif;
}

std::string bmp(int width, int height) {
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and gets 16.
    const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u;
    // At most 4096 bytes are stored, so a wide row is cut short; the file size below counts what
    // is really there.
    const std::string pixels(std::min<uint32_t>(row, 4096), '\0');
    std::string bmp = "BM";
    put32le(bmp, uint32_t(54 + pixels.size()));
    put32le(bmp, 0);
    put32le(bmp, 54);
    put32le(bmp, 40);
    put32le(bmp, uint32_t(width));
    put32le(bmp, uint32_t(height));
    put16le(bmp, 1);  // planes
    put16le(bmp, 24); // bits a pixel
    for (int i = 0; i < 6; ++i)
        put32le(bmp, 0); // no compression, sizes and colour counts unset
    return bmp + pixels;
}

std::string tiff(int width, int height) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    // Types: 3 SHORT, 4 LONG. The strip follows the directory.
    const uint32_t entries = 9, strip = 8 + 2 + entries * 12 + 4;
    // `strip` comes to 122: 8 bytes of header, 2 of entry count, 9 × 12 of entries and 4 for the
    // next-directory offset. The entries stay in ascending tag order, as TIFF requires, and their
    // number has to match `entries`.
    const Entry directory[] = {
        {256, 4, uint32_t(width)}, {257, 4, uint32_t(height)}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
        {273, 4, strip},           {277, 3, 1},                {278, 4, uint32_t(height)}, {279, 4, 16},
    };
    std::string tiff("II*\0", 4);
    put32le(tiff, 8);
    put16le(tiff, int(entries));
    for (const auto& e : directory) {
        put16le(tiff, e.tag);
        put16le(tiff, e.type);
        put32le(tiff, 1);
        // A SHORT takes the first two bytes of the four-byte value field; the padding keeps each
        // entry at 12 bytes.
        if (e.type == 3) {
            put16le(tiff, int(e.value));
            put16le(tiff, 0);
        } else {
            put32le(tiff, e.value);
        }
    }
    put32le(tiff, 0); // no next directory
    return tiff + std::string(16, '\0');
}

std::string svg(int width, int height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\"><rect width=\"10\" height=\"10\" fill=\"red\"/></svg>";
}

std::string svgHolding(int width, int height, const std::string& mime, const std::string& bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    const std::string w = std::to_string(width), h = std::to_string(height);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                      w + "\" height=\"" + h + "\"><image width=\"" + w + "\" height=\"" + h +
                      "\" xlink:href=\"data:" + mime + ";base64," + encoded + "\"/></svg>";
    g_free(encoded);
    return svg;
}

std::string xpm(int width, int height) {
    // The last two numbers are one colour and one character a pixel, so the text grows with width
    // × height.
    std::string xpm = "/* XPM */\nstatic char *picture[] = {\n\"" + std::to_string(width) + " " +
                      std::to_string(height) + " 1 1\",\n\". c #FF0000\",\n";
    for (int y = 0; y < height; ++y)
        xpm += "\"" + std::string(size_t(width), '.') + (y + 1 < height ? "\",\n" : "\"\n");
    return xpm + "};\n";
}

std::string poster(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // gdk-pixbuf may pad rows, so the stride can exceed width × 3 and each row has to be
            // found by it.
            guchar* p = pixels + size_t(y) * stride + size_t(x) * 3;
            p[0] = guchar(255 * x / width), p[1] = guchar(255 * y / height), p[2] = 96;
        }
    std::string bytes = jpegOf(pixbuf, 85);
    g_object_unref(pixbuf);
    return bytes;
}

} // namespace PictureBombs
