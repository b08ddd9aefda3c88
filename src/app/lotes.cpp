#include "app/lotes.h"

#include "app/IniciarSistema.h"
#include "app/fin_programa.h"
#include "app/guardia.h"
#include "migracion/deshacer.h"
#include "migracion/eleccion_referencias.h"
#include "migracion/migracion.h"
#include "app/parametros.h"
#include "db/DB_Dll.h"
#include "ui/console_operador.h"
#include "ui/folding_operador.h"
#include "vb/error.h"
#include "vb/text.h"

#include <unistd.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The change was committed (and the database records it), but its journal could not be marked.
constexpr int kHechoSinMarca = 3;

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

// The first line of a stream, without its line end; nothing at end of input.
std::optional<QString> leerLinea(std::FILE* f) {
    if (!f) return std::nullopt;
    QByteArray linea;
    int c = 0;
    while ((c = std::fgetc(f)) != EOF && c != '\n') linea.append(static_cast<char>(c));
    if (c == EOF && linea.isEmpty()) return std::nullopt;
    if (linea.endsWith('\r')) linea.chop(1);
    return QString::fromLocal8Bit(linea);
}

// The other places that hold codes that change: their lines on the output, a word on the errors.
void informarReferencias(const std::vector<Referencia>& referencias, std::FILE* salida, std::FILE* errores) {
    if (referencias.empty()) return;
    for (const Referencia& r : referencias) escribir(salida, LineaReferenciaElegida(r) + u'\n');
    std::fflush(salida);
    escribir(errores, u"Aviso: "_s + DescribirReferencias(referencias) + u'\n');
}

QString lineas(QString texto) { return texto.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n'); }

// --deshacer: 0 restored, 1 refused or failed, 2 an unusable journal.
int deshacer(const QString& diario, std::FILE* salida, std::FILE* errores) {
    OpcionesDeshacer opciones;
    opciones.aviso = [errores](const QString& t) { escribir(errores, t + u'\n'); };
    if (isatty(fileno(errores))) opciones.progreso = [errores](long h, long t) { barra(errores, h, t); };
    ResultadoDeshacer r;
    try {
        r = DeshacerMigracion(diario, opciones);
    } catch (const vb::Error& e) {
        escribir(errores, u"Error "_s + QString::number(e.number()) + u": "_s + lineas(e.description()) +
                              u"\nNo se restauró ninguna cuenta.\n"_s);
        return 1;
    }
    switch (r.desenlace) {
    case ResultadoDeshacer::Desenlace::Restaurado:
        escribir(salida, u"Se restauraron los códigos anteriores de "_s + QString::number(r.restauradas) +
                             u" cuentas"_s +
                             (r.filasReferencias > 0
                                  ? u" y de "_s + QString::number(r.filasReferencias) + u" filas de otras tablas.\n"_s
                                  : u".\n"_s));
        std::fflush(salida);
        if (r.sinMarca.isEmpty()) return 0;
        escribir(errores,
                 u"Los códigos anteriores se restauraron y la base de datos ya no registra la migración, "
                 u"pero no se pudo marcar el diario como deshecho: "_s +
                     lineas(r.sinMarca) + u'\n');
        return kHechoSinMarca;
    case ResultadoDeshacer::Desenlace::DiarioInutilizable: escribir(errores, r.motivo + u'\n'); return 2;
    case ResultadoDeshacer::Desenlace::Rechazado: break;
    }
    for (const QString& d : std::as_const(r.diferencias)) escribir(salida, d + u'\n');
    std::fflush(salida);
    escribir(errores, r.motivo + u'\n');
    return 1;
}

}  // namespace

