/*
 * Keeps one shared object per known colour space name and maps a picture's colour tags onto those
 * objects. colorSpaceFor picks a name from primaries and transfer, then goes through
 * CGColorSpace::named, so equal tags give the same instance.
 */
#include "KZPlayerCore/Output/CGColorSpace.h"

#include "KZPlayerCore/Core/ColorAttachments.h"

#include <array>

std::shared_ptr<const CGColorSpace> CGColorSpace::named(std::string_view name) {
    // Never destroyed: a decode thread may still tag a frame while the process exits.
    using Table = std::array<std::shared_ptr<const CGColorSpace>, 10>;
    // Built once, on the first call; C++ makes that safe when several threads arrive together. The
    // array size must equal the number of names listed: one name more would write past the end,
    // one fewer would leave a null entry that the search below dereferences.
    static const Table& spaces = *new Table([] {
        Table all;
        size_t i = 0;
        for (auto n :
             {CGColorSpaceName::SRGB, CGColorSpaceName::ITUR_709, CGColorSpaceName::ITUR_709_PQ,
              CGColorSpaceName::ITUR_2020, CGColorSpaceName::ITUR_2100_PQ, CGColorSpaceName::ITUR_2100_HLG,
              CGColorSpaceName::DisplayP3, CGColorSpaceName::DisplayP3_PQ, CGColorSpaceName::DisplayP3_HLG,
              CGColorSpaceName::DeviceRGB})
            all[i++] = std::make_shared<const CGColorSpace>(std::string(n));
        return all;
    }());
    for (const auto& space : spaces)
        if (space->name() == name) return space;
    return nullptr;
}

std::shared_ptr<const CGColorSpace> colorSpaceFor(std::string_view primaries, std::string_view transfer) {
    namespace V = CVImageBufferValue;
    bool pq = transfer == V::TransferFunction_SMPTE_ST_2084_PQ;
    bool hlg = transfer == V::TransferFunction_ITU_R_2100_HLG;
    if (primaries == V::ColorPrimaries_ITU_R_2020)
        return CGColorSpace::named(pq    ? CGColorSpaceName::ITUR_2100_PQ
                                   : hlg ? CGColorSpaceName::ITUR_2100_HLG
                                         : CGColorSpaceName::ITUR_2020);
    // HLG has no variant here, so BT.709 primaries with HLG give plain BT.709.
    if (primaries == V::ColorPrimaries_ITU_R_709_2 || primaries == V::ColorPrimaries_SMPTE_C ||
        primaries == V::ColorPrimaries_EBU_3213) {
        if (pq) return CGColorSpace::named(CGColorSpaceName::ITUR_709_PQ);
        return CGColorSpace::named(CGColorSpaceName::ITUR_709);
    }
    return nullptr;
}
