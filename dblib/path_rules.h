#pragma once
// Rules that keep the data files inside the data directory, as pure checks
// on texts (no file system access): which station, channel and location
// codes can be part of a file name, and whether a path lies below a
// directory. The file system side (symbolic links) is in data_dir_guard.h.

#include <string>
#include <string_view>

namespace kvt {

//! Why a station, channel or location code cannot be part of a data file's
//! name, or null when it can: it holds "/", "\", "..", a NUL or another
//! control character (below 0x20, or 0x7F), or is empty where a code is
//! needed (mayBeEmpty false). The text is English and static.
const char* CodeProblem(std::string_view code, bool mayBeEmpty) noexcept;

//! An absolute "/" separated path with "." and empty components dropped and
//! each ".." taking away the component before it (none above the root).
//! A relative path is returned with the same rules, without a leading "/".
std::string LexicallyNormal(std::string_view path);

//! True when path names something strictly below directory dir: both are
//! compared as LexicallyNormal gives them, component by component, case
//! sensitive; dir itself, a sibling that shares a prefix ("/data2" against
//! "/data") and relative texts are not below. Neither side is resolved
//! against the file system: give canonical paths where links matter.
bool PathIsBelow(std::string_view dir, std::string_view path);

}  // namespace kvt
