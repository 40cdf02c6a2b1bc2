// The cloud store's field coding, as both back ends keep a record's fields. Whatever decodes
// must encode to bytes that decode to the same fields, bit for bit (a NaN stays that NaN).
#include "Platform/CloudKit/Internal/FieldCoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

bool sameValue(const CKFieldValue& a, const CKFieldValue& b) {
    if (a.index() != b.index()) return false;
    if (auto* d = std::get_if<double>(&a)) return std::memcmp(d, std::get_if<double>(&b), sizeof *d) == 0;
    if (auto* d = std::get_if<CKDateValue>(&a))
        return std::memcmp(&d->secondsSince1970, &std::get_if<CKDateValue>(&b)->secondsSince1970, sizeof(double)) == 0;
    return a == b;
}

bool sameFields(const CKFieldMap& a, const CKFieldMap& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !sameValue(i->second, j->second)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto fields = cloudkit::decodeFieldMap(data, size);
    // Keys come out in order, each once: the map's lookups rely on it.
    for (auto i = fields.begin(); i != fields.end(); ++i)
        if (std::next(i) != fields.end() && !(i->first < std::next(i)->first)) std::abort();
    auto encoded = cloudkit::encodeFieldMap(fields);
    auto again = cloudkit::decodeFieldMap(encoded.data(), encoded.size());
    if (!sameFields(fields, again)) std::abort();
    if (cloudkit::encodeFieldMap(again) != encoded) std::abort();
    return 0;
}
