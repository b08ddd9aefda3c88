// The journal's text: escaping, writing and the pure reader (a journal or a typed error for any
// input).
#include "migracion/diario.h"
#include "vb/error.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <span>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

using T = ErrorDiario::Tipo;
using VT = ValorGuardado::Tipo;

// Each case must escape to bytes free of tab, newline and carriage return, which separate the
// journal's fields and lines, and to valid UTF-8. It must also unescape to the same QString. Lone
// surrogates have no UTF-8 form, so they can only come back through an escape; an empty string
// must round-trip as well.
TEST(Diario, CualquierTextoSobreviveAlEscape) {
    const QString casos[] = {
        {},
        u"a\tb\nc\rd"_s,
        u"\\x41"_s,
        u"Cuenta ñandú 😀"_s,
        QString(QChar(0)) + QChar(0x1F) + QChar(0x7F),
        QString(QChar(0xD800)),                         // lone high surrogate
        QString(QChar(0xDC00)) + u"x"_s,                // lone low surrogate
        QString(QChar(0xDBFF)) + QChar(0xDFFF),         // the last pair: one character
        QString(QChar(0x01)) + QChar(0xFEFF) + u"A"_s,  // U+FEFF after an escape is no byte-order mark
        QString(QChar(0xFEFF)),
    };
    for (const QString& t : casos) {
        const QByteArray e = EscaparCampo(t);
        EXPECT_FALSE(e.contains('\t') || e.contains('\n') || e.contains('\r'));
        EXPECT_TRUE(QByteArrayView(e).isValidUtf8());
        EXPECT_EQ(DesescaparCampo(e), t) << e.toStdString();
    }
    // Malformed fields must give an empty optional rather than a best guess: a trailing backslash,
    // an unknown escape letter, short or non-hex digits, a raw tab, and bytes that are not UTF-8.
    for (const char* malo : {"\\", "\\q", "\\x4", "\\xZZ", "\\u12", "a\tb", "\xFF", "\xC3"})
        EXPECT_FALSE(DesescaparCampo(malo).has_value()) << malo;
}

// The base name holds a tab, so the header's fields go through the same escaping as the accounts.
CabeceraDiario cabecera() {
    CabeceraDiario c;
    c.servidor = u"(sqlite)"_s;
    c.base = u"/datos/conta\tbilidad.db"_s;
    c.usuario = u"admin"_s;
    c.login = u"ana"_s;
    c.equipo = u"pc1"_s;
    c.inicio = QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 5));
    // Three changed accounts, matching the three lines written by escribir; the reader compares
    // this count with the closing line (see "cabecera de más" below).
    c.leidas = 9;
    c.cambiadas = 3;
    // Two key columns, so each account line carries two key values, as k1 and k2 do.
    c.clave = {u"ID"_s, u"SUB"_s};
    return c;
}

// Writes three account lines; k1 is used twice, so the writer accepts a repeated key.
QString escribir(const QString& carpeta) {
    EscritorDiario e(carpeta, u"contabilidad.db"_s, cabecera());
    const vb::Variant k1[] = {vb::Variant(5), vb::Variant(u"a b"_s)};
    const vb::Variant k2[] = {vb::Variant(3000000000.0), vb::Variant::null()};
    e.cuenta(k1, {VT::Texto, u" 1200345 "_s}, {VT::Texto, u"12345"_s});
    e.cuenta(k2, {VT::Binario, u"414243444546"_s}, {VT::Binario, u"41424546"_s});
    // Text holding a backslash, a newline and an emoji, so the escape must encode them and still
    // read back the same text.
    e.cuenta(k1, {VT::Texto, u"A😀B\\C\nDE"_s}, {VT::Texto, u"A😀\nDE"_s});
    // cerrar writes the closing line; without it the reader reports the journal as not completo.
    e.cerrar();
    return e.ruta();
}

