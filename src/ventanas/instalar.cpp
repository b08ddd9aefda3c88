#include "ventanas/VentanaAcceso.h"
#include "ventanas/VentanaCons3.h"
#include "ventanas/VentanaCons3Tree.h"
#include "ventanas/VentanaVistaPrevia.h"
#include "ventanas/qt_operador.h"
#include "ventanas/vistas.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace ventanas {

void registrarVistas() {
    // Every form of the program and its window.
    registrarVista<frmAcceso, VentanaAcceso>();
    registrarVista<Lib_FrmCons3, VentanaCons3>();
    registrarVista<Lib_FrmCons3Tree, VentanaCons3Tree>();
    registrarVista<frmVistaPrevia, VentanaVistaPrevia>();
}

void traducirQt() {
    // Qt's own texts (file chooser, standard buttons, context menus) in Spanish, whatever the
    // system's language: the program speaks Spanish. Debian's qt6-translations-l10n holds them.
    static QTranslator qt;
    if (qt.isEmpty() && qt.load(QLocale(QLocale::Spanish, QLocale::Spain), u"qtbase"_s, u"_"_s,
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt);
}

void instalar() {
    traducirQt();
    registrarVistas();
    static ui::QtOperador operadorQt;
    ui::setOperador(&operadorQt);
}

}  // namespace ventanas
