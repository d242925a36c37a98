/*
 * Reads and edits the user's ODBC data source definitions in odbc.ini through the ODBC installer
 * API, and lists the installed drivers. Each data source function holds a UserConfigMode while it
 * runs, so its reads and writes go to the user data sources. ReadKeys and ReadValue do the profile
 * reads, and WriteUserDsn and RemoveUserDsn do the writes. Failures come back as AdminResult
 * messages, which InstallerError fills with the installer's own error text when it has one.
 */
#include "editor/odbc_admin.h"

#include <odbcinst.h>
#include <sql.h>

#include <strings.h>
#include <array>

#include <cstring>

namespace kvt::editor {
namespace {

constexpr const char* kOdbcIni = "odbc.ini";

// Switches the installer to the user's data sources for the lifetime of the object and back
// to its former mode afterwards, so a failure cannot leave the process in user-only mode.
class UserConfigMode {
public:
    UserConfigMode() {
        // If the current mode cannot be read, ODBC_BOTH_DSN is the mode restored later.
        if (!SQLGetConfigMode(&previous_)) previous_ = ODBC_BOTH_DSN;
        SQLSetConfigMode(ODBC_USER_DSN);
    }
    // The destructor restores the former mode on every exit, early returns included.
    ~UserConfigMode() noexcept { SQLSetConfigMode(previous_); }
    UserConfigMode(const UserConfigMode&) = delete;
    UserConfigMode& operator=(const UserConfigMode&) = delete;

private:
    UWORD previous_ = ODBC_BOTH_DSN;
};

// The installer's first error message, or `fallback` when it reports none.
std::string InstallerError(const char* fallback) {
    DWORD code = 0;
    std::array<char, 1024> msg{};
    WORD len = 0;
    // Only error record 1 is consulted.
    const RETCODE rc = SQLInstallerError(1, &code, msg.data(), static_cast<WORD>(msg.size()), &len);
    // When the installer reports no message, the fallback text is returned alone.
    if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && msg[0] != '\0')
        return std::string(fallback) + ": " + msg.data();
    return fallback;
}

// Splits a list of zero-terminated strings that ends with an empty one.
std::vector<std::string> SplitList(const char* buf, size_t size) {
    std::vector<std::string> out;
    size_t i = 0;
    // Stops at the empty string that ends the list, or at size. For example, "a\0bc\0\0" gives "a"
    // and "bc".
    while (i < size && buf[i] != '\0') {
        const size_t len = strnlen(buf + i, size - i);
        out.emplace_back(buf + i, len);
        // Moves past the terminator to the next string.
        i += len + 1;
    }
    return out;
}

std::string ReadValue(const std::string& section, const std::string& key) {
    std::vector<char> buf(4096);
    const int n = SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", buf.data(),
                                             static_cast<int>(buf.size()), kOdbcIni);
    // A missing key or a failing call gives an empty value, the same as the "" default.
    if (n <= 0) return {};
    return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

// Keys of `section`, or the section names when `section` is null.
std::vector<std::string> ReadKeys(const char* section) {
    std::vector<char> buf(16384);
    const int n = SQLGetPrivateProfileString(section, nullptr, "", buf.data(),
                                             static_cast<int>(buf.size()), kOdbcIni);
    if (n <= 0) return {};
    // Depending on the version, the key list is separated by zero bytes or by ";".
    std::vector<std::string> keys;
    // n counts the characters returned, so n + 1 lets the split reach the terminator after them.
    // Both "DSN1;DSN2" and "DSN1\0DSN2\0" give two names.
    for (const std::string& item : SplitList(buf.data(), static_cast<size_t>(n) + 1)) {
        size_t start = 0;
        // The `<=` lets the piece after the last ';' be taken. Empty pieces from ";;" or a
        // trailing ';' are skipped by the end > start check.
        while (start <= item.size()) {
            size_t end = item.find(';', start);
            if (end == std::string::npos) end = item.size();
            if (end > start) keys.push_back(item.substr(start, end - start));
            start = end + 1;
        }
    }
    return keys;
}

bool ValidName(const std::string& s) {
    // Brackets, '=' and line breaks are refused because they would change how a section header or
    // a key line is read.
    return !s.empty() && s.find_first_of("[]=\n\r") == std::string::npos;
}

}  // namespace

