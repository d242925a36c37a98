#pragma once
// The version of the programs, as the viewer's start and stop log lines and
// both programs' --version name it.

namespace kvt {

//! Version text of the start and stop log lines and of --version.
inline constexpr const char* kVersionText = "v.20120420";

}  // namespace kvt
