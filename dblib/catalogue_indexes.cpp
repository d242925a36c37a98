/*
 * Decides which catalogue indexes are missing by matching each query need against the index list
 * the caller gathered from the server. Each need is a Need record: Provides checks one index
 * against it, and Provided tries every index. MissingCatalogueIndexes builds four needs from the
 * schema's column names and, for each unmet one, appends a purpose and a CREATE INDEX statement.
 * The dialect changes only the newest-time suggestion.
 */
#include "dblib/catalogue_indexes.h"

#include <strings.h>

#include <algorithm>

namespace kvt {
namespace {

// Compared without case, because servers may report names in another case than the schema's.
bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// An expression key as servers list it: unnamed (SQLite) or its text
// ("(tbegin + tqty)", PostgreSQL). It serves when it is the sum asked for.
bool IsSumKey(const std::string& key, const std::string& sum) {
    // An unnamed key is taken as the wanted sum without looking at its expression.
    if (key.empty()) return true;
    std::string bare;
    // Strips spaces and parentheses: "(tbegin + tqty)" becomes "tbegin+tqty", equal to TBEGIN+TQTY
    // regardless of case.
    for (const char c : key)
        if (c != ' ' && c != '(' && c != ')') bare += c;
    return SameName(bare, sum.c_str());
}

// What one question needs: an index of `table` whose keys begin with the two
// `lead` columns (either order), then optionally `skippable`, then `last`
// (with lastIsExpression: the sum `last` as an expression key).
struct Need {
    const char* table;
    const char* lead[2];
    const char* skippable;  // may be null
    std::string last;
    bool lastIsExpression = false;
};

bool Provides(const CatalogueIndex& index, const Need& need) {
    if (!SameName(index.table, need.table)) return false;
    const std::vector<std::string>& c = index.columns;
    // Fewer than two key columns cannot hold both lead columns.
    if (c.size() < 2) return false;
    const bool leads = (SameName(c[0], need.lead[0]) && SameName(c[1], need.lead[1])) ||
                       (SameName(c[0], need.lead[1]) && SameName(c[1], need.lead[0]));
    if (!leads) return false;
    // A need without a last key is met by the two lead columns alone.
    if (need.last.empty()) return true;
    std::size_t k = 2;
    // The skippable column is passed over at most once: for keys (STA, CH, LCODE, TBEGIN) k
    // becomes 3 and TBEGIN is compared; for (STA, CH, TBEGIN) the compare is at index 2.
    if (need.skippable != nullptr && k < c.size() && SameName(c[k], need.skippable)) ++k;
    // An index that ends at the lead columns or at the skipped column lacks the last key.
    if (k >= c.size()) return false;
    return need.lastIsExpression ? IsSumKey(c[k], need.last) : SameName(c[k], need.last.c_str());
}

bool Provided(const std::vector<CatalogueIndex>& have, const Need& need) {
    return std::any_of(have.begin(), have.end(),
                       [&](const CatalogueIndex& i) { return Provides(i, need); });
}

std::string Create(const char* indexName, const char* table, const std::string& keys) {
    return std::string("CREATE INDEX ") + indexName + " ON " + table + " (" + keys + ")";
}

}  // namespace

IndexDialect DialectOfServer(const std::string& dbmsName) {
    // Matched by prefix without case, so "SQLite" and "PostgreSQL" both qualify.
    if (strncasecmp(dbmsName.c_str(), "sqlite", 6) == 0) return IndexDialect::SQLite;
    if (strncasecmp(dbmsName.c_str(), "postgres", 8) == 0) return IndexDialect::PostgreSQL;
    return IndexDialect::Other;
}

std::vector<MissingIndex> MissingCatalogueIndexes(const CDbSchema& schema,
                                                  const std::vector<CatalogueIndex>& have,
                                                  bool useTend, IndexDialect dialect) {
    const FileListNames& f = schema.fileList;
    // Common "STA, CH, " prefix of the FILELIST statements, in the schema's spelling.
    const std::string channel = std::string(f.STA) + ", " + f.CH + ", ";
    std::vector<MissingIndex> missing;

    // LCODE is skippable, so an index (STA, CH, LCODE, TBEGIN) also serves the window query.
    const Need files{f.name, {f.STA, f.CH}, f.LCODE, f.TBEGIN};
    if (!Provided(have, files))
        missing.push_back({"the files of a channel's window",
                           Create("FILELIST_CHANNEL", f.name, channel + f.TBEGIN)});

    // Servers without expression keys (MariaDB) read max(TEND) from the end of
    // an index only when every condition before TEND is in its key, LCODE too.
    const std::string tendKeys =
        dialect == IndexDialect::Other ? channel + f.LCODE + ", " + f.TEND : channel + f.TEND;
    // With TEND the last key is a plain column; only the suggestion for Other servers puts LCODE
    // into it.
    if (useTend) {
        const Need newest{f.name, {f.STA, f.CH}, f.LCODE, f.TEND};
        if (!Provided(have, newest))
            missing.push_back({"the newest data time of a channel",
                               Create("FILELIST_CHANNEL_TEND", f.name, tendKeys)});
    } else {
        const std::string end = std::string(f.TBEGIN) + "+" + f.TQTY;
        // The true flag makes the last key the sum expression, matched through IsSumKey.
        const Need newest{f.name, {f.STA, f.CH}, f.LCODE, end, true};
        if (!Provided(have, newest)) {
            // SQLite writes the expression bare and PostgreSQL in parentheses; other servers get a
            // TEND index suggestion whose purpose says why.
            if (dialect == IndexDialect::SQLite)
                missing.push_back({"the newest data time of a channel",
                                   Create("FILELIST_CHANNEL_END", f.name, channel + end)});
            else if (dialect == IndexDialect::PostgreSQL)
                missing.push_back(
                    {"the newest data time of a channel",
                     Create("FILELIST_CHANNEL_END", f.name, channel + "(" + end + ")")});
            else
                missing.push_back(
                    {"the newest data time of a channel (this server indexes no "
                     "TBEGIN+TQTY: add the TEND column and use it)",
                     Create("FILELIST_CHANNEL_TEND", f.name, tendKeys)});
        }
    }

    const EventListNames& e = schema.eventList;
    // No skippable column and an empty last key: any index led by STA and TBEGIN, in either order,
    // suffices.
    const Need events{e.name, {e.STA, e.TBEGIN}, nullptr, ""};
    if (!Provided(have, events))
        missing.push_back(
            {"the events of a station's window",
             Create("EVENTLIST_STATION", e.name, std::string(e.STA) + ", " + e.TBEGIN)});

    const SiteChanNames& s = schema.siteChan;
    const Need described{s.name, {s.STA, s.CHAN}, nullptr, ""};
    if (!Provided(have, described))
        missing.push_back({"the description and rate of a channel",
                           Create("SITECHAN_CHANNEL", s.name, std::string(s.STA) + ", " + s.CHAN)});
    // Order is fixed (channel files, newest time, events, channel description); empty when every
    // need is provided.
    return missing;
}

}  // namespace kvt
