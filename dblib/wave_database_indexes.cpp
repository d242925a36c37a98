// The catalogue's indexes as the server lists them.
#include "dblib/odbc_handles.h"
#include "dblib/wave_database.h"

#include <strings.h>

namespace kvt {

// Lists the indexes of the file-list, event-list and channel tables, in that order, appending to
// out without clearing it; each entry holds its table, its index name and its key columns in fetch
// order. On any failure it returns at once and keeps the entries already appended.
int CWaveDatabase::ListCatalogueIndexes(std::vector<CatalogueIndex>& out) {
    if (hdbc() == nullptr) {
        lastDiagnostic_ = "not connected";
        return db::kOdbcFailed;
    }
    for (const char* tableName :
         {schema_.fileList.name, schema_.eventList.name, schema_.siteChan.name}) {
        // Each table gets its own statement, so its cursor starts fresh.
        odbc::Statement st(hdbc(), &lastDiagnostic_);
        if (!st.ok()) return db::kOdbcFailed;
        std::string table(tableName);
        const SQLRETURN rc = st.Check(SQLStatistics(st.get(), nullptr, 0, nullptr, 0,
                                                    reinterpret_cast<SQLCHAR*>(table.data()),
                                                    SQL_NTS, SQL_INDEX_ALL, SQL_QUICK));
        if (!odbc::Succeeded(rc)) return db::kOdbcFailed;
        // The buffers are bound once, and each Fetch overwrites them in place.
        char indexName[256] = {}, column[256] = {};
        SQLSMALLINT type = 0, position = 0;
        SQLLEN nameInd = 0, typeInd = 0, positionInd = 0, columnInd = 0;
        if (!st.Bind(6, SQL_C_CHAR, indexName, sizeof indexName, &nameInd) ||
            !st.Bind(7, SQL_C_SSHORT, &type, 0, &typeInd) ||
            !st.Bind(8, SQL_C_SSHORT, &position, 0, &positionInd) ||
            !st.Bind(9, SQL_C_CHAR, column, sizeof column, &columnInd))
            return db::kOdbcFailed;
        for (;;) {
            column[0] = '\0';
            const SQLRETURN f = st.Fetch();
            if (f == SQL_NO_DATA) break;
            if (!odbc::Succeeded(f)) return db::kOdbcFailed;
            // The row of the table's own statistics names no index.
            if (typeInd == SQL_NULL_DATA || type == SQL_TABLE_STAT || nameInd == SQL_NULL_DATA)
                continue;
            const std::string name(indexName);
            // A NULL column becomes an empty key, so the entry still counts that key position.
            const std::string key = columnInd == SQL_NULL_DATA ? std::string() : column;
            // Rows come ordered by index and key position; a new name or a
            // first position starts the next index.
            if (out.empty() || out.back().table != table || out.back().name != name ||
                (positionInd != SQL_NULL_DATA && position == 1))
                out.push_back({table, name, {}});
            out.back().columns.push_back(key);
        }
        // The cursor is closed before the next table is queried.
        st.CloseCursor();
    }
    return db::kOk;
}

}  // namespace kvt