int EjecutarLotes(Arranque arranque, std::FILE* salida, std::FILE* errores, std::FILE* entrada) {
    if (const QString problema = ProblemaDeLaCarpeta(); !problema.isEmpty()) {
        escribir(errores, problema + u'\n');
        return 2;
    }
    // Batch mode never opens the access dialog: without a server there is nothing to do.
    if (vb::Trim(LeerParametro(arranque.cadena, u"@Server"_s)).isEmpty()) {
        escribir(errores, u"Falta el servidor: indique @Server=...; (rubro --ayuda muestra el uso).\n"_s);
        return 2;
    }
    if (arranque.claveDeEntrada) {
        const std::optional<QString> linea = leerLinea(entrada);
        if (!linea) {
            escribir(errores, u"--clave-stdin: no se pudo leer la contraseña de la entrada estándar.\n"_s);
            return 2;
        }
        arranque.contrasena = *linea;
    }
    ui::ConsoleOperador consola;
    ui::Operador* anterior = ui::setOperador(&consola);
    // On every way out: the previous Operador back, and how many repeated notices were left out.
    struct Restaurar {
        ui::Operador* op;
        ui::ConsoleOperador& consola;
        std::FILE* errores;
        ~Restaurar() {
            ui::setOperador(op);
            if (consola.repeated() > 0) escribir(errores, u'(' + ui::omittedNotice(consola.repeated()) + u")\n"_s);
        }
    } restaurar{anterior, consola, errores};

    arranque.comprobarTablas = true;
    try {
        ProtegerEvento([&] { IniciarSistema(arranque); });
    } catch (const FinDelPrograma&) { return 2; }
    if (!db().gOpenFlag || !db().gCnn || db().gCnn->State() != ado::adStateOpen) {
        escribir(errores, u"No se pudo abrir la conexión con la base de datos.\n"_s);
        return 2;
    }

    if (arranque.verbo == Arranque::Verbo::Deshacer) return deshacer(arranque.diario, salida, errores);

    OpcionesMigracion opciones;
    opciones.simular = arranque.verbo == Arranque::Verbo::Simular;
    opciones.repetir = arranque.repetir;
    opciones.elegidas = NombresDeReferencias(arranque.referencias);
    opciones.aviso = [errores](const QString& t) { escribir(errores, t + u'\n'); };
    if (isatty(fileno(errores))) opciones.progreso = [errores](long h, long t) { barra(errores, h, t); };
    // A run that writes names them before its first write; a simulation with its changes.
    if (!opciones.simular)
        opciones.referencias = [salida, errores](const std::vector<Referencia>& r) {
            informarReferencias(r, salida, errores);
        };
    ResultadoMigracion r;
    try {
        r = MigrarCuentas(opciones);
    } catch (const vb::Error& e) {
        escribir(errores, u"Error "_s + QString::number(e.number()) + u": "_s + lineas(e.description()) + u"\n"_s);
        return 1;
    }
    const PlanMigracion& plan = r.plan;
    switch (r.desenlace) {
    case Desenlace::YaMigrada:
        escribir(errores,
                 YaMigrada(*r.antecedente) + u'\n' +
                     (r.antecedente->diario.isEmpty() ? QString() : u"Diario: "_s + r.antecedente->diario + u'\n') +
                     u"No se modificó ninguna cuenta. Para ejecutar el proceso otra vez, agregue --repetir.\n"_s);
        return 1;
    case Desenlace::Cancelada:  // batch mode asks nothing; --simular is its look before writing
        escribir(errores, u"No se modificó ninguna cuenta.\n"_s);
        return 1;
    case Desenlace::Colisiones:
        if (opciones.simular)
            for (std::size_t i = 0; i < plan.cambiadas(); ++i)
                escribir(salida, plan.anterior(i) + u'\t' + plan.nuevo(i) + u'\n');
        for (const Colision& c : plan.colisiones) escribir(salida, LineaColision(c) + u'\n');
        std::fflush(salida);
        escribir(errores, u"No se modificó ninguna cuenta: "_s + CuantasRepetidas(plan.colisiones.size()) +
                              u" (líneas REPETIDO).\n"_s);
        return 1;
    case Desenlace::Simulada:
        for (std::size_t i = 0; i < plan.cambiadas(); ++i)
            escribir(salida, plan.anterior(i) + u'\t' + plan.nuevo(i) + u'\n');
        informarReferencias(r.referencias, salida, errores);
        escribir(salida, u"Simulación terminada: no se modificó ninguna cuenta.\n"_s);
        escribir(salida, u"Cuentas leídas: "_s + QString::number(r.leidas) + u"; se modificarían: "_s +
                             QString::number(r.cambiadas) + u"\n"_s);
        if (!opciones.elegidas.isEmpty())
            escribir(salida,
                     u"Filas de otras tablas que se modificarían: "_s + QString::number(r.filasReferencias) + u'\n');
        if (r.antecedente) escribir(errores, u"Aviso: "_s + YaMigrada(*r.antecedente) + u'\n');
        break;
    case Desenlace::Hecha:
        escribir(salida, u"Proceso Finalizado!\n"_s);
        escribir(salida, u"Cuentas leídas: "_s + QString::number(r.leidas) + u"; modificadas: "_s +
                             QString::number(r.cambiadas) + u"\n"_s);
        if (!opciones.elegidas.isEmpty())
            escribir(salida, u"Filas de otras tablas modificadas: "_s + QString::number(r.filasReferencias) + u'\n');
        if (!r.diario.isEmpty()) escribir(salida, u"Diario: "_s + r.diario + u"\n"_s);
        if (!r.sinMarca.isEmpty()) {
            std::fflush(salida);
            escribir(errores,
                     u"Las cuentas se modificaron y la base de datos registra la migración, pero no se pudo "
                     u"marcar el diario como confirmado: "_s +
                         lineas(r.sinMarca) + u'\n');
            return kHechoSinMarca;
        }
        break;
    }
    std::fflush(salida);
    return 0;
}
