#pragma once
// Collects a small, flat XML answer into a dictionary from element name to
// that element's own text (all its text and CDATA pieces joined, entities
// decoded; white space between tags is not text). Nesting is flattened; a
// repeated element keeps its last occurrence; an element without text of
// its own is absent. One parser serves one parse, on one thread.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <map>
#include <string>

class SyncXMLParser {
public:
    using Completion = std::function<void(const std::map<std::string, std::string>& result)>;

    SyncXMLParser(Data data, Completion completion);

    // Elements nested deeper than this are refused, as JSON nested deeper is.
    static constexpr int maximumDepth = 512;

    // Parses and calls the completion with the result when the document is
    // read. Malformed or too deeply nested XML is an error (NSCocoaErrorDomain,
    // NSXMLParserReadingError) and the completion is not called.
    Status parse();

    // Parse and return the result at once.
    static Result<std::map<std::string, std::string>> collect(const Data& data);

private:
    Data data_;
    Completion completion_;
    bool used_ = false;
};
