#include "app/arranque.h"
#include "app/fin_programa.h"
#include "app/IniciarSistema.h"
#include "app/lotes.h"
#include "ventanas/Form1.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void escribir(std::FILE* f, const QString& texto) { std::fputs(texto.toUtf8().constData(), f); }

}  // namespace

int main(int argc, char** argv) {
    // First of all the password leaves the visible command line; the arguments are read from a
    // copy. A Qt application may then take its own options out of argv: the pointers that remain
    // tell which arguments are the program's.
    const std::vector<char*> punteros(argv + std::min(argc, 1), argv + argc);
    QStringList copia;
    for (const char* a : punteros) copia << QString::fromLocal8Bit(a ? a : "");
    OcultarClaveEnArgumentos(argc, argv);
    const auto restantes = [&] {
        QStringList propios;
        for (int i = 1; i < argc; ++i)
            if (const auto p = std::find(punteros.begin(), punteros.end(), argv[i]); p != punteros.end())
                propios << copia[static_cast<qsizetype>(p - punteros.begin())];
        return propios;
    };

    const Arranque pedido = LeerArranque(copia);
    if (pedido.verbo == Arranque::Verbo::Ayuda) {
        escribir(stdout, Ayuda());
        return 0;
    }
    if (!pedido.error.isEmpty()) {
        escribir(stderr, pedido.error + u'\n' + Ayuda());
        return 2;
    }
    if (const QString problema = ProblemaDeLaCarpeta(); !problema.isEmpty()) {
        escribir(stderr, problema + u'\n');
        return 2;
    }
    if (pedido.lotes()) {
        // No display needed: a core application only.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Rubro"_s);
        return EjecutarLotes(LeerArranque(restantes()), stdout, stderr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Rubro"_s);
    ventanas::instalar();
    const Arranque arranque = LeerArranque(restantes());
    for (const QString& aviso : arranque.avisos) escribir(stderr, aviso + u'\n');
    Form1 ventana(arranque);
    try {
        ventana.Form_Load();
    } catch (const FinDelPrograma& fin) { return fin.codigo; }
    ventana.show();
    const int codigo = app.exec();
    return ventana.terminado() ? ventana.codigoSalida() : codigo;
}
