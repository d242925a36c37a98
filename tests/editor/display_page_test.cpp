// The display page: interval, delay and time mode with their ranges.
#include "editor/display_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "editor/editor_settings.h"
#include "odbc_sandbox.h"

namespace kvt::editor {
namespace {

class DisplayPageTest : public ::testing::Test {
protected:
    // Settings are loaded from a path that does not exist, so each test starts from the load
    // defaults.
    void SetUp() override { test::EnsureApplication(); }
    EditorSettings settings = LoadSettings("/nonexistent/kvtview.ini");
};

TEST_F(DisplayPageTest, DefaultsOfAFileWithoutTheKeys) {
    CDisplayPage page(settings);
    EXPECT_EQ(1200, page.intervalSpin()->value());
    EXPECT_EQ(60, page.delaySpin()->value());
    EXPECT_EQ(300, page.lateSpin()->value());
    EXPECT_TRUE(page.databaseTimeButton()->isChecked());
}

TEST_F(DisplayPageTest, SpinsStopAtTheirEnds) {
    // Each case starts one below the top. Two steps up must stop at the top and write it into the
    // settings, which shows that the page writes every change through. The same is checked at the
    // bottom.
    struct Case {
        QSpinBox* (CDisplayPage::*spin)() const;
        int EditorSettings::*field;
        int low, high;
        const char* why;
    } cases[] = {
        {&CDisplayPage::intervalSpin, &EditorSettings::intervalSec, 1, 5400, "interval"},
        {&CDisplayPage::delaySpin, &EditorSettings::delaySec, 1, 1200, "delay"},
        {&CDisplayPage::lateSpin, &EditorSettings::lateSec, 0, 86400, "late threshold, 0 = off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        settings.*c.field = c.high - 1;
        CDisplayPage page(settings);
        QSpinBox* spin = (page.*c.spin)();
        spin->stepUp();
        spin->stepUp();
        EXPECT_EQ(c.high, settings.*c.field);
        spin->setValue(c.low + 1);
        spin->stepDown();
        spin->stepDown();
        EXPECT_EQ(c.low, settings.*c.field);
    }
}

TEST_F(DisplayPageTest, TypedNumberOutOfRangeKeepsTheLastAccepted) {
    CDisplayPage page(settings);
    QSpinBox* spin = page.intervalSpin();
    spin->show();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "7000");
    // Each prefix typed in 1..5400 is accepted and written at once; "7000" exceeds 5400, so both
    // the spin and the settings keep 700.
    EXPECT_EQ(700, settings.intervalSec);  // 7, 70, 700 were accepted on the way; 7000 was not
    EXPECT_EQ(700, spin->value());
}

TEST_F(DisplayPageTest, UnknownModeShownAsUtcAndKeptUntilClicked) {
    // Mode 2 matches neither button: clicking UTC writes 1 and clicking database time writes 0.
    // The page shows 2 as UTC but leaves it stored until a button is clicked.
    settings.mode = 2;
    CDisplayPage page(settings);
    EXPECT_TRUE(page.utcTimeButton()->isChecked());
    EXPECT_EQ(2, settings.mode);
    page.utcTimeButton()->click();
    EXPECT_EQ(1, settings.mode);
    page.databaseTimeButton()->click();
    EXPECT_EQ(0, settings.mode);
}

TEST_F(DisplayPageTest, ValueOutsideTheRangeStaysUntilChanged) {
    // 7200 is above the top of 5400. The spin shows 5400 while the settings keep 7200, so an
    // untouched page does not change the stored value.
    settings.intervalSec = 7200;
    CDisplayPage page(settings);
    EXPECT_EQ(5400, page.intervalSpin()->value());
    EXPECT_EQ(7200, settings.intervalSec);
    // A negative LATE (off, as 0 is) is shown as "off" and kept as written.
    settings.lateSec = -1;
    CDisplayPage off(settings);
    EXPECT_EQ(0, off.lateSpin()->value());
    // At 0 the spin shows its special text instead of a number.
    EXPECT_EQ("не отмечать", off.lateSpin()->text().toStdString());
    EXPECT_EQ(-1, settings.lateSec);
}

}  // namespace
}  // namespace kvt::editor
