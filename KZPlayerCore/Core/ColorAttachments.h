#pragma once
// FFmpeg colour tags as Core Video image-buffer attachment values (the platform's constant
// texts). Matrix, primaries and transfer fall back to BT.709 for values not listed; the chroma
// location gives none then. Pure; any thread.

#include <optional>
#include <string_view>

extern "C" {
#include <libavutil/pixfmt.h>
}

// Attachment texts of the platform's image buffers.
// Stand-ins until the Core Video layer lands, which takes these names over.
namespace CVImageBufferValue {
inline constexpr std::string_view YCbCrMatrix_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr std::string_view YCbCrMatrix_ITU_R_601_4 = "ITU_R_601_4";
inline constexpr std::string_view YCbCrMatrix_SMPTE_240M_1995 = "SMPTE_240M_1995";
inline constexpr std::string_view YCbCrMatrix_ITU_R_2020 = "ITU_R_2020";
inline constexpr std::string_view ColorPrimaries_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr std::string_view ColorPrimaries_EBU_3213 = "EBU_3213";
inline constexpr std::string_view ColorPrimaries_SMPTE_C = "SMPTE_C";
inline constexpr std::string_view ColorPrimaries_ITU_R_2020 = "ITU_R_2020";
inline constexpr std::string_view TransferFunction_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr std::string_view TransferFunction_UseGamma = "UseGamma";
inline constexpr std::string_view TransferFunction_SMPTE_240M_1995 = "SMPTE_240M_1995";
inline constexpr std::string_view TransferFunction_ITU_R_2020 = "ITU_R_2020";
inline constexpr std::string_view TransferFunction_SMPTE_ST_2084_PQ = "SMPTE_ST_2084_PQ";
inline constexpr std::string_view TransferFunction_SMPTE_ST_428_1 = "SMPTE_ST_428_1";
inline constexpr std::string_view TransferFunction_ITU_R_2100_HLG = "ITU_R_2100_HLG";
inline constexpr std::string_view ChromaLocation_Left = "Left";
inline constexpr std::string_view ChromaLocation_Center = "Center";
inline constexpr std::string_view ChromaLocation_TopLeft = "TopLeft";
inline constexpr std::string_view ChromaLocation_Top = "Top";
inline constexpr std::string_view ChromaLocation_BottomLeft = "BottomLeft";
inline constexpr std::string_view ChromaLocation_Bottom = "Bottom";
}  // namespace CVImageBufferValue

std::string_view ycbcrMatrix(AVColorSpace space);
std::string_view colorPrimaries(AVColorPrimaries primaries);
std::string_view transferFunction(AVColorTransferCharacteristic transfer);
std::optional<std::string_view> chromaLocation(AVChromaLocation location);
