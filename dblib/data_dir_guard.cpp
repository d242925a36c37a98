/*
 * Resolves a catalogue path against the data directory and refuses it unless the result lies below
 * that directory. ConfineToDataDir wraps Confine so that an allocation failure becomes a result
 * code. Confine resolves the data directory first. It then resolves either the whole path through
 * its links or, for entries and files not yet created, only the parent directory with the last
 * name appended. Finally it asks PathIsBelow whether the result is inside.
 */
#include "dblib/data_dir_guard.h"

#include "dblib/db_result.h"
#include "dblib/path_rules.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace kvt {
namespace {

// The path with every link resolved; false (errno set) when it cannot be.
bool RealPath(const std::string& path, std::string& out) {
    // realpath with a null buffer allocates its result, and the unique_ptr hands that buffer to
    // free on every return path.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return false;
    out = resolved.get();
    return true;
}

ConfinedPath Failure(int result, int sysError, std::string reason) {
    ConfinedPath out;
    out.result = result;
    out.sysError = sysError;
    out.reason = std::move(reason);
    return out;
}

ConfinedPath Confine(const std::string& dataDir, const std::string& path, DataPathUse use) {
    std::string dir;
    if (dataDir.empty()) return Failure(db::kFileOpenFailed, ENOENT, "no data directory is set");
    if (!RealPath(dataDir, dir)) {
        const int e = errno;
        return Failure(db::kFileOpenFailed, e,
                       "data directory " + dataDir + ": " + std::strerror(e));
    }
    std::string resolved;
    // Entry never resolves the whole path, so a link is judged by where it sits rather than where
    // it points. For the other uses, a failed resolution drops into the parent check below.
    bool whole = use != DataPathUse::Entry && RealPath(path, resolved);
    if (!whole) {
        const int e = errno;
        if (use == DataPathUse::Existing) return Failure(db::kFileOpenFailed, e, std::strerror(e));
        // MayBeNew accepts only ENOENT here. A missing intermediate directory then fails when the
        // parent is resolved below.
        if (use == DataPathUse::MayBeNew && e != ENOENT)
            return Failure(db::kFileOpenFailed, e, std::strerror(e));
        // The directory holding the entry must lie inside; the entry itself
        // is not followed.
        const std::size_t slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // Example: "data/" gives an empty name and "data/.." gives "..", so both are refused.
        if (name.empty() || name == "." || name == "..")
            return Failure(db::kOutsideDataDir, 0, "does not name a file");
        std::string parentResolved;
        if (!RealPath(parent, parentResolved)) {
            const int pe = errno;
            return Failure(db::kFileOpenFailed, pe, std::strerror(pe));
        }
        // Avoids a double slash when the parent resolves to the root: name "x" gives "/x", not
        // "//x".
        resolved = parentResolved == "/" ? "/" + name : parentResolved + "/" + name;
    }
    if (!PathIsBelow(dir, resolved))
        return Failure(db::kOutsideDataDir, 0,
                       (resolved == path ? std::string() : "leads to " + resolved + ", ") +
                           "outside the data directory " + dir);
    ConfinedPath out;
    out.path = std::move(resolved);
    return out;
}

}  // namespace

ConfinedPath ConfineToDataDir(const std::string& dataDir, const std::string& path,
                              DataPathUse use) noexcept {
    try {
        return Confine(dataDir, path, use);
    } catch (const std::bad_alloc&) {
        ConfinedPath out;
        out.result = db::kFileOpenFailed;
        out.sysError = ENOMEM;
        return out;
    }
}

}  // namespace kvt
