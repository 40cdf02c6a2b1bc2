// 115 and 123 answers as the providers read them: the envelope ("code", "message", "data"),
// item records of listings, details and link answers, the 115 account record, and a failed
// request's body as the server's words.
#include "ArdoFileProvider/Drives/Drive115FileObject.h"
#include "ArdoFileProvider/Drives/Drive115UserInfo.h"
#include "ArdoFileProvider/Drives/Drive123FileObject.h"
#include "ArdoFileProvider/Drives/DriveOpenAPIAnswer.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

// Tries one record against both drives' shapes, whichever drive it resembles. Anything but an
// object is dropped here, so the loops below can pass array elements and member values without
// checking their kind.
void readItem(const nlohmann::json& record) {
    if (!record.is_object()) return;
    auto a = Drive115FileObject::make(record, "/Walk");
    (void)(a->isVideo() || a->isNFO() || a->isVideoInfoImage() || a->pickCode115() || a->parent() ||
           a->creationDate() || a->realPath().empty());
    auto b = Drive123FileObject::make(record);
    (void)(b->isVideo() || b->trashed() || b->modifiedDate() || b->size() || b->path().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The raw bytes are read as a failed request's body before any parsing, so input that is not
    // JSON still reaches serverDescription.
    Data body(std::string(reinterpret_cast<const char*>(data), size));
    (void)DriveOpenAPI::serverDescription(body);
    auto document = JSONSerialization::parsed(Data(data, size));
    if (document.is_discarded()) return 0;
    (void)DriveOpenAPI::refusal(document);
    readItem(document);
    // The "data" array is walked from the document itself, ahead of the payload check, so its
    // records are read even when successData yields nothing.
    auto payload = DriveOpenAPI::successData(document);
    if (document.is_object())
        if (auto list = document.find("data"); list != document.end() && list->is_array())
            for (const auto& element : *list)
                readItem(element);
    if (!payload) return 0;
    readItem(*payload);
    if (auto user = Drive115UserInfo::fromJSON(*payload)) (void)user->jsonText();
    for (const char* key : {"fileList", "list"})
        if (auto list = payload->find(key); list != payload->end() && list->is_array())
            for (const auto& element : *list)
                readItem(element);
    // Offers each member value as a record whatever its key: for {"x": {"id": 1}, "n": 3} the
    // object under "x" is read and the 3 is dropped.
    for (const auto& [key, value] : payload->items())
        readItem(value);
    return 0;
}
