// The editor's own connection over real catalogues (SQLite, PostgreSQL, MariaDB): codes
// that would turn into SQL under a careless quoting stay values in its SITECHAN questions.
#include "editor/editor_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "backend_test.h"
#include "dblib/odbc_statement.h"
#include "editor/editor_schema.h"
#include "editor/sitechan_queries.h"

namespace kvt::editor {
namespace {

class EditorConnectionServersTest : public kvt::test::BackendTest {};

TEST_P(EditorConnectionServersTest, HostileCodesFindOnlyTheirOwnRows) {
    EditorConnection c;
    const ConnectOutcome out = c.Connect(backend().dsn, backend().user, backend().password);
    ASSERT_TRUE(out.ok) << out.diagnostic;
    const SitechanNames n = RefreshSitechanNames(c.hdbc());

    // Rows written through the editor's connection itself, so that they hold what the
    // editor's quoting means on this server.
    struct Row {
        const char* sta;
        const char* chan;
        const char* lcode;
    };
    const Row rows[] = {
        {"\\", "or 1#", "L1"},
        {"A", "BHZ", "L2"},
        {"%", "_", "L3"},
        {"a\\'b", "'", "L4"},
    };
    for (const Row& r : rows) {
        OdbcStatement st(c.hdbc());
        ASSERT_TRUE(st.ExecDirect("insert into " + n.table + "(" + n.sta + "," + n.chan + "," +
                                  n.lcode + ") values('" + SqlQuote(r.sta) + "','" +
                                  SqlQuote(r.chan) + "','" + r.lcode + "')"))
            << st.diagnostic();
    }

    const struct {
        const char* sta;
        const char* chan;
        const char* expected;  //!< the one location code found, "" for none
        const char* reason;
    } cases[] = {
        {"\\", "or 1#", "L1", "a backslash station finds its own row"},
        {"\\", " or 1=1 or CH=", "", "the station's backslash must not make the channel SQL"},
        {"%", "_", "L3", "pattern marks match themselves only"},
        {"A", "_", "", "an underscore is no wildcard"},
        {"a\\'b", "'", "L4", "backslash before a doubled quote"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.sta) + " / " + k.chan + ": " + k.reason);
        const auto codes = FetchTextColumn(c.hdbc(), LcodeQuery(n, k.sta, k.chan), 64);
        ASSERT_TRUE(codes.has_value());
        if (*k.expected == '\0') {
            EXPECT_TRUE(codes->empty()) << codes->size() << " rows found";
        } else {
            ASSERT_EQ(1u, codes->size());
            EXPECT_EQ(k.expected, codes->front().value_or("NULL"));
        }
    }
}

KVT_INSTANTIATE_BACKEND_TESTS(EditorConnectionServersTest);

}  // namespace
}  // namespace kvt::editor
