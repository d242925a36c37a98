/*
 * Builds the data source page on top of the shared EditorState. The constructor resolves the
 * starting connection values, builds the controls, shows the values and fills the data source
 * list, and only then connects the signals. Edits of the list choice, user, password and data path
 * are written into state.fields as they happen, while the TEND check boxes reach state.settings
 * only through TakeValues. Test and TakeValues turn the selected list entry back into a bare name;
 * Test then reconnects through ConnectDataSource, which reports the outcome in message boxes.
 */
#include "editor/data_source_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/data_source_admin_dlg.h"
#include "editor/data_source_resolution.h"
#include "editor/editor_state.h"
#include "editor/message_box.h"

namespace kvt::editor {

bool ConnectDataSource(EditorState& state, bool report) {
    const ConnectOutcome out =
        state.connection.Connect(state.fields.dsn, state.fields.user, state.fields.password);
    if (out.allocationFailed) return false;
    if (!out.ok) {
        ShowMessage({nullptr, QStringLiteral("Ошибка при подключении к базе данных"),
                     QString::fromStdString(ConnectFailureText(out.diagnostic)), MsgIcon::Critical,
                     MsgButtons::Ok});
        return false;
    }
    if (!report) return true;
    const auto tables = state.connection.ListTables();
    // An empty optional becomes nullptr, which makes ConnectReportText leave out the table count
    // and names.
    const std::string text =
        ConnectReportText(state.fields.dsn, state.fields.user, tables ? &*tables : nullptr);
    ShowMessage({nullptr, QStringLiteral("Подключение к источнику данных!"),
                 QString::fromStdString(text), MsgIcon::Information, MsgButtons::Ok});
    return true;
}

void ResolveDataSource(EditorState& state) {
    ResolveDataSource(state.commandLine, state.settingsFile, state.systemFile, state.fields);
}

CDataSourcePage::CDataSourcePage(EditorState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    // Must run before ShowValues and FillDataSources below, because both read state.fields.
    ResolveDataSource(state_);

    auto* outer = new QVBoxLayout(this);
    admin_ = new QPushButton(QStringLiteral("Вызов ODBC Data Source Administrator"), this);
    outer->addWidget(admin_);

    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    int r = 0;
    grid->addWidget(
        new QLabel(QStringLiteral("Имя ресурса базы данных, объявленного в ODBC"), group), r++, 0,
        1, 2);
    dsnList_ = new QComboBox(group);
    grid->addWidget(dsnList_, r++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Имя пользователя"), group), r++, 0, 1, 2);
    user_ = new QLineEdit(group);
    // The input limits come from the DataSourceFields constants, so the controls and the stored
    // fields share the same bounds.
    user_->setMaxLength(static_cast<int>(DataSourceFields::kUserMax));
    grid->addWidget(user_, r++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Пароль пользователя"), group), r++, 0, 1, 2);
    password_ = new QLineEdit(group);
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(static_cast<int>(DataSourceFields::kPasswordMax));
    grid->addWidget(password_, r++, 0, 1, 2);
    grid->addWidget(
        new QLabel(QStringLiteral("Путь на данные для системы обработки сейсмических данных (KVT)"),
                   group),
        r++, 0, 1, 2);
    dataPath_ = new QLineEdit(group);
    dataPath_->setMaxLength(static_cast<int>(DataSourceFields::kDataPathMax));
    auto* browse = new QPushButton(QStringLiteral(".."), group);
    // The button is as wide as the text "..." plus 16 pixels.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    grid->addWidget(dataPath_, r, 0);
    grid->addWidget(browse, r++, 1);
    auto* tendRow = new QHBoxLayout;
    useTend_ = new QCheckBox(QStringLiteral("Использовать поле TEND"), group);
    updTend_ = new QCheckBox(QStringLiteral("Обновить поле TEND при старте"), group);
    tendRow->addWidget(useTend_);
    tendRow->addStretch(1);
    tendRow->addWidget(updTend_);
    grid->addLayout(tendRow, r++, 0, 1, 2);
    outer->addWidget(group);

    auto* bottom = new QHBoxLayout;
    saveSettings_ = new QCheckBox(QStringLiteral("Сохранять настройки"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    test_ = new QPushButton(QStringLiteral("Тест"), this);
    bottom->addWidget(saveSettings_);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    bottom->addWidget(test_);
    outer->addLayout(bottom);
    outer->addStretch(1);

    // Controls are filled before the connects below, so showing the loaded values writes nothing
    // back into state. Saving settings starts checked on every page construction.
    ShowValues();
    FillDataSources();
    saveSettings_->setChecked(true);

    // Index -1, from a cleared list or no match, never writes. The full entry text, suffix
    // included, goes into fields.dsn; Test and TakeValues strip the suffix.
    connect(dsnList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) state_.fields.SetDsn(dsnList_->itemText(index).toStdString());
    });
    connect(user_, &QLineEdit::textChanged, this,
            [this](const QString& t) { state_.fields.SetUser(t.toStdString()); });
    connect(password_, &QLineEdit::textChanged, this,
            [this](const QString& t) { state_.fields.SetPassword(t.toStdString()); });
    connect(dataPath_, &QLineEdit::textChanged, this,
            [this](const QString& t) { state_.fields.SetDataPath(t.toStdString()); });
    // Clearing Use TEND also clears and disables the update box. Only user clicks emit clicked, so
    // ShowValues' setChecked calls do not run this.
    connect(useTend_, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) updTend_->setChecked(false);
        updTend_->setEnabled(on);
    });
    connect(browse, &QPushButton::clicked, this, &CDataSourcePage::BrowseFolder);
    connect(test_, &QPushButton::clicked, this, &CDataSourcePage::Test);
    connect(ok, &QPushButton::clicked, this, &CDataSourcePage::TakeValues);
    // Cancel only hides the page. Values already written by the live connects above stay in state.
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(admin_, &QPushButton::clicked, this, &CDataSourcePage::OpenAdministrator);
}

void CDataSourcePage::ShowValues() {
    // The update box is shown checked only when Use TEND is on as well. The stored updTend is not
    // changed here.
    const bool use = state_.settings.useTend != 0;
    useTend_->setChecked(use);
    updTend_->setEnabled(use);
    updTend_->setChecked(use && state_.settings.updTend != 0);
    user_->setText(QString::fromStdString(state_.fields.user));
    password_->setText(QString::fromStdString(state_.fields.password));
    dataPath_->setText(QString::fromStdString(state_.fields.dataPath));
}

void CDataSourcePage::FillDataSources() {
    const std::string dsn = state_.fields.dsn;
    // Without the blocker, clear, addItem and setCurrentIndex would emit currentIndexChanged and
    // overwrite fields.dsn with entry text.
    const QSignalBlocker block(dsnList_);
    dsnList_->clear();
    std::vector<std::string> entries;
    for (const DataSourceEntry& e : ListDataSources()) {
        entries.push_back(DsnEntryText(e.name, e.isSystem));
        dsnList_->addItem(QString::fromStdString(entries.back()));
    }
    // The match is a case-blind prefix test, so "seis" selects "SEIS (User DSN)". An empty dsn
    // matches the first entry, and no match gives -1, leaving nothing selected.
    dsnList_->setCurrentIndex(FindEntryStartingWith(entries, dsn));
}

void CDataSourcePage::Test() {
    // An empty list gives empty currentText, so the test runs with an empty data source name.
    state_.fields.SetDsn(DsnForTest(dsnList_->currentText().toStdString()));
    state_.fields.SetUser(user_->text().toStdString());
    state_.fields.SetPassword(password_->text().toStdString());
    // The old connection is dropped first so the test uses only the values just taken.
    state_.connection.Disconnect();
    ConnectDataSource(state_, true);
}

void CDataSourcePage::TakeValues() {
    // Unlike Test, an entry text without a suffix is kept whole, and the data path and both TEND
    // flags are taken too.
    state_.fields.SetDsn(DsnForPageOk(dsnList_->currentText().toStdString()));
    state_.fields.SetUser(user_->text().toStdString());
    state_.fields.SetPassword(password_->text().toStdString());
    state_.fields.SetDataPath(dataPath_->text().toStdString());
    state_.settings.useTend = useTend_->isChecked() ? 1 : 0;
    state_.settings.updTend = updTend_->isChecked() ? 1 : 0;
}

void CDataSourcePage::BrowseFolder() {
    // The directory chooser starts from at most the first 255 characters of the field. Cancelling
    // returns an empty text and leaves the field unchanged.
    const QString start = dataPath_->text().left(255);
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Выбор каталога"), start);
    if (!dir.isEmpty()) dataPath_->setText(dir);
}

void CDataSourcePage::OpenAdministrator() {
    CDataSourceAdminDlg dlg(this);
    dlg.exec();
    // Data sources added or removed there show at once; the current choice stays selected.
    const std::string current = dsnList_->currentText().toStdString();
    const std::string keep = state_.fields.dsn;
    state_.fields.dsn = current.empty() ? keep : current;
    FillDataSources();
    state_.fields.dsn = keep;
}

}  // namespace kvt::editor
