#pragma once
// The developers' table of file names (NameTable.tsv beside this file), shared by the table,
// thread and caller tests.

#include "ScrapperNameAnalyzer/NamePartValue.h"

#include <optional>
#include <string>
#include <vector>

struct NameTableRow {
    int line = 0;
    std::string name, path, fileName;
    NameParts expected;                // keys that must be present, with their kinds
    std::vector<std::string> absent;   // keys that must be missing
    std::string note;
};

// Every row of the table; a malformed row fails the calling test with its line.
std::vector<NameTableRow> nameTable();
