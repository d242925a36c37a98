#pragma once
// Keeps every data file the library reads, writes or removes inside the data
// directory: a catalogue path is followed through its symbolic links on disk
// and taken only when what it names lies below the data directory (itself
// resolved the same way). A catalogue row may say anything ("../../etc/passwd",
// "/etc/passwd", a link out of the directory); none of it leaves the directory.

#include <string>

namespace kvt {

//! What a path is wanted for, which decides how much of it must exist.
enum class DataPathUse {
    Existing,  //!< read or written in place: the file must exist, links are followed
    MayBeNew,  //!< created when missing: its directory must exist
    Entry,     //!< removed: the directory entry itself (a link is removed, not followed)
};

//! Where a data file path leads.
struct ConfinedPath {
    int result = 0;      //!< 0, db::kOutsideDataDir, or db::kFileOpenFailed (not resolved)
    int sysError = 0;    //!< errno of a failed resolution, 0 otherwise
    std::string path;    //!< the path to use (links resolved as `use` says) when result is 0
    std::string reason;  //!< English reason when result is not 0
};

//! Resolves path (absolute, or relative to the working directory) for `use`
//! and checks that it lies below dataDir. Never throws (an allocation failure
//! gives db::kFileOpenFailed).
ConfinedPath ConfineToDataDir(const std::string& dataDir, const std::string& path,
                              DataPathUse use) noexcept;

}  // namespace kvt
