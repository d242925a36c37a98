#pragma once
// Which indexes the monitor's catalogue questions need, judged from what the
// server says it has (ODBC SQLStatistics). Every pass asks each channel for its
// newest data time and for the files of its window; without an index on the
// channel and the time those questions read every file the channel ever had,
// and a catalogue that grows for years slows every pass. The monitor never
// creates an index itself (that is the data centre's decision): it names the
// missing ones once at start-up.
// Pure: no ODBC, no I/O.

#include "dblib/db_schema.h"

#include <string>
#include <vector>

namespace kvt {

//! One index of a table as the server lists it: its columns in key order.
//! An expression key (TBEGIN+TQTY) has an empty name.
struct CatalogueIndex {
    std::string table;                 //!< table name as the server spells it
    std::string name;                  //!< index name
    std::vector<std::string> columns;  //!< key columns in order ("" for an expression)
};

//! Which SQL dialect a suggested statement is written for.
enum class IndexDialect {
    SQLite,      //!< expression keys written bare: (STA, CH, TBEGIN+TQTY)
    PostgreSQL,  //!< expression keys in parentheses: (STA, CH, (TBEGIN+TQTY))
    Other,       //!< no expression keys (MariaDB/MySQL): the end time needs TEND
};

//! An index the catalogue lacks.
struct MissingIndex {
    std::string purpose;    //!< what slows without it ("the newest data time of a channel")
    std::string statement;  //!< the statement that creates it, in the schema's spelling
};

//! Dialect of a server by its SQL_DBMS_NAME ("SQLite", "PostgreSQL", "MariaDB", ...).
IndexDialect DialectOfServer(const std::string& dbmsName);

//! The indexes of FILELIST, EVENTLIST and SITECHAN the monitor's questions need
//! and `have` (every index of those tables) does not provide. An index provides
//! a need when its first columns are the need's keys, the station and channel
//! in either order and LCODE allowed between them and the time. useTend: the
//! newest data time is max(TEND) (else max(TBEGIN+TQTY)). Names compare without
//! regard to case.
std::vector<MissingIndex> MissingCatalogueIndexes(const CDbSchema& schema,
                                                  const std::vector<CatalogueIndex>& have,
                                                  bool useTend, IndexDialect dialect);

}  // namespace kvt
