/*
 * Decides the editor's starting connection values and converts between data source names and the
 * list entries that show them. ResolveDataSource tries four sources in turn: the command line
 * overrides, the settings file, the system file and the built-in defaults of the settings key
 * table. It stops at the first source that gives a non-empty data source name. The entry helpers
 * add or strip the system and user suffixes, and the report helpers build the texts shown after a
 * connection attempt.
 */
#include "editor/data_source_resolution.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "common/profile.h"
#include "common/settings_keys.h"

namespace kvt::editor {
namespace {

// Only Latin letters are folded; other bytes, such as the bytes of UTF-8 Cyrillic, pass unchanged.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool FileExists(const std::string& path) {
    std::error_code ec;
    // A filesystem error counts as "no file", and so does a directory.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Reads the four connection values of one settings file, each with an empty default.
void ReadConnectionFile(const std::string& path, DataSourceFields& fields) {
    const Profile profile = Profile::Load(path);
    fields.SetDsn(profile.Text(keys::DbOdbc.section, keys::DbOdbc.name, "",
                               keys::DbOdbc.dataSourceMaxLength));
    fields.SetUser(profile.Text(keys::DbUser.section, keys::DbUser.name, "",
                                keys::DbUser.dataSourceMaxLength));
    fields.SetPassword(profile.Text(keys::DbPassword.section, keys::DbPassword.name, "",
                                    keys::DbPassword.dataSourceMaxLength));
    fields.SetDataPath(profile.Text(keys::DataDir.section, keys::DataDir.name, "",
                                    keys::DataDir.dataSourceMaxLength));
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
    return true;
}

int ApplyCommandLineOverrides(std::string_view commandLine, DataSourceFields& fields) {
    // The values are cut from the upper-cased copy, so "odbc=seis user=op" sets the data source
    // "SEIS" and the user "OP".
    std::string upper(commandLine);
    for (char& c : upper) c = UpperAscii(c);
    const size_t start = upper.find("ODBC=");
    if (start == std::string::npos) return 0;

    struct Slot {
        std::string_view prefix;
        void (DataSourceFields::*set)(std::string_view);
    };
    static constexpr std::array<Slot, 4> kOrder{{
        {"ODBC=", &DataSourceFields::SetDsn},
        {"USER=", &DataSourceFields::SetUser},
        {"PASSWORD=", &DataSourceFields::SetPassword},
        {"DATA=", &DataSourceFields::SetDataPath},
    }};

    const std::string_view rest = std::string_view(upper).substr(start);
    int taken = 0;
    size_t pos = 0;
    // Tokens are split at spaces only. "ODBC=A DATA=/d" takes ODBC and then stops at DATA=,
    // because USER= is expected next, so it returns 1.
    while (taken < static_cast<int>(kOrder.size())) {
        while (pos < rest.size() && rest[pos] == ' ') ++pos;
        if (pos >= rest.size()) break;
        size_t end = rest.find(' ', pos);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view token = rest.substr(pos, end - pos);
        pos = end;
        const Slot& slot = kOrder[taken];
        if (token.substr(0, slot.prefix.size()) != slot.prefix) break;
        (fields.*slot.set)(token.substr(slot.prefix.size()));
        ++taken;
    }
    return taken;
}

std::string EditorSystemFile(const std::function<std::optional<std::string>(const char*)>& getenv) {
    std::string dir = "/etc";
    if (auto windir = getenv("WINDIR"); windir && !windir->empty()) dir = *windir;
    // A separator is added unless the directory already ends in '/' or '\', so a WINDIR of
    // "C:\Windows" gives "C:\Windows/" followed by the file name.
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir + std::string(kSystemFileName);
}

void ResolveDataSource(std::string_view commandLine, const std::string& settingsFile,
                       const std::string& systemFile, DataSourceFields& fields) {
    // An "ODBC=" with nothing after it names no data source, so the files still decide.
    if (ApplyCommandLineOverrides(commandLine, fields) > 0 && !fields.dsn.empty()) return;
    if (FileExists(settingsFile)) {
        ReadConnectionFile(settingsFile, fields);
        // A file without a data source name has still overwritten all four values; the next source
        // then sets them all again.
        if (!fields.dsn.empty()) return;
    }
    if (FileExists(systemFile)) {
        ReadConnectionFile(systemFile, fields);
        if (!fields.dsn.empty()) return;
    }
    // The defaults set all four values, so a name is always set when this function returns.
    fields.SetDsn(keys::DbOdbc.dataSourceDefault);
    fields.SetUser(keys::DbUser.dataSourceDefault);
    fields.SetPassword(keys::DbPassword.dataSourceDefault);
    fields.SetDataPath(keys::DataDir.dataSourceDefault);
}

std::string DsnEntryText(std::string_view name, bool isSystem) {
    std::string text(name);
    text += isSystem ? kSystemDsnSuffix : kUserDsnSuffix;
    return text;
}

std::string DsnForTest(std::string_view entry) {
    // The system suffix is searched anywhere but cut from the end by its length. The user suffix
    // is cut where it is found, so "SEIS (User DSN)" gives "SEIS".
    if (entry.find(kSystemDsnSuffix) != std::string_view::npos)
        return std::string(entry.substr(0, entry.size() - kSystemDsnSuffix.size()));
    if (size_t at = entry.find(kUserDsnSuffix); at != std::string_view::npos)
        return std::string(entry.substr(0, at));
    return {};
}

std::string DsnForPageOk(std::string_view entry) {
    if (entry.find(kSystemDsnSuffix) != std::string_view::npos ||
        entry.find(kUserDsnSuffix) != std::string_view::npos)
        return DsnForTest(entry);
    // An entry without either suffix is taken as the name itself.
    return std::string(entry);
}

std::string ConnectReportText(std::string_view dsn, std::string_view user,
                              const std::vector<std::string>* tables) {
    std::string text = "Успешное подключение к DSN: ";
    text += dsn;
    // Lines end in CRLF, and the first line also carries a tab before its break.
    text += "\t\r\n";
    text += "Пользователь: ";
    text += user;
    text += "\r\n\r\n";
    if (tables) {
        // Each table name follows on its own tab-indented line after the count.
        text += "Количество таблиц: " + std::to_string(tables->size()) + "\r\n";
        for (const std::string& name : *tables) text += "\t" + name + "\r\n";
    }
    return text;
}

std::string ConnectFailureText(std::string_view diagnostic) {
    std::string text = "При попытке подключения к базе данных произошла ошибка:\r\n";
    text += diagnostic;
    return text;
}

}  // namespace kvt::editor
