/*
 * Maps each library result code to a fixed English description, so a program can show a failure
 * without knowing the codes. The strings are literals, so callers may keep the pointer for as long
 * as they like.
 */
#include "dblib/db_result.h"

namespace kvt::db {

const char* ResultText(int code) noexcept {
    // Some codes cover more than one failure (kDeleteFailed, kFileWriteFailed, kNoOverlap), and
    // their texts name both causes.
    switch (code) {
        case kOk:
            return "success";
        case kProbeFailed:
            return "connection to the catalogue lost (probe failed)";
        case kOdbcFailed:
            return "an ODBC call failed";
        case kNoRow:
            return "no catalogue row found";
        case kInsertFailed:
            return "catalogue row could not be inserted";
        case kUpdateFailed:
            return "catalogue row could not be updated";
        case kDeleteFailed:
            return "catalogue row could not be deleted or storage total not read";
        case kNoRowUpdated:
            return "update matched no catalogue row";
        case kFileOpenFailed:
            return "data file cannot be opened or created";
        case kFileWriteFailed:
            return "data file missing or writing it failed";
        case kFileReadFailed:
            return "reading a data file failed";
        case kFileMissing:
            return "data file does not exist";
        case kNoOverlap:
            return "file does not overlap the interval or sample count mismatch";
        case kEmptyInterval:
            return "interval is empty (end not after begin)";
        case kUnknownParameter:
            return "parameter name not recognised";
        case kNoIntervalRow:
            return "no catalogue row for the interval";
        case kValueTooLong:
            return "parameter value longer than 31 characters";
        case kBadRow:
            return "catalogue row with unusable values";
        case kOutsideDataDir:
            return "data file path outside the data directory";
        case kBadCode:
            return "station, channel or location code that cannot name a file";
        // Every other value, positive ones included, lands here, so the result is never null.
        default:
            return "unknown result code";
    }
}

}  // namespace kvt::db
