// What the drives answer when they refuse (error bodies in each drive's shape, or none), and
// the paging marks of their list answers. The server's words end up on screen: they must be
// UTF-8 text, whatever the body held.
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/FileProvider115DriveError.h"
#include "ArdoFileProvider/Drives/FileProvider123DriveError.h"
#include "ArdoFileProvider/Drives/FileProvider189DriveError.h"
#include "ArdoFileProvider/Drives/FileProviderAliyunDriveError.h"
#include "ArdoFileProvider/Drives/FileProviderBaiduDriveError.h"
#include "ArdoFileProvider/Drives/FileProviderDropboxError.h"
#include "ArdoFileProvider/Drives/FileProviderGoogleDriveError.h"
#include "ArdoFileProvider/Drives/FileProviderOneDriveError.h"
#include "ArdoFileProvider/Drives/FileProviderPremiumizeDriveError.h"
#include "ArdoFileProvider/Drives/FileProviderYun139DriveError.h"
#include "Platform/Foundation/UTF8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <typename Error> void check(const Error& error) {
    if (error.serverDescription && !utf8::valid(*error.serverDescription)) std::abort();
    (void)error.description();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Data> body = Data(data, size);
    auto code = FileProviderHTTPErrorCode(size % 2 ? 403 : 500);
    check(FileProvider115DriveError::make(code, "/a", body));
    check(FileProvider123DriveError::make(code, "/a", body));
    check(FileProvider189DriveError::make(code, "/a", body));
    check(FileProviderAliyunDriveError::make(code, "/a", body));
    check(FileProviderBaiduDriveError::make(code, "/a", body));
    check(FileProviderDropboxError::make(code, "/a", body));
    check(FileProviderGoogleDriveError::make(code, "/a", body));
    check(FileProviderOneDriveError::make(code, "/a", body));
    check(FileProviderOneDriveError::withBodyText(code, "/a", body));
    check(FileProviderPremiumizeDriveError::make(code, "/a", body));
    check(FileProviderYun139DriveError::make(code, "/a", body));

    // The marks a list answer gives for its next page.
    auto answer = AliyunJSON::parse(body);
    (void)AliyunJSON::text(answer, "nextPageToken"), (void)AliyunJSON::text(answer, "@odata.nextLink");
    (void)AliyunJSON::text(answer, "cursor"), (void)AliyunJSON::text(answer, "next_marker");
    (void)AliyunJSON::boolean(answer, "has_more"), (void)AliyunJSON::integer<int64_t>(answer, "has_more");
    (void)AliyunJSON::integer<int64_t>(answer, "cursor");
    return 0;
}
