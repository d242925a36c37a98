/*
 * Two dialogs manage the user's ODBC data sources. CDataSourceAdminDlg lists the names from
 * UserDataSources and offers add, edit and remove. Add and edit open a CDsnEditDlg that is filled
 * from a DsnDefinition and the installed drivers; its Definition() reads the controls back into a
 * new definition. Store passes that definition to WriteUserDsn together with the name it replaces.
 * A failure is shown in a critical message box, and a success re-reads the list. Removal asks for
 * confirmation, calls RemoveUserDsn and re-reads the list whatever the result.
 */
#include "editor/data_source_admin_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/message_box.h"

namespace kvt::editor {
namespace {
const QString kTitle = QStringLiteral("Источники данных ODBC");
}

CDsnEditDlg::CDsnEditDlg(const DsnDefinition& def, const std::vector<std::string>& drivers,
                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(def.name.empty()
                       ? QStringLiteral("Новый источник данных")
                       : QStringLiteral("Источник данных ") + QString::fromStdString(def.name));
    auto* form = new QFormLayout(this);
    name_ = new QLineEdit(QString::fromStdString(def.name), this);
    driver_ = new QComboBox(this);
    for (const std::string& d : drivers) driver_->addItem(QString::fromStdString(d));
    // A driver kept in the definition but not installed is added as an extra entry so the combo
    // box can still select it; otherwise the first installed driver would stay current.
    if (!def.driver.empty()) {
        if (driver_->findText(QString::fromStdString(def.driver)) < 0)
            driver_->addItem(QString::fromStdString(def.driver));
        driver_->setCurrentText(QString::fromStdString(def.driver));
    }
    attributes_ = new QPlainTextEdit(this);
    // Attributes are shown one per line as key=value, in their stored order; a definition without
    // attributes gives an empty editor.
    QString text;
    for (const auto& [key, value] : def.attributes)
        text += QString::fromStdString(key) + '=' + QString::fromStdString(value) + '\n';
    attributes_->setPlainText(text);
    form->addRow(QStringLiteral("Имя источника данных"), name_);
    form->addRow(QStringLiteral("Драйвер"), driver_);
    form->addRow(new QLabel(QStringLiteral("Параметры (ключ=значение, по одному в строке), "
                                           "например Database=/srv/kvt/catalogue.db"),
                            this));
    form->addRow(attributes_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DsnDefinition CDsnEditDlg::Definition() const {
    DsnDefinition def;
    def.name = name_->text().trimmed().toStdString();
    def.driver = driver_->currentText().toStdString();
    // Each line is split at its first '=' and both sides are trimmed, so " Database = a=b " gives
    // key "Database" and value "a=b". A line without '=' or with '=' in first place (an empty key)
    // is dropped. The name is trimmed but the driver text is taken as shown.
    for (const QString& line : attributes_->toPlainText().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq <= 0) continue;
        def.attributes.emplace_back(line.left(eq).trimmed().toStdString(),
                                    line.mid(eq + 1).trimmed().toStdString());
    }
    return def;
}

CDataSourceAdminDlg::CDataSourceAdminDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kTitle);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("Пользовательские источники данных"), this));
    list_ = new QListWidget(this);
    outer->addWidget(list_);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Добавить..."), this);
    auto* edit = new QPushButton(QStringLiteral("Изменить..."), this);
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(close);
    outer->addLayout(row);
    connect(add, &QPushButton::clicked, this, &CDataSourceAdminDlg::AddSource);
    connect(edit, &QPushButton::clicked, this, &CDataSourceAdminDlg::EditSelected);
    // A double-click acts on the current item exactly as the Edit button does.
    connect(list_, &QListWidget::itemDoubleClicked, this, &CDataSourceAdminDlg::EditSelected);
    connect(remove, &QPushButton::clicked, this, &CDataSourceAdminDlg::RemoveSelected);
    // Close accepts because nothing is pending: each store or removal has already been written
    // when it happened.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    Refresh();
}

void CDataSourceAdminDlg::Refresh() {
    list_->clear();
    for (const std::string& name : UserDataSources()) list_->addItem(QString::fromStdString(name));
}

// On failure the list is left as it was and false is returned, so the caller can reopen the edit
// dialog with the user's input still in it.
bool CDataSourceAdminDlg::Store(const DsnDefinition& def, const std::string& previousName) {
    const AdminResult r = WriteUserDsn(def, previousName);
    if (!r.ok()) {
        ShowMessage(
            {this, kTitle, QString::fromStdString(r.error), MsgIcon::Critical, MsgButtons::Ok});
        return false;
    }
    Refresh();
    return true;
}

void CDataSourceAdminDlg::AddSource() {
    const std::vector<std::string> drivers = InstalledDrivers();
    // Without any driver the edit dialog is not opened at all.
    if (drivers.empty()) {
        ShowMessage({this, kTitle, QStringLiteral("Не установлено ни одного драйвера ODBC"),
                     MsgIcon::Warning, MsgButtons::Ok});
        return;
    }
    CDsnEditDlg dlg({}, drivers, this);
    // The same dialog object is shown again after each failed store, so what was typed survives;
    // Cancel ends the loop without writing anything.
    while (dlg.exec() == QDialog::Accepted) {
        if (Store(dlg.Definition(), {})) return;
    }
}

void CDataSourceAdminDlg::EditSelected() {
    auto* item = list_->currentItem();
    if (!item) return;
    const std::string name = item->text().toStdString();
    // The stored definition of the selected name fills the dialog, and that name is passed to
    // Store as the one to replace, so a renamed source takes the place of the old one.
    CDsnEditDlg dlg(ReadUserDsn(name), InstalledDrivers(), this);
    while (dlg.exec() == QDialog::Accepted) {
        if (Store(dlg.Definition(), name)) return;
    }
}

void CDataSourceAdminDlg::RemoveSelected() {
    auto* item = list_->currentItem();
    if (!item) return;
    const std::string name = item->text().toStdString();
    // Any answer other than Yes leaves the data source untouched.
    if (ShowMessage({this, kTitle, QStringLiteral("Удалить источник данных ") + item->text() + '?',
                     MsgIcon::Question, MsgButtons::YesNo}) != MsgAnswer::Yes)
        return;
    const AdminResult r = RemoveUserDsn(name);
    // A failed removal is reported, but the list is re-read in either case.
    if (!r.ok())
        ShowMessage(
            {this, kTitle, QString::fromStdString(r.error), MsgIcon::Critical, MsgButtons::Ok});
    Refresh();
}

}  // namespace kvt::editor
