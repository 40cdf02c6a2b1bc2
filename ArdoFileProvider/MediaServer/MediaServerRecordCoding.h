#pragma once
// How the media-server records use the shared record codec. Internal to this folder.

#include "Platform/Foundation/JSONCoding.h"

#include <cmath>

// One entry of a record's field table; the key is the field's own name, letter for letter.
#define MEDIA_SERVER_FIELD(Record, member) JSONCoding::field(#member, &Record::member)

namespace MediaServerCoding {

// A record's stored form. Optional doubles that are not finite (a progress computed from a zero
// duration) are left out, so that one odd value cannot fail a whole cached section.
template <class R, class Fields> void encode(nlohmann::json& j, const R& record, const Fields& fields) {
    JSONCoding::encodeFields(j, record, fields);
    for (auto it = j.begin(); it != j.end();) {
        if (it->is_number_float() && !std::isfinite(it->get<double>()))
            it = j.erase(it);
        else
            ++it;
    }
}

// Reads into a fresh record, so a failure leaves `out` as it was.
template <class R, class Fields> void decode(const nlohmann::json& j, R& out, const Fields& fields) {
    R record{};
    JSONCoding::decodeFields(j, record, fields);
    out = std::move(record);
}

} // namespace MediaServerCoding
