#pragma once
// The per-user directories of the programs on Linux: where the event log goes
// when the settings name none, and the private runtime directory that holds
// the viewers' notification sockets.

#include <functional>
#include <string>

namespace kvt {

class Profile;

//! Environment lookup: the value of a variable, or nullptr when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

//! $XDG_STATE_HOME/kvtview/log; without an absolute XDG_STATE_HOME,
//! ~/.local/state/kvtview/log (the home directory from HOME, else from the
//! password database). env: environment lookup (empty: the process's).
std::string DefaultLogDirectory(const EnvLookup& env = {});

//! LOG DIR as the programs use it. The built-in defaults "D:/LOG" (viewer) and
//! "d:\log" (editor) name a Windows drive that cannot exist here: without the
//! key the directory is DefaultLogDirectory(); a DIR written in the file, even
//! an empty one, is used as written (cut to the viewer's or, with editorRead,
//! the editor's maximum length).
std::string LogDirectory(const Profile& settings, bool editorRead = false,
                         const EnvLookup& env = {});

//! The user's runtime directory: $XDG_RUNTIME_DIR when it is set and is a
//! directory, else /tmp/kvtview-<uid>, created with mode 0700. Empty when that
//! directory cannot be made or belongs to another user (nobody must plant
//! sockets for us).
std::string PrivateRuntimeDirectory();

//! Sets XDG_RUNTIME_DIR to PrivateRuntimeDirectory() when it is not set, so
//! that Qt and every child process find the same private directory instead of
//! warning about it. Call before the application object exists.
void UsePrivateRuntimeDirectory();

}  // namespace kvt
