#pragma once
// Picture sizes for the converters' tests. swscale's vector code writes whole blocks of pixels,
// past a row's end for some widths: phone portrait and square pictures 1080 or 540 wide do so,
// their neighbours here do not; odd widths and single columns are the edges of its blocks.
//
// Run the table under the app's heap policy (retainFreedHeapMemory): with it the C library's own
// checks stop a program whose converter wrote past its block, as in the app. AddressSanitizer does
// not see those writes, which FFmpeg's uninstrumented code makes.

struct PictureSize {
    int width;
    int height;
    bool evenSides() const { return width % 2 == 0 && height % 2 == 0; }
};

inline constexpr PictureSize kConverterPictureSizes[] = {
    {1080, 1920}, {1080, 2340}, {1080, 1350}, {1080, 1080}, {540, 960},  {1072, 1920},
    {720, 1280},  {1170, 2532}, {1440, 2560}, {1920, 1080}, {1366, 768}, {1081, 721},
    {17, 9},      {3, 5},       {1, 16},      {1, 1},
};
