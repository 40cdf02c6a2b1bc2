/*
 * Turns the codec's code and message into an NSError under ErrorDomain.
 */
#include "Platform/Foundation/JSONCoding.h"

namespace JSONCoding {

NSError makeError(long code, const std::string& message) {
    return NSError(ErrorDomain, code, {{NSLocalizedDescriptionKey, message}});
}

} // namespace JSONCoding
