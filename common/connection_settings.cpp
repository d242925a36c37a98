/*
 * Resolves the viewer's database connection values from three layers: the command line, the
 * connection settings file and the system kvt.ini. The constructor fixes the file paths once: the
 * file beside the program if it is a file, else the view file; the system file from $KVT, $WINDIR
 * or /etc. Load parses the arguments, takes each value from the first layer giving a non-empty
 * text and records a ValueSource for it. CommandLineLogText renders the arguments for the log with
 * passwords masked.
 */
#include "common/connection_settings.h"

#include "common/profile.h"
#include "common/profile_text.h"
#include "common/settings_keys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace kvt {

using profile_detail::EqualNoCase;

namespace {

std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    // Text shorter than the prefix is rejected before substr, so the comparison never runs past
    // the end.
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// "name=value" arguments: sets target when the value is not empty.
bool TakeValue(std::string_view arg, std::string_view prefix, std::string& target) {
    if (!StartsNoCase(arg, prefix)) return false;
    const std::string_view value = arg.substr(prefix.size());
    // "USER=" with nothing after it still returns true: the argument is used up, but an earlier
    // value stays. For example, "ODBC=a" followed by "ODBC=" keeps "a".
    if (!value.empty()) target = std::string(value);
    return true;
}

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

ViewerArguments ParseViewerArguments(const std::vector<std::string>& arguments) {
    ViewerArguments a;
    for (const std::string& arg : arguments) {
        // Short-circuit evaluation means the first matching prefix wins, and an argument taken as
        // a value is never tested as a flag.
        if (TakeValue(arg, "ODBC=", a.odbc) || TakeValue(arg, "USER=", a.user) ||
            TakeValue(arg, "PASSWORD=", a.password) || TakeValue(arg, "DATA=", a.dataDir))
            continue;
        // use_tend matches as a prefix, so "/use_tendX" sets it too; upd_tend must be the whole
        // argument.
        if (StartsNoCase(arg, "/use_tend") || StartsNoCase(arg, "-use_tend")) {
            a.useTend = true;
        } else if (EqualNoCase(arg, "upd_tend") || EqualNoCase(arg, "-upd_tend") ||
                   EqualNoCase(arg, "/upd_tend")) {
            a.updTend = true;
        }
    }
    return a;
}

std::string CommandLineLogText(const std::vector<std::string>& arguments,
                               std::string_view password) {
    constexpr std::string_view kPasswordPrefix = "PASSWORD=";
    constexpr std::string_view kHidden = "***";
    std::string s;
    for (const std::string& argument : arguments) {
        std::string a = argument;
        // A bare "PASSWORD=" is left as it is. "password=abc" becomes "password=***", keeping the
        // argument's own case in the prefix.
        if (StartsNoCase(a, kPasswordPrefix) && a.size() > kPasswordPrefix.size())
            a = a.substr(0, kPasswordPrefix.size()) + std::string(kHidden);
        else if (!password.empty() && a == password)
            a = std::string(kHidden);
        if (!s.empty()) s += ' ';
        // Quotes are added around the argument, but quotes inside it are not escaped.
        if (a.find_first_of(" \t") != std::string::npos)
            s += '"' + a + '"';
        else
            s += a;
    }
    return s;
}

std::string ConnectionFilePath(std::string_view fileName, std::string_view programPath) {
    const std::string path = Slashes(std::string(programPath));
    // "C:\kvt\kvtview.exe" becomes "C:/kvt/kvtview.exe"; the last slash is at 6, giving "C:/kvt/"
    // plus fileName. "kvtview" has no separator, so fileName alone is returned, relative to the
    // working directory.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string(fileName);
    return path.substr(0, slash + 1) + std::string(fileName);
}

std::string LocateSystemFile(const EnvLookup& env) {
    const auto lookup = [&env](const char* name) -> const char* {
        // A given lookup replaces getenv entirely, so none of the process environment is seen
        // through it.
        return env ? env(name) : std::getenv(name);
    };
    const auto join = [](std::string dir) {
        // A backslash is added and then converted. "/etc" becomes "/etc\" plus the name, then
        // "/etc/kvt.ini"; a directory already ending in "\" gets no second one.
        if (dir.empty() || dir.back() != '\\') dir += '\\';
        return Slashes(dir + std::string(kSystemFileName));
    };
    if (const char* kvt = lookup("KVT")) {
        // $KVT names the processing system's directory: its kvt.ini or nothing.
        std::string candidate = join(kvt);
        // When $KVT is set, an unreadable candidate gives an empty path rather than falling back
        // to $WINDIR or /etc.
        return Readable(candidate) ? candidate : std::string();
    }
    const char* windir = lookup("WINDIR");
    // Linux keeps system-wide settings files in /etc.
    return join(windir ? windir : "/etc");
}

// The members are initialised in declaration order, so programFile is ready before connectionFile
// tests it.
ConnectionSettings::ConnectionSettings(std::string_view fileName, std::string_view programPath,
                                       EnvLookup env, std::string viewFileName)
    : programFile(ConnectionFilePath(fileName, programPath)),
      viewFile(viewFileName.empty() ? "./" + std::string(fileName) : std::move(viewFileName)),
      connectionFile(IsFile(programFile) ? programFile : viewFile),
      systemFile(LocateSystemFile(env)) {}

ConnectionValues ConnectionSettings::Load(const std::vector<std::string>& arguments) const {
    const ViewerArguments args = ParseViewerArguments(arguments);
    ConnectionValues v;
    v.dsn = args.odbc;
    v.user = args.user;
    v.password = args.password;
    v.dataDir = args.dataDir;
    v.useTend = args.useTend;
    v.updTendArgument = args.updTend;

    const Profile connection = Profile::Load(connectionFile);
    const Profile system = Profile::Load(systemFile);
    const auto resolve = [&](std::string& value, ValueSource& source, const SettingKey& key) {
        // A non-empty command-line value wins and no file is consulted.
        if (!value.empty()) {
            source = ValueSource::CommandLine;
            return;
        }
        value = connection.Text(key);  // its default is empty
        source = ValueSource::ConnectionFile;
        if (value.empty()) {
            // The system lookup is given the key's system default and length limit.
            value = system.Text(key.section, key.name, key.systemDefault, key.maxLength);
            // An empty value written in kvt.ini is still kvt.ini's answer.
            source = system.Has(key.section, key.name) ? ValueSource::SystemFile
                                                       : ValueSource::BuiltInDefault;
        }
    };
    resolve(v.dsn, v.sources.dsn, keys::DbOdbc);
    resolve(v.user, v.sources.user, keys::DbUser);
    resolve(v.password, v.sources.password, keys::DbPassword);
    resolve(v.dataDir, v.sources.dataDir, keys::DataDir);

    if (v.useTend) {
        v.sources.useTend = ValueSource::CommandLine;
    } else {
        int use = connection.Int(keys::DbUseTend);
        v.sources.useTend = ValueSource::ConnectionFile;
        // A negative number from the connection file is taken as not set there.
        if (use < 0) {
            use = system.Int(keys::DbUseTend.section, keys::DbUseTend.name,
                             LeadingInt(keys::DbUseTend.systemDefault, 0));
            v.sources.useTend = system.Has(keys::DbUseTend.section, keys::DbUseTend.name)
                                    ? ValueSource::SystemFile
                                    : ValueSource::BuiltInDefault;
        }
        // Any positive value turns this on; zero or a negative value turns it off.
        v.useTend = use > 0;
    }
    // Slashes are converted after resolution, so a value from any source, the command line
    // included, uses "/".
    v.dataDir = Slashes(v.dataDir);
    return v;
}

}  // namespace kvt
