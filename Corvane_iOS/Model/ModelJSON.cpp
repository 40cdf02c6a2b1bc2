/*
 * Builds the NSError that encodeValue, decodeValue and decode return in place of a thrown
 * exception; a code other than ModelJSONCannotWrite gets the reading text.
 */
#include "Corvane_iOS/Model/ModelJSON.h"

namespace ModelJSON {

NSError makeError(long code, const std::string& what) {
    return NSError(ModelJSONErrorDomain, code,
                   {{NSLocalizedDescriptionKey, code == ModelJSONCannotWrite
                                                    ? "The record could not be written: " + what
                                                    : "The data is not a valid record: " + what}});
}

} // namespace ModelJSON
