/*
 * Shows a lookup window modally and runs each of its handlers under ProtegerEvento. An end of the
 * program caught there is stored and rethrown from mostrarModal once the modal run is over.
 */
#include "ventanas/VentanaConsulta.h"

#include "app/guardia.h"

#include <QGuiApplication>
#include <QScreen>

void VentanaConsulta::mostrarModal() {
    cargar();
    // If the load already cleared Visible, the window is never run.
    if (visible_) exec();
    visible_ = false;
    if (fin_) {
        const FinDelPrograma fin = *fin_;
        // Cleared before the throw, so a later showing starts with no stored end.
        fin_.reset();
        throw fin;
    }
}

void VentanaConsulta::manejar(const std::function<void()>& manejador) {
    try {
        ProtegerEvento(manejador);
    } catch (const FinDelPrograma& fin) {
        fin_ = fin;
        visible_ = false;
    }
    sincronizar();
}

void VentanaConsulta::cargarCentrada(const std::function<void()>& formLoad) {
    visible_ = true;
    fin_.reset();
    manejar(formLoad);
    if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
        const QRect area = pantalla->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}
