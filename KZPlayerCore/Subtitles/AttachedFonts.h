#pragma once
// The fonts a container carries as attachment streams (Matroska's font attachments), read once
// when the media opens and shared by every subtitle track of it. libass gets them with the
// fonts of the script, so styled tracks find the faces they name.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;

struct AttachedFont {
    std::string name; // the attachment's file name
    std::vector<char> bytes;
};

using AttachedFonts = std::vector<AttachedFont>;

// Files beyond these are left out: the container decides how much it attaches.
inline constexpr size_t kMaxAttachedFonts = 64;
inline constexpr size_t kMaxAttachedFontBytes = size_t(64) << 20;

// The attachment streams whose MIME type (or codec) says font, in stream order, within the
// bounds above. Empty when there are none; never null.
std::shared_ptr<const AttachedFonts> attachedFonts(const AVFormatContext* context);

// Whether an attachment of this MIME type is a font (case does not matter).
bool isFontMimeType(const std::string& mimeType);
