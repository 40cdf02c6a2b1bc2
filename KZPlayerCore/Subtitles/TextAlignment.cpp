/*
 * Translates a one-digit alignment code into a vertical and a horizontal position, and gives the
 * margins that apply there.
 */
#include "KZPlayerCore/Subtitles/TextAlignment.h"

// Anything but a single digit from 1 to 9 counts as 2, bottom centre. Code 9 gives row 2 and
// column 2: top, trailing.
void TextAlignment::assAlignment(const std::optional<std::string>& code) {
    int n = 0;
    if (code && code->size() == 1 && (*code)[0] >= '1' && (*code)[0] <= '9') n = (*code)[0] - '0';
    if (n == 0) n = 2;
    int row = (n - 1) / 3; // 0 bottom, 1 middle, 2 top
    int column = (n - 1) % 3;
    verticalAlignment = row == 0 ? Vertical::bottom : row == 1 ? Vertical::center : Vertical::top;
    horizontalAlignment = column == 0   ? Horizontal::leading
                          : column == 1 ? Horizontal::center
                                        : Horizontal::trailing;
}

// A margin counts only on an edge the text is aligned to; centred directions get none.
UIEdgeInsets TextAlignment::edgeInsets() const {
    UIEdgeInsets insets;
    insets.top = verticalAlignment == Vertical::top ? marginV : 0;
    insets.left = horizontalAlignment == Horizontal::leading ? marginLeft : 0;
    insets.bottom = verticalAlignment == Vertical::bottom ? marginV : 0;
    insets.right = horizontalAlignment == Horizontal::trailing ? marginRight : 0;
    return insets;
}
