// rubro-capturas: the pictures of the manual. It opens the program's real windows on the demo
// databases the script gave it, plays the operator (the buttons pressed, the questions answered
// as the manual tells them) and saves each window as a PNG file. Run by scripts/capturas.sh
// (make capturas), offscreen with a real font, so the pictures are remade whenever a window
// changes.
#include "app/arranque.h"
#include "app/fin_programa.h"
#include "db/DB_Dll.h"
#include "db/frmAcceso.h"
#include "ventanas/Form1.h"
#include "ventanas/VentanaAcceso.h"
#include "ventanas/vistas.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString gSalida;
int gFallas = 0;

void guardar(QWidget* w, const QString& nombre) {
    QCoreApplication::processEvents();  // the layout settled, as on screen
    const QString ruta = QDir(gSalida).filePath(nombre + u".png"_s);
    if (w->grab().save(ruta)) {
        std::fprintf(stdout, "%s\n", qPrintable(ruta));
    } else {
        std::fprintf(stderr, "No se pudo guardar %s\n", qPrintable(ruta));
        ++gFallas;
    }
}

// Once a modal window of the program is up (a box or a dialog), `accion` gets it: the operator's
// part. Windows that never come are reported.
void alAparecer(const QString& que, const std::function<void(QWidget*)>& accion) {
    auto intento = std::make_shared<std::function<void(int)>>();
    *intento = [que, accion, intento](int quedan) {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            accion(w);
            *intento = nullptr;
            return;
        }
        if (quedan > 0) {
            QTimer::singleShot(20, [intento, quedan] { (*intento)(quedan - 1); });
            return;
        }
        std::fprintf(stderr, "No apareció: %s\n", qPrintable(que));
        ++gFallas;
        *intento = nullptr;
    };
    QTimer::singleShot(0, [intento] { (*intento)(500); });
}

// The button of a box or dialog with this text (mnemonic marks aside).
void pulsar(QWidget* ventana, const QString& texto) {
    for (auto* b : ventana->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(u'&') == texto) {
            b->click();
            return;
        }
    std::fprintf(stderr, "No hay un botón «%s» en %s\n", qPrintable(texto), qPrintable(ventana->windowTitle()));
    ++gFallas;
    if (auto* caja = qobject_cast<QMessageBox*>(ventana)) caja->done(0);
}

// A box: saved, then answered.
void responder(const QString& nombre, const QString& boton, const std::function<void()>& despues = {}) {
    alAparecer(nombre, [nombre, boton, despues](QWidget* w) {
        guardar(w, nombre);
        if (despues) despues();
        pulsar(w, boton);
    });
}

// One shared connection: the window before the next one lets go of its database.
void cerrarConexion() {
    DB_Dll& d = db();
    if (d.gCnn && d.gCnn->State() != ado::adStateClosed) d.gCnn->Close();
}

std::unique_ptr<Form1> abrir(const QString& base) {
    cerrarConexion();
    auto ventana =
        std::make_unique<Form1>(Arranque::conCadena(u"@Server=(sqlite);@DbName="_s + base + u";@Usuario=admin;"_s));
    ventana->Form_Load();
    ventana->show();
    QApplication::setActiveWindow(ventana.get());
    return ventana;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Rubro"_s);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "Uso: rubro-capturas CARPETA BASE BASE_CON_COLISIONES BASE_EQUIVOCADA\n");
        return 2;
    }
    gSalida = args[1];
    const QString base = args[2], colisiones = args[3], equivocada = args[4];
    ventanas::instalar();
    // The demo database as given, to put back for the picture of a second run.
    const QString original = base + u".original"_s;
    QFile::remove(original);
    if (!QFile::copy(base, original)) {
        std::fprintf(stderr, "No se pudo copiar %s\n", qPrintable(base));
        return 1;
    }
    struct Borrar {
        QString ruta;
        ~Borrar() { QFile::remove(ruta); }
    } borrar{original};

    try {
        // The main window, its preview, a run with its question and its end, a repeat, the undo.
        auto ventana = abrir(base);
        guardar(ventana.get(), u"ventana-principal"_s);
        alAparecer(u"vista previa"_s, [](QWidget* w) {
            guardar(w, u"vista-previa"_s);
            pulsar(w, u"Cerrar"_s);
        });
        ventana->CmdVistaPrevia->click();
        responder(u"pregunta-ejecutar"_s, u"Sí"_s, [] { responder(u"proceso-finalizado"_s, u"Aceptar"_s); });
        ventana->Command1->click();
        guardar(ventana.get(), u"ventana-despues"_s);
        responder(u"pregunta-deshacer"_s, u"Sí"_s, [] { responder(u"deshacer-hecho"_s, u"Aceptar"_s); });
        ventana->CmdDeshacer->click();
        // A second run is asked about only on codes that are still long: run again, then put the
        // file back as it was (the confirmed journal stays) and press Ejecutar once more.
        alAparecer(u"otra ejecución"_s, [](QWidget* w) {
            alAparecer(u"fin"_s, [](QWidget* fin) { pulsar(fin, u"Aceptar"_s); });
            pulsar(w, u"Sí"_s);
        });
        ventana->Command1->click();
        ventana->close();
        ventana.reset();
        cerrarConexion();
        QFile::remove(base);
        if (!QFile::copy(original, base)) {
            std::fprintf(stderr, "No se pudo volver a copiar %s\n", qPrintable(base));
            return 1;
        }
        ventana = abrir(base);
        responder(u"pregunta-repetir"_s, u"No"_s);
        ventana->Command1->click();
        ventana->close();

        // A chart whose new codes would repeat: the preview and the refusal.
        auto otra = abrir(colisiones);
        alAparecer(u"vista previa con colisiones"_s, [](QWidget* w) {
            guardar(w, u"vista-previa-colisiones"_s);
            pulsar(w, u"Cerrar"_s);
        });
        otra->CmdVistaPrevia->click();
        responder(u"colisiones"_s, u"Aceptar"_s);
        otra->Command1->click();
        otra->close();
        otra.reset();
        cerrarConexion();

        // The untouched demo chart: its other places, the first and the last checked.
        auto referencias = abrir(original);
        alAparecer(u"vista previa con referencias"_s, [](QWidget* w) {
            const QList<QCheckBox*> cajas = w->findChildren<QCheckBox*>();
            if (!cajas.isEmpty()) {
                cajas.first()->setChecked(true);
                cajas.last()->setChecked(true);
            }
            guardar(w, u"vista-previa-referencias"_s);
            pulsar(w, u"Cerrar"_s);
        });
        referencias->CmdVistaPrevia->click();
        referencias->close();
    } catch (const FinDelPrograma&) {
        std::fprintf(stderr, "La ventana terminó el programa antes de tiempo.\n");
        return 1;
    }

    // A file that is no accounting database: the one message at start-up.
    responder(u"base-equivocada"_s, u"No"_s);
    try {
        abrir(equivocada);
        std::fprintf(stderr, "La base equivocada no se rechazó.\n");
        ++gFallas;
    } catch (const FinDelPrograma&) {}

    // The access dialog with its SQLite platform.
    frmAcceso acceso;
    acceso.TxtUserId = u"admin"_s;
    acceso.TxtDbName = base;
    acceso.TxtServidor = u"(sqlite)"_s;
    acceso.CboPlataformaDB = 2;
    auto& dialogo = dynamic_cast<VentanaAcceso&>(ventanas::vistaDe(acceso));
    dialogo.cargar();
    dialogo.show();
    guardar(&dialogo, u"acceso"_s);
    dialogo.hide();
    return gFallas == 0 ? 0 : 1;
}
