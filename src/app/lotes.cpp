#include "app/lotes.h"

#include "app/IniciarSistema.h"
#include "app/fin_programa.h"
#include "app/guardia.h"
#include "app/migracion.h"
#include "app/parametros.h"
#include "db/DB_Dll.h"
#include "ui/console_operador.h"
#include "vb/error.h"
#include "vb/text.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void escribir(std::FILE* f, const QString& texto) {
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), f);
}

// A progress bar on standard error, only when it is a terminal.
void barra(std::FILE* errores, long hechas, long total) {
    if (total <= 0) return;
    const int ancho = 40;
    const int lleno = static_cast<int>(static_cast<double>(hechas) / static_cast<double>(total) * ancho);
    std::fprintf(errores, "\r[%s%s] %ld/%ld", std::string(static_cast<std::size_t>(lleno), '#').c_str(),
                 std::string(static_cast<std::size_t>(ancho - lleno), ' ').c_str(), hechas, total);
    if (hechas >= total) std::fputc('\n', errores);
    std::fflush(errores);
}

}  // namespace

OrdenLotes LeerOrden(int argc, char** argv) {
    OrdenLotes o;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == u"--ejecutar"_s)
            o.lotes = true;
        else if (a == u"--simular"_s) {
            o.lotes = true;
            o.simular = true;
        } else if (a == u"--ayuda"_s || a == u"-h"_s || a == u"--help"_s)
            o.ayuda = true;
        else if (a.startsWith(u"--"_s))
            o.error = u"Opción desconocida: "_s + a;
        else
            o.items.push_back(i);
    }
    return o;
}

QString AyudaLotes() {
    return u"Uso:\n"
           u"  rubro [@Server=SERVIDOR;@DbName=BASE;@Usuario=USUARIO;@Password=CLAVE;...]\n"
           u"      Abre la ventana; sin @Server pide los datos de conexión.\n"
           u"  rubro --ejecutar @Server=...;@DbName=...;@Usuario=...;[@Password=...;]\n"
           u"      Modifica los códigos de MA_CUENTAS sin ventana y dice cuántas cuentas leyó y cambió.\n"
           u"  rubro --simular @Server=...;...\n"
           u"      Hace todo sin guardar nada: lista cada cambio como «anterior<TAB>nuevo» y los\n"
           u"      códigos que quedarían repetidos.\n"
           u"  rubro --ayuda\n"
           u"      Muestra esta ayuda.\n\n"
           u"@Server=(sqlite) abre el archivo SQLite nombrado por @DbName; @Server=#ORIGEN usa Oracle.\n"
           u"Estado de salida: 0 terminado, 1 la modificación falló y se deshizo, 2 sin conexión o\n"
           u"argumentos inutilizables.\n"_s;
}

int EjecutarLotes(const OrdenLotes& orden, int argc, char** argv, std::FILE* salida, std::FILE* errores) {
    std::vector<char*> items;
    for (int i : orden.items)
        if (i > 0 && i < argc) items.push_back(argv[i]);
    RegistrarArgumentos(items);
    // Batch mode never opens the access dialog: without a server there is nothing to do.
    if (vb::Trim(LeerParametro(CadenaParametros(), u"@Server"_s)).isEmpty()) {
        OcultarClaveEnArgumentos();
        escribir(errores, u"Falta el servidor: indique @Server=...; (rubro --ayuda muestra el uso).\n"_s);
        return 2;
    }
    ui::ConsoleOperador consola;
    ui::Operador* anterior = ui::setOperador(&consola);
    struct Restaurar {
        ui::Operador* op;
        ~Restaurar() { ui::setOperador(op); }
    } restaurar{anterior};

    try {
        GuardarEvento([] { IniciarSistema(); });
    } catch (const FinDelPrograma&) { return 2; }
    if (!db().gOpenFlag || !db().gCnn || db().gCnn->State() != ado::adStateOpen) {
        escribir(errores, u"No se pudo abrir la conexión con la base de datos.\n"_s);
        return 2;
    }

    OpcionesMigracion opciones;
    opciones.simular = orden.simular;
    opciones.listar = orden.simular;
    if (isatty(fileno(errores))) opciones.progreso = [errores](long h, long t) { barra(errores, h, t); };
    ResultadoMigracion r;
    try {
        r = MigrarCuentas(opciones);
    } catch (const vb::Error& e) {
        escribir(errores, u"Error "_s + QString::number(e.number()) + u": "_s +
                              QString(e.description()).replace(u'\r', u'\n') + u"\n"_s);
        return 1;
    }
    if (orden.simular) {
        for (const auto& [antes, despues] : r.cambios) escribir(salida, antes + u'\t' + despues + u'\n');
        if (!r.repetidos.isEmpty()) {
            escribir(salida, u"Códigos que quedarían repetidos:\n"_s);
            for (const QString& c : r.repetidos) escribir(salida, c + u'\n');
        }
        escribir(salida, u"Simulación terminada: no se modificó ninguna cuenta.\n"_s);
        escribir(salida, u"Cuentas leídas: "_s + QString::number(r.leidas) + u"; se modificarían: "_s +
                             QString::number(r.cambiadas) + u"\n"_s);
    } else {
        escribir(salida, u"Proceso Finalizado!\n"_s);
        escribir(salida, u"Cuentas leídas: "_s + QString::number(r.leidas) + u"; modificadas: "_s +
                             QString::number(r.cambiadas) + u"\n"_s);
    }
    std::fflush(salida);
    return 0;
}
