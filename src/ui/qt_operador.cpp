/*
 * Shows message boxes through QMessageBox::information and runs a window's dialog with exec, which
 * returns once the dialog is closed.
 */
#include "ui/qt_operador.h"

#include <QDialog>
#include <QMessageBox>

namespace ui {

// Placeholder until the full implementation lands.
int QtOperador::MsgBox(const QString& prompt, int, const QString& title) {
    QMessageBox::information(nullptr, title, prompt);
    return vbOK;
}

std::optional<QString> QtOperador::InputBox(const QString&, const QString&, const QString&) { return std::nullopt; }

void QtOperador::ShowModal(Modal& window) { window.dialog().exec(); }

}  // namespace ui
