/*
 * Shows the editor's message boxes with QMessageBox unless a handler has been installed, in which
 * case the handler answers instead. The handler is one function-local static shared by ShowMessage
 * and SetMessageBoxHandler.
 */
#include "editor/message_box.h"

#include <QMessageBox>

namespace kvt::editor {
namespace {

MessageBoxHandler& Handler() {
    // The static is created on first use, so a handler can be installed before or after any box
    // has been shown.
    static MessageBoxHandler handler;
    return handler;
}

MsgAnswer ShowReal(const MessageRequest& r) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (r.icon) {
        case MsgIcon::Information:
            icon = QMessageBox::Information;
            break;
        case MsgIcon::Warning:
            icon = QMessageBox::Warning;
            break;
        case MsgIcon::Critical:
            icon = QMessageBox::Critical;
            break;
        case MsgIcon::Question:
            icon = QMessageBox::Question;
            break;
    }
    // YesNo gives two buttons; any other value gives a single Ok button.
    const auto buttons = r.buttons == MsgButtons::YesNo
                             ? (QMessageBox::Yes | QMessageBox::No)
                             : QMessageBox::StandardButtons(QMessageBox::Ok);
    // The texts keep the CR LF line ends they were written with; the box wants plain LF.
    QString text = r.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, r.title, text, buttons, r.parent);
    const int answer = box.exec();
    // Any result other than Yes, including closing the box, counts as No.
    if (r.buttons == MsgButtons::YesNo)
        return answer == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

}  // namespace

MsgAnswer ShowMessage(const MessageRequest& request) {
    // An empty std::function tests false, so clearing the handler falls back to the real box.
    if (Handler()) return Handler()(request);
    return ShowReal(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // The current handler is moved out before the new one is stored and is returned, so a caller
    // can put it back later.
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

QString ProgramTitle() { return QStringLiteral("inikvtview"); }

}  // namespace kvt::editor
