/*
 * Drives MessageBoxStartupUi through real modal boxes and checks what each one shows. askYesNo
 * gives a warning with Yes and No and returns true only for Yes. showError gives a critical box
 * with Ok, and showInfo gives a plain box with Ok. Captions pass through unchanged, and each CR-LF
 * in the text reaches the box as a single line feed.
 */
#include "viewer/window/startup_dialogs.h"

#include "common/qt/qt_translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kvt::viewer {
namespace {

// What a message box showed, and the button the test pressed in it.
struct SeenBox {
    // Filled by AnswerNextBox from the box on screen: body text, window title, icon and the set of
    // standard buttons it offered.
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers the next modal message box with `answer` and records what it showed.
void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton answer) {
    // A zero delay makes the lambda run once the box's own event loop has started. `seen` is
    // captured by reference, which holds because each caller blocks on the box in the same scope.
    QTimer::singleShot(0, [&seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->text(), box->windowTitle(), box->icon(), box->standardButtons()};
        // Clicking the standard button closes the box with that answer, which askYesNo turns into
        // its bool result.
        box->button(answer)->click();
    });
}

const std::string kLogQuestion =
    "Couldn't find (create) LOG directory (D:/LOG).\r\nDo you want to continue application "
    "without LOG-file?";

TEST(StartupDialogs, LogQuestionIsAWarningWithYesAndNo) {
    const StartupUi ui = MessageBoxStartupUi();
    // Both answers are asked through the same StartupUi, so it must work for repeated questions.
    for (auto [answer, expected] :
         {std::pair{QMessageBox::No, false}, std::pair{QMessageBox::Yes, true}}) {
        SCOPED_TRACE(expected);
        SeenBox seen;
        AnswerNextBox(seen, answer);
        EXPECT_EQ(ui.askYesNo(kLogQuestion, "LOG-file warning"), expected);
        EXPECT_EQ(seen.caption, QStringLiteral("LOG-file warning"));
        EXPECT_EQ(seen.text,
                  QStringLiteral("Couldn't find (create) LOG directory (D:/LOG).\n"
                                 "Do you want to continue application without LOG-file?"));
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST(StartupDialogs, ConnectionErrorIsAnErrorBox) {
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    MessageBoxStartupUi().showError("Couldn't connect to database: kvt.\r\nProgam terminated",
                                    "Database connection");
    EXPECT_EQ(seen.caption, QStringLiteral("Database connection"));
    EXPECT_EQ(seen.text, QStringLiteral("Couldn't connect to database: kvt.\nProgam terminated"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST(StartupDialogs, TendResultIsAPlainBoxWithOk) {
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    MessageBoxStartupUi().showInfo("Field TEND (table FILELIST) has been updated!!!", "Varurod");
    EXPECT_EQ(seen.caption, QStringLiteral("Varurod"));
    EXPECT_EQ(seen.text, QStringLiteral("Field TEND (table FILELIST) has been updated!!!"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

// The standard buttons speak Russian like the rest of the window (Qt's own translations).
TEST(StartupDialogs, StandardButtonsAreRussian) {
    // Installing fails where Qt's Russian catalogue is absent, and the assertion then stops the
    // test with the message below.
    ASSERT_TRUE(InstallRussianQtTranslations(*QCoreApplication::instance()))
        << "qtbase_ru.qm is missing (Debian package qt6-translations-l10n)";
    QMessageBox box(QMessageBox::Warning, QStringLiteral("LOG-file warning"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    const auto text = [&box](QMessageBox::StandardButton b) {
        // Mnemonic ampersands are removed, so only the visible label is compared.
        return box.button(b)->text().remove(QLatin1Char('&'));
    };
    EXPECT_EQ(text(QMessageBox::Yes), QStringLiteral("Да"));
    EXPECT_EQ(text(QMessageBox::No), QStringLiteral("Нет"));
    QMessageBox ok(QMessageBox::Critical, QStringLiteral("Database connection"),
                   QStringLiteral("?"), QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel is checked on a second box because the first offers only Yes and No.
    EXPECT_EQ(ok.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Отмена"));
}

}  // namespace
}  // namespace kvt::viewer
