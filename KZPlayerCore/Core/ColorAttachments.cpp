/*
 * Maps FFmpeg's colour enums to constant attachment texts, each function being a single switch
 * without state. The returned views point at constants with static lifetime, so callers may keep
 * them.
 */
#include "KZPlayerCore/Core/ColorAttachments.h"

using namespace CVImageBufferValue;

std::string_view ycbcrMatrix(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return YCbCrMatrix_ITU_R_601_4;
    case AVCOL_SPC_SMPTE240M: return YCbCrMatrix_SMPTE_240M_1995;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return YCbCrMatrix_ITU_R_2020;
    default: return YCbCrMatrix_ITU_R_709_2;
    }
}

// BT470BG and SMPTE170M share one matrix in ycbcrMatrix() but have different primaries, so the two
// tags must be mapped separately.
std::string_view colorPrimaries(AVColorPrimaries primaries) {
    switch (primaries) {
    case AVCOL_PRI_BT470BG: return ColorPrimaries_EBU_3213;
    case AVCOL_PRI_SMPTE170M: return ColorPrimaries_SMPTE_C;
    case AVCOL_PRI_BT2020: return ColorPrimaries_ITU_R_2020;
    default: return ColorPrimaries_ITU_R_709_2;
    }
}

// Gamma 2.2 and 2.8 give the same text, so the exponent is not part of the result and has to come
// from `transfer` itself. The 10-bit and 12-bit BT.2020 curves also share one text.
std::string_view transferFunction(AVColorTransferCharacteristic transfer) {
    switch (transfer) {
    case AVCOL_TRC_GAMMA22:
    case AVCOL_TRC_GAMMA28: return TransferFunction_UseGamma;
    case AVCOL_TRC_SMPTE240M: return TransferFunction_SMPTE_240M_1995;
    case AVCOL_TRC_BT2020_10:
    case AVCOL_TRC_BT2020_12: return TransferFunction_ITU_R_2020;
    case AVCOL_TRC_SMPTE2084: return TransferFunction_SMPTE_ST_2084_PQ;
    case AVCOL_TRC_SMPTE428: return TransferFunction_SMPTE_ST_428_1;
    case AVCOL_TRC_ARIB_STD_B67: return TransferFunction_ITU_R_2100_HLG;
    default: return TransferFunction_ITU_R_709_2;
    }
}

// An unspecified location gives no value rather than a default, so a caller can tell it apart from
// a known one.
std::optional<std::string_view> chromaLocation(AVChromaLocation location) {
    switch (location) {
    case AVCHROMA_LOC_LEFT: return ChromaLocation_Left;
    case AVCHROMA_LOC_CENTER: return ChromaLocation_Center;
    case AVCHROMA_LOC_TOPLEFT: return ChromaLocation_TopLeft;
    case AVCHROMA_LOC_TOP: return ChromaLocation_Top;
    case AVCHROMA_LOC_BOTTOMLEFT: return ChromaLocation_BottomLeft;
    case AVCHROMA_LOC_BOTTOM: return ChromaLocation_Bottom;
    default: return std::nullopt;
    }
}
