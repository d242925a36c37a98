/*
 * Builds the lines reported after a failed catalogue connect: for the data source, user, password
 * and data directory, the value with a parenthesised note saying where it came from and which
 * sources lacked it. Describer works out once the connection files worth naming and the system
 * file's name, and Source turns one ValueSource into a note against them. File names are made
 * absolute, and missing files are marked. Refusal adds a note for values the library would not
 * take.
 */
#include "common/connection_report.h"

#include "common/settings_keys.h"

#include <sys/stat.h>

#include <filesystem>

namespace kvt {
namespace {

// An empty path counts as missing without calling stat.
bool Exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// A file name as a person finds it: absolute, without "./" pieces.
std::string Shown(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If absolute() reports an error, the path is shown as it was given.
    return ec ? path : absolute.lexically_normal().string();
}

std::string ShownWithState(const std::string& path) {
    return Shown(path) + (Exists(path) ? "" : " (no such file)");
}

// "a", "a or b", "a, b or c".
std::string OrList(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes before each item after the first: for three items this gives "a",
        // then ", b", then " or c". An empty list gives an empty text.
        if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
        text += items[i];
    }
    return text;
}

class Describer {
public:
    Describer(const ConnectionSettings& settings) : settings_(settings) {
        // The file beside the program is named when it was looked for and not there.
        if (Shown(settings.programFile) != Shown(settings.connectionFile))
            connectionChain_.push_back(ShownWithState(settings.programFile));
        connectionChain_.push_back(ShownWithState(settings.connectionFile));
        // With no system file there is no path to show, so kvt.ini is named together with the
        // reason.
        systemName_ = settings.systemFile.empty() ? std::string("kvt.ini ($KVT holds none)")
                                                  : ShownWithState(settings.systemFile);
    }

    // Where a value came from, in parentheses.
    std::string Source(ValueSource source, const SettingKey& key, std::string_view argument) const {
        const std::string name(key.name);
        const std::string inFile = "[" + std::string(key.section) + "] " + name + " in ";
        switch (source) {
            case ValueSource::CommandLine:
                return "(command line " + std::string(argument) + ")";
            case ValueSource::ConnectionFile:
                return "(" + inFile + Shown(settings_.connectionFile) + ")";
            case ValueSource::SystemFile:
                return "(" + inFile + Shown(settings_.systemFile) + "; no " + name + " value in " +
                       OrList(connectionChain_) + ")";
            case ValueSource::BuiltInDefault: {
                std::vector<std::string> all = connectionChain_;
                all.push_back(systemName_);
                return "(built-in default; no " + name + " value in " + OrList(all) + ")";
            }
        }
        // Reached only for a value outside the four enumerators.
        return {};
    }

private:
    // This is a reference, so the settings must outlive the Describer. Here the Describer lives
    // only inside ConnectionFailureReport.
    const ConnectionSettings& settings_;
    std::vector<std::string> connectionChain_;
    std::string systemName_;
};

std::string Refusal(bool refused, std::size_t maxLength) {
    if (!refused) return {};
    return " is longer than " + std::to_string(maxLength) + " characters and was not used";
}

}  // namespace

std::vector<std::string> ConnectionFailureReport(const ConnectionSettings& settings,
                                                 const ConnectionValues& values,
                                                 std::string_view diagnostic,
                                                 const RefusedValues& refused,
                                                 std::size_t maxLength) {
    const Describer d(settings);
    const ValueSources& s = values.sources;
    std::vector<std::string> lines;
    lines.push_back("data source \"" + values.dsn + "\" " + d.Source(s.dsn, keys::DbOdbc, "ODBC=") +
                    Refusal(refused.dsn, maxLength) + ": " + std::string(diagnostic));
    lines.push_back("user \"" + values.user + "\" " + d.Source(s.user, keys::DbUser, "USER=") +
                    Refusal(refused.user, maxLength));
    // Only the source of the password is shown, never its value.
    lines.push_back("password " + d.Source(s.password, keys::DbPassword, "PASSWORD=") +
                    Refusal(refused.password, maxLength));
    // The data directory line never gets a Refusal note, because RefusedValues has no flag for it.
    lines.push_back("data directory \"" + values.dataDir + "\" " +
                    d.Source(s.dataDir, keys::DataDir, "DATA="));
    return lines;
}

}  // namespace kvt
