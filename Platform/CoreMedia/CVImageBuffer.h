#pragma once
// Attachment keys and values of Core Video image buffers and format descriptions (the
// platform's constant texts).

#include <string_view>

inline constexpr std::string_view kCVImageBufferYCbCrMatrixKey = "CVImageBufferYCbCrMatrix";
inline constexpr std::string_view kCVImageBufferTransferFunctionKey = "CVImageBufferTransferFunction";
inline constexpr std::string_view kCVImageBufferColorPrimariesKey = "CVImageBufferColorPrimaries";
inline constexpr std::string_view kCVImageBufferPixelAspectRatioKey = "CVPixelAspectRatio";
inline constexpr std::string_view kCVImageBufferPixelAspectRatioHorizontalSpacingKey = "HorizontalSpacing";
inline constexpr std::string_view kCVImageBufferPixelAspectRatioVerticalSpacingKey = "VerticalSpacing";
inline constexpr std::string_view kCVImageBufferChromaLocationTopFieldKey =
    "CVImageBufferChromaLocationTopField";
inline constexpr std::string_view kCVImageBufferChromaLocationBottomFieldKey =
    "CVImageBufferChromaLocationBottomField";
inline constexpr std::string_view kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
inline constexpr std::string_view kCMFormatDescriptionExtension_SampleDescriptionExtensionAtoms =
    "SampleDescriptionExtensionAtoms";

// HDR side data carried on a picture, as the bytes the stream gave.
inline constexpr std::string_view kCVImageBufferContentLightLevelInfoKey = "ContentLightLevelInfo";
inline constexpr std::string_view kCVImageBufferMasteringDisplayColorVolumeKey =
    "MasteringDisplayColorVolume";
inline constexpr std::string_view kCVImageBufferAmbientViewingEnvironmentKey = "AmbientViewingEnvironment";
// Not a platform key: the Dolby Vision RPU bytes of the picture, for the renderer.
inline constexpr std::string_view kLumoraDolbyVisionRPUKey = "DolbyVisionRPU";

// Values of the transfer-function key that decide a stream's dynamic range.
inline constexpr std::string_view kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ = "SMPTE_ST_2084_PQ";
inline constexpr std::string_view kCVImageBufferTransferFunction_ITU_R_2100_HLG = "ITU_R_2100_HLG";
