/*
 * Reports long work in a window-modal progress dialog that is built on the first call and updated
 * on every call. After each update it pumps the event loop, so the dialog paints and the window
 * keeps responding during the work.
 */
#include "ventanas/progreso.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace ventanas {

Progreso::Progreso(QWidget* ventana, QString que) : ventana_(ventana), que_(std::move(que)) {}

Progreso::~Progreso() = default;

void Progreso::operator()(long hechas, long total) {
    const QString cuenta = QString::number(hechas) + u" de "_s + QString::number(total);
    if (!dialogo_) {
        // A null cancel text gives the dialog no cancel button. Its range starts at 0..0 until the
        // first update below.
        dialogo_ = std::make_unique<QProgressDialog>(que_, QString(), 0, 0, ventana_);
        dialogo_->setObjectName(u"dlgProgreso"_s);
        dialogo_->setWindowModality(Qt::WindowModal);
        // A run shorter than half a second never shows the dialog.
        dialogo_->setMinimumDuration(500);
        dialogo_->setAccessibleName(que_);
        auto* barra = new QProgressBar(dialogo_.get());
        barra->setObjectName(u"barProgreso"_s);
        barra->setAccessibleName(u"Avance"_s);
        dialogo_->setBar(barra);
    }
    dialogo_->setMaximum(static_cast<int>(total));
    dialogo_->setValue(static_cast<int>(hechas));
    dialogo_->setLabelText(que_ + u' ' + cuenta);
    // The count is repeated in the bar's description, so a screen reader can read the progress.
    if (QProgressBar* barra = dialogo_->findChild<QProgressBar*>(u"barProgreso"_s))
        barra->setAccessibleDescription(cuenta);
    // Without this, the dialog would neither paint nor show until the work returned to the event
    // loop.
    QCoreApplication::processEvents();
}

void Progreso::cerrar() {
    if (dialogo_) dialogo_->close();
}

}  // namespace ventanas
