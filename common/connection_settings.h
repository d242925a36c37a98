#pragma once
// Where the viewer's database connection values come from: the command line,
// the connection settings file (kvtview.ini beside the viewer's executable when
// that file exists, otherwise the view settings file ./kvtview.ini) and the
// processing system's kvt.ini (the system file), in that order.
//
// On Windows the viewer lived in its own directory and was started there, so
// both kvtview.ini were one file. Programs on Linux live in shared bin
// directories while a user keeps settings where they work, so the file the
// editor saves in the working directory is the one that counts when there is
// none beside the program.

#include "common/user_directories.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

//! What the viewer's command line asks for. Empty texts were not given.
struct ViewerArguments {
    std::string odbc;      //!< "ODBC=" value (data source name)
    std::string user;      //!< "USER=" value
    std::string password;  //!< "PASSWORD=" value
    std::string dataDir;   //!< "DATA=" value
    bool useTend = false;  //!< "/use_tend" or "-use_tend" (prefix, any case) given
    bool updTend = false;  //!< "upd_tend", "-upd_tend" or "/upd_tend" (whole argument) given
};

//! Applies the viewer's command-line grammar to the arguments after the
//! program name. Prefixes compare without regard to case; values keep their
//! case; a later argument of a kind replaces an earlier one; an empty value
//! counts as not given; any other argument is ignored. Pure function.
ViewerArguments ParseViewerArguments(const std::vector<std::string>& arguments);

//! The command line as the log shows it: the arguments separated by blanks,
//! those holding blanks or tabs in double quotes, with every password hidden:
//! the value of a "PASSWORD=" argument (any case) and any whole argument equal
//! to `password` (the resolved password; empty: none) become "***". The log
//! file is readable by others, so a password never reaches it. Pure function.
std::string CommandLineLogText(const std::vector<std::string>& arguments,
                               std::string_view password);

//! Where one resolved connection value came from.
enum class ValueSource {
    CommandLine,     //!< its argument on the command line
    ConnectionFile,  //!< the connection settings file
    SystemFile,      //!< kvt.ini
    BuiltInDefault,  //!< no source had it: kvt.ini's default
};

//! The source of each value of ConnectionValues.
struct ValueSources {
    ValueSource dsn = ValueSource::BuiltInDefault;
    ValueSource user = ValueSource::BuiltInDefault;
    ValueSource password = ValueSource::BuiltInDefault;
    ValueSource dataDir = ValueSource::BuiltInDefault;
    ValueSource useTend = ValueSource::BuiltInDefault;
};

//! The resolved connection values handed to the database library.
struct ConnectionValues {
    std::string dsn;               //!< ODBC data source name
    std::string user;              //!< database user
    std::string password;          //!< database password
    std::string dataDir;           //!< data directory, "/" as separator
    bool useTend = false;          //!< catalogue queries use FILELIST.TEND
    bool updTendArgument = false;  //!< "upd_tend" was on the command line
    ValueSources sources;          //!< where each value came from
};

class ConnectionSettings {
public:
    //! fileName: the settings file name (kvtview.ini); programPath: the program
    //! path as the process got it (argv[0]); env: environment lookup (empty:
    //! the process environment); viewFile: the view settings file (empty:
    //! fileName in the current directory, "./kvtview.ini"). Computes
    //! connectionFile and systemFile once: the environment and the existence
    //! of the file beside the program and of $KVT/kvt.ini are checked here.
    ConnectionSettings(std::string_view fileName, std::string_view programPath, EnvLookup env = {},
                       std::string viewFile = {});

    //! Resolves the connection values: command line first, then the
    //! connection settings file, then the system file with its defaults.
    //! arguments: the command line after the program name. Never fails.
    ConnectionValues Load(const std::vector<std::string>& arguments) const;

    //! kvtview.ini in the directory of the program path ("\" turned into "/").
    std::string programFile;
    //! The view settings file, "./kvtview.ini" unless given.
    std::string viewFile;
    //! The file the connection keys are read from: programFile when it exists,
    //! else viewFile.
    std::string connectionFile;
    //! kvt.ini from $KVT (only when it exists), else from $WINDIR, else from
    //! /etc; empty when $KVT is set but holds no readable kvt.ini.
    std::string systemFile;
};

//! Path of the connection settings file for a program path: every "\" turned
//! into "/", cut after the last "/", followed by fileName; a path without a
//! separator gives fileName alone.
std::string ConnectionFilePath(std::string_view fileName, std::string_view programPath);

//! Path of kvt.ini as located from the environment (see systemFile).
std::string LocateSystemFile(const EnvLookup& env);

}  // namespace kvt