std::vector<std::string> InstalledDrivers() {
    std::vector<char> buf(16384);
    WORD used = 0;
    if (!SQLGetInstalledDrivers(buf.data(), static_cast<WORD>(buf.size()), &used)) return {};
    // The whole zero-initialized buffer is passed; the empty string after the last driver ends the
    // list.
    return SplitList(buf.data(), buf.size());
}

std::vector<std::string> UserDataSources() {
    UserConfigMode mode;
    std::vector<std::string> out;
    for (const std::string& s : ReadKeys(nullptr)) {
        if (s != "ODBC") out.push_back(s);  // [ODBC] holds the driver manager's own options
    }
    return out;
}

DsnDefinition ReadUserDsn(const std::string& name) {
    UserConfigMode mode;
    DsnDefinition def;
    const std::vector<std::string> keys = ReadKeys(name.c_str());
    // A section without keys gives a definition with an empty name, which marks it as not found.
    if (keys.empty()) return def;
    def.name = name;
    for (const std::string& key : keys) {
        // Driver is matched without regard to case and kept apart from the attributes, because
        // WriteUserDsn writes it on its own.
        if (strcasecmp(key.c_str(), "Driver") == 0)
            def.driver = ReadValue(name, key);
        else
            def.attributes.emplace_back(key, ReadValue(name, key));
    }
    return def;
}

AdminResult WriteUserDsn(const DsnDefinition& def, const std::string& previousName) {
    // All checks run before UserConfigMode is set up, so a refused definition writes nothing.
    if (!ValidName(def.name)) return {"Недопустимое имя источника данных"};
    if (def.driver.empty()) return {"Не выбран драйвер ODBC"};
    for (const auto& [key, value] : def.attributes) {
        // Driver may not appear among the attributes, since it is written from def.driver.
        if (!ValidName(key) || strcasecmp(key.c_str(), "Driver") == 0)
            return {"Недопустимое имя параметра: " + key};
        if (value.find_first_of("\n\r") != std::string::npos)
            return {"Недопустимое значение параметра: " + key};
    }
    UserConfigMode mode;
    // Keys the new definition drops must not linger from the old one.
    for (const std::string& key : ReadKeys(def.name.c_str())) {
        bool kept = strcasecmp(key.c_str(), "Driver") == 0;
        for (const auto& attr : def.attributes)
            kept = kept || strcasecmp(key.c_str(), attr.first.c_str()) == 0;
        if (!kept &&
            !SQLWritePrivateProfileString(def.name.c_str(), key.c_str(), nullptr, kOdbcIni))
            return {InstallerError("Не удалось изменить источник данных")};
    }
    if (!SQLWritePrivateProfileString(def.name.c_str(), "Driver", def.driver.c_str(), kOdbcIni))
        return {InstallerError("Не удалось записать источник данных")};
    for (const auto& [key, value] : def.attributes) {
        if (!SQLWritePrivateProfileString(def.name.c_str(), key.c_str(), value.c_str(), kOdbcIni))
            return {InstallerError("Не удалось записать источник данных")};
    }
    // On a rename, the new section is written first and the old one deleted afterwards, so a
    // failed write earlier leaves the old section in place.
    if (!previousName.empty() && previousName != def.name) {
        // A null key deletes the whole section.
        if (!SQLWritePrivateProfileString(previousName.c_str(), nullptr, nullptr, kOdbcIni))
            return {InstallerError("Не удалось удалить прежний источник данных")};
    }
    return {};
}

AdminResult RemoveUserDsn(const std::string& name) {
    if (!ValidName(name)) return {"Недопустимое имя источника данных"};
    UserConfigMode mode;
    // A null key and a null value remove the section named `name` from the user odbc.ini.
    if (!SQLWritePrivateProfileString(name.c_str(), nullptr, nullptr, kOdbcIni))
        return {InstallerError("Не удалось удалить источник данных")};
    return {};
}

}  // namespace kvt::editor
