#pragma once
// Shows an HDR10 picture on this SDR output: PQ-coded light becomes linear light (100 nits as
// 1.0), BT.2020 primaries become BT.709's, highlights are compressed with Hable's filmic curve
// under a fixed 10 000 nit peak (the signal's whole range, as FFmpeg's `tonemap=hable:desat=0`
// assumes without metadata) and the result is coded for a BT.1886 display. The curve works on
// the brightest component and scales all three alike, so hues stay. Any thread; the tables are
// built once.

#include <cstddef>
#include <cstdint>

// `rgb48`: native-endian 16-bit full-range R'G'B' (libswscale's RGB48) in PQ coding over
// BT.2020 primaries when `bt2020`, else over BT.709's. Writes opaque BGRA.
void toneMapPQToSDR(const uint8_t* rgb48, size_t sourceStride, bool bt2020, int width, int height, uint8_t* bgra,
                    size_t destinationStride);