TEST(Diario, LoEscritoSeLeeIgual) {
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(u"migraciones"_s);
    const QString ruta = escribir(carpeta);
    // The name is the start time to the second, then the database file name; the second call lands
    // in the same second and gets "-2".
    EXPECT_EQ(QFileInfo(ruta).fileName(), u"20260301-102030-contabilidad.db.diario"_s);
    // A second run in the same second gets a name of its own.
    EXPECT_EQ(QFileInfo(escribir(carpeta)).fileName(), u"20260301-102030-contabilidad.db-2.diario"_s);

    auto leido = LeerArchivoDiario(ruta);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido)) << std::get<ErrorDiario>(leido).texto().toStdString();
    Diario d = std::get<Diario>(leido);
    EXPECT_EQ(d.cabecera.base, cabecera().base);
    EXPECT_EQ(d.cabecera.inicio, cabecera().inicio);
    EXPECT_EQ(d.cabecera.clave, cabecera().clave);
    EXPECT_EQ(d.cabecera.cambiadas, 3);
    ASSERT_EQ(d.cuentas.size(), 3u);
    EXPECT_EQ(d.cuentas[0].clave, (std::vector<ValorGuardado>{{VT::Entero, u"5"_s}, {VT::Texto, u"a b"_s}}));
    EXPECT_EQ(d.cuentas[0].anterior.texto, u" 1200345 "_s);
    EXPECT_EQ(d.cuentas[1].clave, (std::vector<ValorGuardado>{{VT::Entero, u"3000000000"_s}, {}}));
    EXPECT_EQ(d.cuentas[1].anterior.codigo(), u"ABCDEF"_s);
    EXPECT_EQ(d.cuentas[2].anterior.texto, u"A😀B\\C\nDE"_s);
    EXPECT_TRUE(d.completo);
    EXPECT_FALSE(d.confirmado);
    // Complete but not confirmed, so not vigente.
    EXPECT_FALSE(d.vigente());

    MarcarConfirmado(ruta, QDateTime(QDate(2026, 3, 1), QTime(10, 21)));
    // Resumen reads the header and counts the account lines (lineas is 3) without keeping the
    // accounts.
    d = std::get<Diario>(LeerArchivoDiario(ruta, AlcanceLectura::Resumen));
    EXPECT_TRUE(d.vigente());
    EXPECT_TRUE(d.cuentas.empty());
    EXPECT_EQ(d.lineas, 3);
    // An undo mark after the confirmation makes the journal no longer vigente, while keeping who
    // undid it.
    MarcarDeshecho(ruta, {QDateTime(QDate(2026, 3, 2), QTime(9, 0)), u"ana"_s, u"admin"_s});
    d = std::get<Diario>(LeerArchivoDiario(ruta));
    ASSERT_TRUE(d.deshecho);
    EXPECT_EQ(d.deshecho->login, u"ana"_s);
    EXPECT_FALSE(d.vigente());
}

