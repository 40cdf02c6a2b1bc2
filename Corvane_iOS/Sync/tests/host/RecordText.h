#pragma once
// One line of text per synced value, the same in every process: its record name, type, and the
// keys its writer assigns with their values, so that two devices' readings can be compared.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

inline std::string recordText(const CKRecordConvertible& value) {
    auto record = value.toCKRecord();
    nlohmann::json line = nlohmann::json::array({record.recordID().recordName, record.recordType()});
    for (auto& key : record.changedKeys()) {
        auto* v = record.value(key);
        nlohmann::json field = nlohmann::json::array({key});
        if (!v)
            field.push_back(nullptr);
        else
            std::visit(
                [&](auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, CKDateValue>) {
                        char text[40];
                        std::snprintf(text, sizeof text, "%.17g", x.secondsSince1970);
                        field.push_back({{"date", text}});
                    } else if constexpr (std::is_same_v<T, double>) {
                        char text[40];
                        std::snprintf(text, sizeof text, "%.17g", x);
                        field.push_back({{"double", text}});
                    } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, std::string> ||
                                         std::is_same_v<T, std::vector<std::string>>) {
                        field.push_back(x);
                    } else {
                        field.push_back("unexpected kind");
                    }
                },
                *v);
        line.push_back(field);
    }
    return line.dump();
}
