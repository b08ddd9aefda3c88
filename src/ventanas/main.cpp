#include "ventanas/Form1.h"
#include "ventanas/vistas.h"
#include "app/fin_programa.h"
#include "app/lotes.h"
#include "app/parametros.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    const OrdenLotes orden = LeerOrden(argc, argv);
    if (orden.ayuda || !orden.error.isEmpty()) {
        if (!orden.error.isEmpty()) std::fprintf(stderr, "%s\n", orden.error.toUtf8().constData());
        std::fputs(AyudaLotes().toUtf8().constData(), orden.error.isEmpty() ? stdout : stderr);
        return orden.error.isEmpty() ? 0 : 2;
    }
    if (orden.lotes) {
        // No display needed: a core application only.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Rubro"_s);
        return EjecutarLotes(orden, argc, argv, stdout, stderr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Rubro"_s);
    ventanas::instalar();
    std::vector<char*> items;
    for (int i : orden.items) items.push_back(argv[i]);
    RegistrarArgumentos(items);
    Form1 ventana;
    try {
        ventana.Form_Load();
    } catch (const FinDelPrograma& fin) { return fin.codigo; }
    ventana.show();
    const int codigo = app.exec();
    return ventana.terminado() ? ventana.codigoSalida() : codigo;
}
