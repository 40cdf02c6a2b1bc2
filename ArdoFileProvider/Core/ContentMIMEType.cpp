/*
 * Defines the named MIME types declared in the header, each built from its text when the program
 * starts. The constants hold strings, so a global object in another source file must not use them
 * in its own initializer, as the order between files isn't fixed. Equality looks at the text
 * alone, so two names with the same text are one and the same type.
 */
#include "ArdoFileProvider/Core/ContentMIMEType.h"

// Marks a folder, not a file format, so it has to be told apart before an entry is handled as a
// file.
const ContentMIMEType ContentMIMEType::directory{"httpd/unix-directory"};
const ContentMIMEType ContentMIMEType::stream{"application/octet-stream"};
const ContentMIMEType ContentMIMEType::pdf{"application/pdf"};
const ContentMIMEType ContentMIMEType::zip{"application/zip"};
const ContentMIMEType ContentMIMEType::rar{"application/x-rar-compressed"};
const ContentMIMEType ContentMIMEType::sevenZip{"application/x-7z-compressed"};
const ContentMIMEType ContentMIMEType::flash{"application/x-shockwave-flash"};
const ContentMIMEType ContentMIMEType::epub{"application/epub+zip"};
const ContentMIMEType ContentMIMEType::javaArchive{"application/java-archive"};
const ContentMIMEType ContentMIMEType::plainText{"text/plain"};
const ContentMIMEType ContentMIMEType::csv{"text/csv"};
const ContentMIMEType ContentMIMEType::html{"text/html"};
const ContentMIMEType ContentMIMEType::css{"text/css"};
const ContentMIMEType ContentMIMEType::xml{"text/xml"};
const ContentMIMEType ContentMIMEType::javascript{"application/javascript"};
const ContentMIMEType ContentMIMEType::json{"application/json"};
const ContentMIMEType ContentMIMEType::rtf{"application/rtf"};
const ContentMIMEType ContentMIMEType::excel{
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"};
const ContentMIMEType ContentMIMEType::powerpoint{
    "application/vnd.openxmlformats-officedocument.presentationml.slideshow"};
const ContentMIMEType ContentMIMEType::word{
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document"};
const ContentMIMEType ContentMIMEType::bmp{"image/bmp"};
const ContentMIMEType ContentMIMEType::gif{"image/gif"};
const ContentMIMEType ContentMIMEType::jpeg{"image/jpeg"};
const ContentMIMEType ContentMIMEType::png{"image/png"};
// "audio/mpeg" and "video/mpeg" differ only before the slash, yet they are unequal, since the
// whole text is compared.
const ContentMIMEType ContentMIMEType::mp3{"audio/mpeg"};
const ContentMIMEType ContentMIMEType::mpeg{"video/mpeg"};
// The same holds for MP4: audio and video have separate types, so a test for one doesn't match the
// other.
const ContentMIMEType ContentMIMEType::mpeg4Audio{"audio/mp4"};
const ContentMIMEType ContentMIMEType::mpeg4{"video/mp4"};
const ContentMIMEType ContentMIMEType::ogg{"audio/ogg"};
const ContentMIMEType ContentMIMEType::aac{"audio/x-aac"};
const ContentMIMEType ContentMIMEType::avi{"video/x-msvideo"};
const ContentMIMEType ContentMIMEType::wav{"audio/x-wav"};
const ContentMIMEType ContentMIMEType::quicktime{"video/quicktime"};
const ContentMIMEType ContentMIMEType::threeGPP{"video/3gpp"};
const ContentMIMEType ContentMIMEType::flv{"video/x-flv"};
// The same text as flv, so the two compare equal and hash alike; as keys of one map they would
// share an entry.
const ContentMIMEType ContentMIMEType::flashVideo{"video/x-flv"};
// From here on the types name items kept in Google Drive; the folder type is unequal to directory,
// so a folder test has to cover both.
const ContentMIMEType ContentMIMEType::googleFolder{"application/vnd.google-apps.folder"};
const ContentMIMEType ContentMIMEType::googleDocument{"application/vnd.google-apps.document"};
const ContentMIMEType ContentMIMEType::googleSpreadsheet{"application/vnd.google-apps.spreadsheet"};
const ContentMIMEType ContentMIMEType::googlePresentation{"application/vnd.google-apps.presentation"};
const ContentMIMEType ContentMIMEType::googleDrawing{"application/vnd.google-apps.drawing"};
const ContentMIMEType ContentMIMEType::googleAudio{"application/vnd.google-apps.audio"};
const ContentMIMEType ContentMIMEType::googleVideo{"application/vnd.google-apps.video"};
