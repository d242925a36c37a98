// The catalogue's indexes as SQLite, PostgreSQL and MariaDB list them through
// the driver manager: the scripts' catalogues lack none, and a dropped index
// is named.
#include "writer_test_support.h"

#include "dblib/catalogue_indexes.h"
#include "dblib/db_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvt::test::BackendKind;

class CatalogueIndexesOnServers : public kvt::test::WriterTest {
protected:
    // Lists the indexes through the driver, picks the dialect from the server's name and keeps
    // only each missing index's CREATE statement, so the cases compare as vectors of strings.
    std::vector<std::string> Missing(bool useTend) {
        std::vector<kvt::CatalogueIndex> have;
        EXPECT_EQ(kvt::db::kOk, db.ListCatalogueIndexes(have)) << db.lastDiagnostic();
        std::string name, version;
        db.GetServerInfo(name, version);
        std::vector<std::string> out;
        for (const kvt::MissingIndex& m :
             kvt::MissingCatalogueIndexes(db.schema(), have, useTend, kvt::DialectOfServer(name)))
            out.push_back(m.statement);
        return out;
    }
};

TEST_P(CatalogueIndexesOnServers, ScriptCataloguesLackNoneAndADroppedOneIsNamed) {
    EXPECT_EQ(std::vector<std::string>{}, Missing(true));
    // Without TEND only MariaDB, which indexes no sum, asks for the TEND index.
    const std::vector<std::string> withoutTend = Missing(false);
    if (GetParam() == BackendKind::MariaDB)
        EXPECT_EQ(1u, withoutTend.size());
    else
        EXPECT_EQ(std::vector<std::string>{}, withoutTend);

    const std::string table = session().TableName("FILELIST");
    const bool mariadb = GetParam() == BackendKind::MariaDB;
    // PostgreSQL folds unquoted names to lower case, so there the index is dropped by its
    // lower-case name; MariaDB also needs the table named in DROP INDEX.
    const std::string index =
        GetParam() == BackendKind::PostgreSQL ? "filelist_channel_tend" : "FILELIST_CHANNEL_TEND";
    session().Exec("DROP INDEX " + index + (mariadb ? " ON " + table : std::string()));
    const std::vector<std::string> missing = Missing(true);
    const std::string tend = db.schema().fileList.TEND;
    const kvt::FileListNames& f = db.schema().fileList;
    // The index is recreated before the ASSERT below, so a failed check cannot leave the catalogue
    // without it for the later checks. On MariaDB LCODE goes into the key, matching the form that
    // the Other dialect asks for.
    session().Exec("CREATE INDEX " + index + " ON " + table + " (" + f.STA + ", " + f.CH + ", " +
                   (mariadb ? std::string(f.LCODE) + ", " : std::string()) + tend + ")");
    ASSERT_EQ(1u, missing.size());
    // The statement names the index in upper case on every server, followed by the table as the
    // session names it.
    EXPECT_NE(std::string::npos, missing[0].find("FILELIST_CHANNEL_TEND ON " + table));
    EXPECT_EQ(std::vector<std::string>{}, Missing(true));
}

KVT_INSTANTIATE_BACKEND_TESTS(CatalogueIndexesOnServers);

}  // namespace
