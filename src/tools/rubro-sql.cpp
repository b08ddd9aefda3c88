// rubro-sql: shows what the access class sends to the database for a statement, without a
// database: the restricted-user substitution or the Oracle translation.
#include "db/DB_Dll.h"
#include "vb/error.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kAyuda =
    uR"(Uso: rubro-sql SUBCOMANDO [OPCIONES] SQL

Muestra la sentencia tal como la biblioteca la enviaría a la base de datos.

Subcomandos:
  sinonimos [--admin] SQL
      Sustitución de los objetos restringidos ("SS_") para un usuario que no es
      administrador; con --admin, para un administrador (solo quita las marcas @Admin_).
  oracle [--no-oracle] SQL
      Traducción al dialecto de Oracle sobre una conexión Oracle; con --no-oracle,
      sobre una conexión que no es Oracle (solo pasa la sentencia a mayúsculas).
  script-oracle [--admin]
      Lee un script de la entrada estándar y muestra, sin base de datos, lo que el
      ejecutor de scripts de Oracle haría con él, una línea por acción: BEGIN, COMMIT,
      ROLLBACK, EXEC <sentencia enviada> o SKIP <sentencia traducida> (la que el
      filtro descarta). Antes aplica las marcas @Admin_ y la sustitución de un usuario
      restringido (con --admin, de un administrador). Los fines de línea del script
      cuentan como CR LF. Los comentarios (-- y /* */) no se envían; un literal o un
      comentario /* sin cerrar es un error y no se ejecuta nada. Ante un error se
      muestran las acciones previas.

SQL es la sentencia como un solo argumento; "-" la lee completa de la entrada
estándar. Argumentos y entrada han de ser texto UTF-8 válido. El resultado se
escribe seguido de un fin de línea.

Opciones generales:
  --ayuda    muestra este texto.

Salida: 0 si todo va bien, 1 si la sentencia produce un error (su descripción va
a la salida de errores), 2 si el uso es incorrecto o el texto no es UTF-8 válido.
)"_s;

constexpr int kUsoIncorrecto = 2;

void escribir(std::FILE* f, const QString& texto) {
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
}

// Input that is not UTF-8: refused as a usage error rather than read with replacement characters,
// which would show (and translate) a statement other than the one given.
struct EntradaNoUtf8 {
    QString mensaje;
};

// Where the first byte that begins no valid UTF-8 sequence stands (overlong forms, surrogates and
// code points beyond U+10FFFF included), or -1 when the text is valid.
qsizetype primerByteNoUtf8(QByteArrayView t) {
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(t[i]);
        int largo;
        char32_t v, minimo;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            largo = 2, v = c & 0x1F, minimo = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            largo = 3, v = c & 0x0F, minimo = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            largo = 4, v = c & 0x07, minimo = 0x10000;
        } else {
            return i;
        }
        if (i + largo > n) return i;
        for (int k = 1; k < largo; ++k) {
            const auto d = static_cast<unsigned char>(t[i + k]);
            if ((d & 0xC0) != 0x80) return i;
            v = (v << 6) | (d & 0x3F);
        }
        if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return i;
        i += largo;
    }
    return -1;
}

// The statement argument: the text itself, or all of standard input for "-".
QString sentencia(const QString& argumento) {
    if (argumento != u"-"_s) return argumento;
    QFile entrada;
    if (!entrada.open(stdin, QIODevice::ReadOnly))
        vb::raise(vb::err::E_FAIL, u"No se puede leer la entrada estándar"_s);
    const QByteArray bytes = entrada.readAll();
    if (const qsizetype malo = primerByteNoUtf8(bytes); malo >= 0)
        throw EntradaNoUtf8{
            u"La entrada estándar no es texto UTF-8 válido: el byte %1 (línea %2) no forma un "
            u"carácter. No se procesó nada."_s.arg(malo + 1)
                .arg(bytes.left(malo).count('\n') + 1)};
    return QString::fromUtf8(bytes);
}

// A subcommand's arguments: the flags it accepts and the one statement.
struct Argumentos {
    QStringList banderas;
    QString sql;
};

std::optional<Argumentos> separar(const QStringList& args, const QStringList& permitidas, bool sinSentencia) {
    Argumentos r;
    bool hayPosicional = false, soloPosicionales = false;
    for (const QString& a : args) {
        if (!soloPosicionales && a == u"--"_s) {
            soloPosicionales = true;
        } else if (!soloPosicionales && a.startsWith(u"--"_s)) {
            if (!permitidas.contains(a)) return std::nullopt;
            r.banderas.append(a);
        } else {
            if (hayPosicional) return std::nullopt;
            r.sql = a;
            hayPosicional = true;
        }
    }
    if (!hayPosicional && !sinSentencia) return std::nullopt;
    if (hayPosicional && sinSentencia) return std::nullopt;
    return r;
}

struct Subcomando {
    QString nombre;
    QStringList banderas;
    std::function<QString(const Argumentos&)> ejecutar;
    // Reads standard input itself, takes no SQL argument and returns whole lines.
    bool sinSentencia = false;
};

// The Oracle script runner's actions, one line each, instead of a database.
class Grabador : public DB_Dll::EjecutorScript {
public:
    void BeginTrans() override { lineas += u"BEGIN\n"_s; }
    void CommitTrans() override { lineas += u"COMMIT\n"_s; }
    void RollbackTrans() override { lineas += u"ROLLBACK\n"_s; }
    int32_t Execute(const QString& s) override {
        lineas += u"EXEC "_s + s + u'\n';
        return 0;
    }
    void Omitida(const QString& s) override { lineas += u"SKIP "_s + s + u'\n'; }
    QString lineas;
};

QString scriptOracle(const Argumentos& a) {
    DB_Dll d;
    d.gEsAdmin = a.banderas.contains(u"--admin"_s);
    d.gConnString = u"Provider=OraOLEDB.Oracle.1;Data Source=;User Id=;Password=;"_s;
    // Scripts come from Windows with CR LF line ends; a text file here ends its lines in LF.
    QString script = sentencia(u"-"_s);
    script.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\r\n"_s);
    script = d.MarcasYSinonimos(script);
    Grabador g;
    int32_t afectados = 0;
    try {
        d.RecorreScriptOracle(script, afectados, g);
    } catch (const vb::Error&) {
        escribir(stdout, g.lineas);  // what ran before the failing statement
        throw;
    }
    return g.lineas;
}

const std::vector<Subcomando>& subcomandos() {
    static const std::vector<Subcomando> lista{
        {u"sinonimos"_s,
         {u"--admin"_s},
         [](const Argumentos& a) {
             DB_Dll d;
             d.gEsAdmin = a.banderas.contains(u"--admin"_s);
             return d.SS_TSinonimos(sentencia(a.sql));
         }},
        {u"oracle"_s,
         {u"--no-oracle"_s},
         [](const Argumentos& a) {
             DB_Dll d;
             d.gConnString = a.banderas.contains(u"--no-oracle"_s)
                                 ? u"PROVIDER=SQLOLEDB;Server=;Database =;UId=;Pwd=;"_s
                                 : u"Provider=OraOLEDB.Oracle.1;Data Source=;User Id=;Password=;"_s;
             return d.ORACLE_Dicc(sentencia(a.sql));
         }},
        {u"script-oracle"_s, {u"--admin"_s}, scriptOracle, true},
    };
    return lista;
}

int usoIncorrecto() {
    escribir(stderr, kAyuda);
    return kUsoIncorrecto;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (primerByteNoUtf8(QByteArrayView(argv[i])) < 0) continue;
        escribir(stderr, u"El argumento %1 no es texto UTF-8 válido. No se procesó nada.\n"_s.arg(i));
        return kUsoIncorrecto;
    }
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // After "--" everything is the statement, even a text that looks like an option.
    if (args.mid(0, args.indexOf(u"--"_s)).contains(u"--ayuda"_s)) {
        escribir(stdout, kAyuda);
        return 0;
    }
    if (args.isEmpty()) return usoIncorrecto();

    const QString nombre = args.takeFirst();
    for (const Subcomando& s : subcomandos()) {
        if (s.nombre != nombre) continue;
        const auto a = separar(args, s.banderas, s.sinSentencia);
        if (!a) return usoIncorrecto();
        try {
            escribir(stdout, s.sinSentencia ? s.ejecutar(*a) : s.ejecutar(*a) + u'\n');
            return 0;
        } catch (const vb::Error& e) {
            escribir(stderr, e.description() + u'\n');
            return 1;
        } catch (const EntradaNoUtf8& e) {
            escribir(stderr, e.mensaje + u'\n');
            return kUsoIncorrecto;
        }
    }
    return usoIncorrecto();
}