// A file that cannot grow past 64 KB (RLIMIT_FSIZE, its signal ignored) stands for a full disk:
// the system writes part of the journal, then refuses the rest. The message gives the reason.
TEST(Diario, UnDiscoLlenoDiceLaCausa) {
    QTemporaryDir dir;
    // The old limit is saved, so it can be put back whether or not the writer throws.
    rlimit antes{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    const auto senal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = antes;
    limite.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    QString mensaje;
    try {
        EscritorDiario e(dir.path(), u"contabilidad.db"_s, cabecera());
        const vb::Variant k[] = {vb::Variant(5), vb::Variant(u"a"_s)};
        // About 23 bytes per account line, times 10,000, is roughly 230 KB, well past the 64 KB
        // limit.
        for (int i = 0; i < 10000; ++i) e.cuenta(k, {VT::Texto, u"1200345"_s}, {VT::Texto, u"12345"_s});
        e.cerrar();
    } catch (const vb::Error& e) { mensaje = e.description(); }
    setrlimit(RLIMIT_FSIZE, &antes);
    std::signal(SIGXFSZ, senal);
    EXPECT_TRUE(mensaje.startsWith(u"No se puede escribir el diario de la modificación «"_s)) << mensaje.toStdString();
    // The message must end with the system's own text for EFBIG, in the local encoding.
    EXPECT_TRUE(mensaje.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << mensaje.toStdString();
    // What was written of it is of no use: nothing is left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList({u"*.diario"_s}).isEmpty());
}

// The huella stands for the text up to the closing line: the writer's, the reader's and that of
// the bytes agree, marks leave it as it was, and any other byte before the mark changes it. The
// file and its folder are this user's only.
TEST(Diario, LaHuellaEsLaDelTextoHastaElCierre) {
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(u"migraciones"_s);
    EscritorDiario e(carpeta, u"contabilidad.db"_s, cabecera());
    const vb::Variant k[] = {vb::Variant(5), vb::Variant(u"a"_s)};
    for (int i = 0; i < 3; ++i) e.cuenta(k, {VT::Texto, u"1200345"_s}, {VT::Texto, u"12345"_s});
    e.cerrar();
    e.marcarConfirmado(QDateTime(QDate(2026, 3, 1), QTime(10, 21)));
    QFile f(e.ruta());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    // The bytes up to the confirmation mark, which is what the huella must cover.
    const QByteArray hastaElCierre = texto.left(texto.indexOf("confirmado\t"));
    EXPECT_EQ(e.huella().size(), 32);
    EXPECT_EQ(e.huella(), HuellaDiario(hastaElCierre));
    const auto leido = LeerDiario(texto);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    EXPECT_EQ(std::get<Diario>(leido).huella, e.huella());
    EXPECT_TRUE(std::get<Diario>(leido).vigente());
    // Three changes before the mark: a digit in an account, CRLF line ends, and a leading UTF-8
    // byte-order mark. The reader may reject the text, but if it reads it, the huella must differ.
    for (const QByteArray& otro : {QByteArray(texto).replace("t1200345", "t1299345"),
                                   QByteArray(texto).replace("\n", "\r\n"), "\xEF\xBB\xBF" + texto}) {
        const auto r = LeerDiario(otro);
        if (const Diario* d = std::get_if<Diario>(&r)) { EXPECT_NE(d->huella, e.huella()); }
    }
    // 0x7077 keeps Qt's owner, group and other bits and drops its separate "user" bits. The file
    // must be read/write for its owner only, and the folder must also be searchable by its owner
    // only.
    EXPECT_EQ(QFileInfo(e.ruta()).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(carpeta).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A journal text with one defect, the error it must give and the line it names.
struct Defecto {
    // The SCOPED_TRACE label that names the case in failures.
    const char* nombre;
    QByteArray texto;
    T tipo;
    long linea;
};

// conTexto also demands a non-empty message for each error.
void comprobarDefectos(std::span<const Defecto> casos, bool conTexto) {
    for (const Defecto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const auto r = LeerDiario(c.texto);
        ASSERT_TRUE(std::holds_alternative<ErrorDiario>(r));
        EXPECT_EQ(std::get<ErrorDiario>(r).tipo, c.tipo);
        EXPECT_EQ(std::get<ErrorDiario>(r).linea, c.linea);
        if (conTexto) { EXPECT_FALSE(std::get<ErrorDiario>(r).texto().isEmpty()); }
    }
}

QByteArray valido() {
    return "RUBRO-DIARIO\t1\nservidor\t(sqlite)\nbase\tb.db\nusuario\tadmin\nlogin\tana\nequipo\tpc\n"
           "inicio\t2026-03-01T10:20:30.000\nleidas\t2\ncambiadas\t1\nclave\tID\ncuentas\n"
           "i1\tt1200345\tt12345\nfin\t1\nconfirmado\t2026-03-01T10:20:31.000\n";
}

TEST(Diario, CadaDefectoTieneSuError) {
    const QByteArray v = valido();
    // QByteArray::replace changes every occurrence, so each pattern is chosen to occur once in
    // valido().
    auto sin = [&](const char* de, const char* por) { return QByteArray(v).replace(de, por); };
    const Defecto casos[] = {
        {"vacío", {}, T::NoEsDiario, 1},
        {"otra cosa", "hola\n", T::NoEsDiario, 1},
        {"versión", sin("DIARIO\t1", "DIARIO\t5"), T::VersionDesconocida, 1},
        // The code stands in a key only from version 4 on, and last.
        {"código en la clave", sin("clave\tID", "clave\tID\tCODIGO"), T::CampoInvalido, 10},
        {"sin fin de cabecera", v.left(v.indexOf("cuentas")), T::CabeceraIncompleta, 10},
        {"sin servidor", sin("servidor\t(sqlite)\n", ""), T::CabeceraIncompleta, 10},
        {"sin clave", sin("clave\tID\n", "clave\n"), T::CampoInvalido, 10},
        {"fecha", sin("2026-03-01T10:20:30.000", "ayer"), T::CampoInvalido, 7},
        {"número", sin("leidas\t2", "leidas\t-2"), T::CampoInvalido, 8},
        {"repetido", sin("login\tana\n", "login\tana\nlogin\tbeto\n"), T::CampoInvalido, 6},
        {"escape", sin("equipo\tpc", "equipo\tp\\c"), T::CampoInvalido, 6},
        {"campos de cuenta", sin("i1\tt1200345", "i1\ti2\tt1200345"), T::CuentaInvalida, 12},
        {"tipo de valor", sin("i1\t", "q1\t"), T::CuentaInvalida, 12},
        {"nulo con texto", sin("i1\t", "nx\t"), T::CuentaInvalida, 12},
        {"binario impar", sin("t12345\n", "xABC\n"), T::CuentaInvalida, 12},
        // A number is only a number: anything else could become SQL text somewhere.
        {"número con sentencia",
         sin("i1\t", "i'9A000000000' END WHERE \"ID\" IN (1); DROP TABLE TA_CONFIGURACION; --\t"), T::CuentaInvalida,
         12},
        {"número con blancos", sin("i1\t", "i 1\t"), T::CuentaInvalida, 12},
        {"número con ceros", sin("i1\t", "i01\t"), T::CuentaInvalida, 12},
        {"número demasiado grande", sin("i1\t", "i99999999999999999999\t"), T::CuentaInvalida, 12},
        {"real que no es número", sin("t1200345\t", "r1.5); DELETE FROM MA_CUENTAS\t"), T::CuentaInvalida, 12},
        {"real vacío", sin("t1200345\t", "r\t"), T::CuentaInvalida, 12},
        {"cierre", sin("fin\t1", "fin\tuno"), T::CuentaInvalida, 13},
        {"cuenta de menos", sin("fin\t1", "fin\t2"), T::FinInvalido, 13},
        {"cabecera de más", sin("cambiadas\t1", "cambiadas\t2"), T::FinInvalido, 13},
        {"marca rara", v + "borrado\t2026-03-01T10:20:31.000\n", T::MarcaInvalida, 15},
        {"deshecho sin confirmar",
         sin("confirmado\t2026-03-01T10:20:31.000", "deshecho\t2026-03-01T10:20:31.000\tana\tadmin"), T::MarcaInvalida,
         14},
        {"confirmado dos veces", v + "confirmado\t2026-03-01T10:20:31.000\n", T::MarcaInvalida, 15},
    };
    // Every error here must also carry a message.
    comprobarDefectos(casos, true);
}

// Version 4: a key that holds the code, (EMPRESA, CODIGO) or the code alone; each account line
// carries the rest of the key, its old code standing for CODIGO. Written only for such a key.
TEST(Diario, UnaClaveQueTieneElCodigo) {
    // The writer picks version 4 from the key alone. Each account line leaves out the CODIGO
    // column's value, since the old code already stands for it.
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(u"migraciones"_s);
    struct Caso {
        QStringList clave;
        std::vector<vb::Variant> valores;
        const char* linea;
    };
    const Caso casos[] = {
        {{u"EMPRESA"_s, u"CODIGO"_s}, {vb::Variant(2)}, "\ni2\tt1200345\tt12345\n"},
        {{u"CODIGO"_s}, {}, "\ncuentas\nt1200345\tt12345\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.clave.join(u',').toStdString());
        CabeceraDiario cabecera;
        cabecera.servidor = u"(sqlite)"_s;
        cabecera.base = u"b.db"_s;
        cabecera.inicio = QDateTime(QDate(2026, 3, 1), QTime(10, 20));
        cabecera.leidas = 2;
        cabecera.cambiadas = 1;
        cabecera.clave = c.clave;
        EscritorDiario e(carpeta, u"b.db"_s, cabecera);
        e.cuenta(c.valores, {VT::Texto, u"1200345"_s}, {VT::Texto, u"12345"_s});
        e.cerrar();
        QFile f(e.ruta());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray texto = f.readAll();
        EXPECT_TRUE(texto.startsWith("RUBRO-DIARIO\t4\n")) << texto.toStdString();
        EXPECT_TRUE(texto.contains(c.linea)) << texto.toStdString();
        const auto leido = LeerDiario(texto);
        ASSERT_TRUE(std::holds_alternative<Diario>(leido));
        const Diario& d = std::get<Diario>(leido);
        EXPECT_TRUE(d.completo);
        EXPECT_TRUE(d.cabecera.claveConCodigo());
        ASSERT_EQ(d.cuentas.size(), 1u);
        // One value fewer than key columns: one for (EMPRESA, CODIGO), none for CODIGO alone.
        EXPECT_EQ(d.cuentas[0].clave.size(), c.valores.size());
        EXPECT_EQ(d.cuentas[0].anterior.texto, u"1200345"_s);
    }
}

// Version 3: the places found in the header, the rows of the chosen ones after the accounts.
TEST(Diario, LasFilasDeLosLugaresElegidos) {
    const QByteArray v =
        "RUBRO-DIARIO\t3\nservidor\t(sqlite)\nbase\tb.db\nusuario\tadmin\nlogin\tana\nequipo\tpc\n"
        "inicio\t2026-03-01T10:20:30.000\nleidas\t2\ncambiadas\t1\n"
        "referencia\tLINEAS\tCUENTA\t1\tnombre\t1\t\tID\n"
        "referencia\tTA_CONFIGURACION\tVALOR\t1\tconfiguracion\t0\tCuentaCtroDist\n"
        "clave\tID\ncuentas\ni1\tt1200345\tt12345\nfila\t1\ti7\tt 1200345\tt12345\nfin\t1\t1\n"
        "confirmado\t2026-03-01T10:20:31.000\n";
    const auto leido = LeerDiario(v);
    ASSERT_TRUE(std::holds_alternative<Diario>(leido));
    const Diario& d = std::get<Diario>(leido);
    EXPECT_TRUE(d.vigente());
    ASSERT_EQ(d.cabecera.referencias.size(), 2u);
    EXPECT_EQ(d.cabecera.referencias[0].claveFilas, QStringList{u"ID"_s});
    EXPECT_EQ(d.cabecera.referencias[1].clave, u"CuentaCtroDist"_s);
    EXPECT_FALSE(d.cabecera.referencias[1].elegida);
    ASSERT_EQ(d.filas.size(), 1u);
    EXPECT_EQ(d.filas[0].anterior.texto, u" 1200345"_s);
    // A version 2 journal may name the places (an older reader skips those lines); it has no rows.
    QByteArray v2 = QByteArray(v).replace("DIARIO\t3", "DIARIO\t2").replace("fila\t1\ti7\tt 1200345\tt12345\n", "");
    v2.replace("fin\t1\t1", "fin\t1");
    EXPECT_TRUE(std::holds_alternative<Diario>(LeerDiario(v2)));

    auto sin = [&](const char* de, const char* por) { return QByteArray(v).replace(de, por); };
    const Defecto casos[] = {
        {"fila en versión 2", QByteArray(v2).replace("fin\t1", "fila\t1\ti7\tt1200345\tt12345\nfin\t1"),
         T::CuentaInvalida, 15},
        {"fila de un lugar no elegido", sin("fila\t1\t", "fila\t2\t"), T::CuentaInvalida, 15},
        {"fila de un lugar que no hay", sin("fila\t1\t", "fila\t3\t"), T::CuentaInvalida, 15},
        {"fila sin su clave", sin("fila\t1\ti7\t", "fila\t1\t"), T::CuentaInvalida, 15},
        {"clave de un lugar no elegido", sin("\t0\tCuentaCtroDist\n", "\t0\tCuentaCtroDist\tID\n"), T::CampoInvalido,
         11},
        {"cierre sin filas", sin("fin\t1\t1", "fin\t1"), T::CuentaInvalida, 16},
        {"filas de menos", sin("fin\t1\t1", "fin\t1\t2"), T::FinInvalido, 16},
    };
    // Only type and line are checked for these cases, not the message.
    comprobarDefectos(casos, false);
}

TEST(Diario, UnaEscrituraInterrumpidaNoCuentaComoConfirmada) {
    const QByteArray v = valido();
    // Cut anywhere: a journal (never confirmed unless its mark is whole) or an error, never a crash.
    for (qsizetype n = 0; n < v.size(); ++n) {
        const auto r = LeerDiario(QByteArrayView(v).first(n));
        if (const Diario* d = std::get_if<Diario>(&r)) { EXPECT_FALSE(d->confirmado) << n; }
    }
    const auto entero = LeerDiario(v);
    ASSERT_TRUE(std::holds_alternative<Diario>(entero));
    EXPECT_TRUE(std::get<Diario>(entero).vigente());
    // Cut inside the accounts: a run that never reached its commit.
    const auto cortado = LeerDiario(QByteArrayView(v).first(v.indexOf("fin")));
    ASSERT_TRUE(std::holds_alternative<Diario>(cortado));
    EXPECT_FALSE(std::get<Diario>(cortado).completo);
}

TEST(Diario, NingunTextoLoRompe) {
    const QByteArray v = valido();
    // A fixed seed, so any failing round can be repeated exactly.
    QRandomGenerator azar(20260301);
    for (int vuelta = 0; vuelta < 3000; ++vuelta) {
        QByteArray t = v;
        const int cambios = 1 + static_cast<int>(azar.bounded(4));
        for (int k = 0; k < cambios; ++k) {
            const auto i = static_cast<qsizetype>(azar.bounded(static_cast<int>(t.size())));
            switch (azar.bounded(3)) {
            case 0: t[i] = static_cast<char>(azar.bounded(256)); break;
            // QByteArray::remove clamps a count that runs past the end.
            case 1: t.remove(i, 1 + azar.bounded(5)); break;
            // Inserts one of the literal's four characters, the index 0–3 never reaching its
            // terminating NUL.
            default: t.insert(i, "\t\\\n\xF0"[azar.bounded(4)]); break;
            }
            if (t.isEmpty()) t = "x";
        }
        (void)LeerDiario(t);
        (void)LeerDiario(t, AlcanceLectura::Resumen);
    }
    // The test passes by getting here: every mutated text gave a journal or an error, with no
    // crash.
    SUCCEED();
}

}  // namespace
