// WebDAV multistatus answers in any dialect, read against a base URL with a path; read in
// pieces as they arrive, they must give what the whole body gives, or nothing.
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "ArdoFileProvider/WebDAV/DavResponseStream.h"
#include "ArdoFileProvider/WebDAV/WebDavFileObject.h"
#include "Platform/Foundation/Data.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto base = URL::string("http://www.dav.example.org:8080/dav/");
    Data body(data, size);
    DavResponse::parse(body, base);
    DavResponse::parse(body, std::nullopt);

    auto make = [](DavResponse& record) -> std::shared_ptr<FileObject> {
        return WebDavFileObject::make(std::move(record), base);
    };
    std::vector<std::string> whole;
    bool readable = DavResponse::readEach(body, base, [&](DavResponse& record) {
        if (auto file = make(record)) whole.push_back(file->path() + "\n" + file->name());
    });
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t piece = size == 0 ? 1 : 1 + data[0] % 61;
    DavResponseStream stream(base, make);
    for (size_t at = 0; at < size; at += piece)
        stream.append(text.substr(at, piece));
    if (auto files = stream.finish(size)) {
        if (!readable || files->size() != whole.size()) abort();
        for (size_t i = 0; i < whole.size(); ++i)
            if ((*files)[i]->path() + "\n" + (*files)[i]->name() != whole[i]) abort();
    }
    return 0;
}
