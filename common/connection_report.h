#pragma once
// What a person needs when the catalogue connection fails: each connection
// value with where it came from (the command line, which settings file,
// kvt.ini, the built-in default), and the driver's own explanation. The
// password's value is never shown, only where it came from.

#include "common/connection_settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace kvt {

//! Values the database library refused (longer than it keeps).
struct RefusedValues {
    bool dsn = false;
    bool user = false;
    bool password = false;
};

//! Lines for stderr and the log after a failed connect: the data source line
//! ending with ": " and the driver's diagnostic, then the user, the password
//! and the data directory. Relative file names are shown as absolute paths;
//! a file that does not exist is marked "(no such file)". maxLength: the
//! longest value the library keeps, named for refused values.
std::vector<std::string> ConnectionFailureReport(const ConnectionSettings& settings,
                                                 const ConnectionValues& values,
                                                 std::string_view diagnostic,
                                                 const RefusedValues& refused = {},
                                                 std::size_t maxLength = 0);

}  // namespace kvt
