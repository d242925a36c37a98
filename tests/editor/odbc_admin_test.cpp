// The user data sources written through the installer library: what the editor's small
// administrator writes must be what every ODBC program then sees.
#include "editor/odbc_admin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/editor_connection.h"
#include "odbc_sandbox.h"

namespace kvt::editor {
namespace {

// Collects every user data source name on each call and scans it linearly, so a test sees the file
// as the installer library reports it at that moment.
bool Listed(const std::string& name) {
    const auto all = UserDataSources();
    return std::find(all.begin(), all.end(), name) != all.end();
}

TEST(OdbcAdminTest, DriversOfThePrivateConfiguration) {
    // Called only so that the sandbox, and the environment it sets, exist before the driver list
    // is read.
    test::OdbcSandbox::Instance();
    const auto drivers = InstalledDrivers();
    // SQLite3 is the single driver section the sandbox writes into its odbcinst.ini.
    EXPECT_NE(drivers.end(), std::find(drivers.begin(), drivers.end(), "SQLite3"));
}

TEST(OdbcAdminTest, WriteReadRenameRemove) {
    test::OdbcSandbox& sandbox = test::OdbcSandbox::Instance();
    // The sandbox files last for the whole process, so each test takes fresh names instead of
    // clearing earlier entries.
    const std::string name = test::OdbcSandbox::UniqueName("ADM");
    DsnDefinition def;
    def.name = name;
    def.driver = "SQLite3";
    def.attributes = {{"Database", sandbox.dir() + "/adm.db"}, {"Description", "test catalogue"}};
    ASSERT_TRUE(WriteUserDsn(def).ok());
    EXPECT_TRUE(Listed(name));
    const DsnDefinition back = ReadUserDsn(name);
    EXPECT_EQ(name, back.name);
    EXPECT_EQ("SQLite3", back.driver);
    // The attribute lists are compared whole, so both the order and the values must come back as
    // written.
    EXPECT_EQ(def.attributes, back.attributes);

    // The driver manager itself now connects through it.
    EditorConnection c;
    // Empty user and password: the SQLite source needs neither, so success shows that the driver
    // manager resolved the name.
    EXPECT_TRUE(c.Connect(name, "", "").ok);
    c.Disconnect();

    // Dropping an attribute removes it; renaming removes the old name.
    const std::string renamed = test::OdbcSandbox::UniqueName("ADM");
    def.name = renamed;
    // Drops the last pair, "Description", leaving only "Database".
    def.attributes.pop_back();
    // The second argument is the name being replaced; after the write, only the new name is listed
    // and it carries just the reduced attribute list.
    ASSERT_TRUE(WriteUserDsn(def, name).ok());
    EXPECT_FALSE(Listed(name));
    EXPECT_TRUE(Listed(renamed));
    EXPECT_EQ(def.attributes, ReadUserDsn(renamed).attributes);

    ASSERT_TRUE(RemoveUserDsn(renamed).ok());
    EXPECT_FALSE(Listed(renamed));
    // Reading a name that no longer exists yields a definition whose name is empty.
    EXPECT_TRUE(ReadUserDsn(renamed).name.empty());
}

// Each case carries a character or a gap that an ini line cannot hold: a bracket or '=' in a
// section name or key, a newline in a value, or an empty field.
TEST(OdbcAdminTest, RefusesWhatTheFileCannotHold) {
    test::OdbcSandbox::Instance();
    struct Case {
        DsnDefinition def;
        const char* why;
    } cases[] = {
        {{"", "SQLite3", {}}, "empty name"},
        {{"a[b", "SQLite3", {}}, "bracket in the name"},
        {{"x=y", "SQLite3", {}}, "equals sign in the name"},
        {{"ok", "", {}}, "no driver"},
        {{"ok", "SQLite3", {{"Data=base", "x"}}}, "equals sign in a key"},
        {{"ok", "SQLite3", {{"Database", "a\nb"}}}, "line break in a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(WriteUserDsn(c.def).ok());
    }
    // Three of the cases are named "ok", so this shows that none of them was even partly written.
    EXPECT_FALSE(Listed("ok"));
}

}  // namespace
}  // namespace kvt::editor
