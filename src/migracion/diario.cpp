/*
 * Reads and writes a migration journal, a tab-separated text with a signature and version line, a
 * header of named fields ending at a lone "cuentas", one line per account (and from version 3
 * "fila" lines for chosen places), a closing "fin" line with counts, then appended "confirmado"
 * and "deshecho" marks. One template reader works on in-memory text or on a file read a megabyte
 * at a time. It hashes every line up to the closing one with SHA-256, and the first 16 bytes in
 * hex form the huella. EscritorDiario buffers lines in pendiente_ and feeds the same bytes to
 * hash_ and the file, fsyncing on close and on each mark. Marks are never hashed, so appending
 * them keeps the huella.
 */
#include "migracion/diario.h"

#include "migracion/carpetas.h"
#include "migracion/diario_campos.h"
#include "vb/error.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char kFirma[] = "RUBRO-DIARIO";
// Written when no place is chosen and the key has no CODIGO, so the closing line carries only the
// account count.
constexpr char kVersion[] = "2";
// Written when some place is chosen; the closing line then has a third field, the count of "fila"
// lines.
constexpr char kVersionConFilas[] = "3";
// Written when the key ends in CODIGO; the writer also gives such journals the three-field closing
// line.
constexpr char kVersionClaveConCodigo[] = "4";

// Case-insensitive, so "codigo" or "Codigo" count as the code column too.
bool esCodigo(const QString& columna) { return columna.compare(u"CODIGO"_s, Qt::CaseInsensitive) == 0; }

// ---- lines ---------------------------------------------------------------------------------------

// The complete lines of a text (an unterminated last line is an interrupted write, left out).
class Lineas {
public:
    explicit Lineas(QByteArrayView texto) : texto_(texto) {}
    // Returns the bytes up to, not including, the next '\n'; text after the last '\n' is never
    // returned, e.g. "a\nb" yields "a" and then nothing.
    std::optional<QByteArrayView> siguiente() {
        const qsizetype fin = texto_.indexOf('\n', pos_);
        if (fin < 0) return std::nullopt;
        QByteArrayView linea = texto_.sliced(pos_, fin - pos_);
        pos_ = fin + 1;
        ++numero_;
        return linea;
    }
    long numero() const { return numero_; }

private:
    QByteArrayView texto_;
    qsizetype pos_ = 0;
    long numero_ = 0;
};

// The same on a file, read a megabyte at a time; a line stays valid until the next one is asked.
class LineasDeArchivo {
public:
    explicit LineasDeArchivo(QFile& archivo) : archivo_(archivo) {}
    // A returned view points into buffer_, which the next call may compact or reallocate. A line
    // longer than one chunk makes the loop read again until its '\n' arrives.
    std::optional<QByteArrayView> siguiente() {
        for (;;) {
            const qsizetype fin = buffer_.indexOf('\n', pos_);
            if (fin >= 0) {
                QByteArrayView linea = QByteArrayView(buffer_).sliced(pos_, fin - pos_);
                pos_ = fin + 1;
                ++numero_;
                return linea;
            }
            if (agotado_) return std::nullopt;
            // Drops the lines already handed out, so the buffer holds at most the unread tail plus
            // one chunk.
            buffer_.remove(0, pos_);
            pos_ = 0;
            const qsizetype antes = buffer_.size();
            buffer_.resize(antes + (1 << 20));
            const qint64 n = archivo_.read(buffer_.data() + antes, 1 << 20);
            // A failed read returns -1; clamping restores the size to the bytes actually held.
            buffer_.resize(antes + std::max<qint64>(n, 0));
            if (n <= 0) agotado_ = true;
        }
    }
    long numero() const { return numero_; }

private:
    QFile& archivo_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    long numero_ = 0;
    bool agotado_ = false;
};

// 16 of the 32 SHA-256 bytes, as 32 uppercase hex characters.
QString huellaDe(QCryptographicHash& hash) { return QString::fromLatin1(hash.result().left(16).toHex().toUpper()); }

// Always yields at least one field, so f[0] is safe: "a\t\tb" gives "a", "", "b", and a trailing
// tab gives an empty last field.
std::vector<QByteArrayView> campos(QByteArrayView linea) {
    std::vector<QByteArrayView> out;
    qsizetype desde = 0;
    for (;;) {
        const qsizetype tab = linea.indexOf('\t', desde);
        if (tab < 0) {
            out.push_back(linea.sliced(desde));
            return out;
        }
        out.push_back(linea.sliced(desde, tab - desde));
        desde = tab + 1;
    }
}

ErrorDiario fallo(ErrorDiario::Tipo tipo, long linea) { return ErrorDiario{tipo, linea, {}}; }

// ---- files ---------------------------------------------------------------------------------------

[[noreturn]] void noSeEscribe(const QString& ruta, const QString& motivo) {
    vb::raise(vb::err::E_FAIL, u"No se puede escribir el diario de la modificación «"_s + ruta + u"»: "_s + motivo);
}

// Qt reports a short write (a full disk) as written without an error; writing the rest again
// fails with the reason, so the message can tell it.
void escribirTodo(QFile& f, const QString& ruta, QByteArrayView datos) {
    while (!datos.isEmpty()) {
        const qint64 n = f.write(datos.data(), datos.size());
        // A write that returns zero or less raises with Qt's reason; a positive short write just
        // loops on the rest.
        if (n <= 0) noSeEscribe(ruta, f.errorString());
        datos = datos.sliced(n);
    }
}

// flush moves Qt's buffer to the OS, and fsync moves the OS cache to disk; either failing raises.
void forzar(QFile& f, const QString& ruta) {
    if (!f.flush()) noSeEscribe(ruta, f.errorString());
    if (::fsync(f.handle()) != 0) noSeEscribe(ruta, QString::fromLocal8Bit(std::strerror(errno)));
}

// A new directory entry survives a crash only once its folder is on disk too.
void forzarCarpeta(const QString& carpeta) {
    // If the folder cannot be opened this returns quietly and the fsync result is ignored.
    const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

void anadirLinea(const QString& ruta, const QByteArray& linea, std::pair<dev_t, ino_t> archivo) {
    QFile f;
    // Reopens by path with the device and inode recorded when the journal was read, then writes
    // and fsyncs, so a mark is on disk before this returns.
    if (!f.open(AbrirParaAnadir(ruta, archivo.first, archivo.second), QIODevice::WriteOnly | QIODevice::Append,
                QFileDevice::AutoCloseHandle))
        noSeEscribe(ruta, f.errorString());
    escribirTodo(f, ruta, linea);
    forzar(f, ruta);
}

// Same bytes whether written by the live writer or appended later through MarcarConfirmado.
QByteArray lineaConfirmado(const QDateTime& fecha) { return "confirmado\t" + CampoFecha(fecha) + '\n'; }

}  // namespace

// ---- reading -------------------------------------------------------------------------------------

QString ErrorDiario::texto() const {
    using T = Tipo;
    QString t;
    switch (tipo) {
    case T::NoSeLee: t = u"no se puede leer el archivo"_s; break;
    case T::NoEsDiario: t = u"no es un diario de Rubro"_s; break;
    case T::VersionDesconocida: t = u"es de una versión más nueva de Rubro"_s; break;
    case T::CabeceraIncompleta: t = u"su cabecera está incompleta"_s; break;
    case T::CampoInvalido: t = u"un dato de la cabecera no se puede leer"_s; break;
    case T::CuentaInvalida: t = u"una cuenta no se puede leer"_s; break;
    case T::FinInvalido: t = u"la cantidad de cuentas no coincide con la anotada"_s; break;
    case T::MarcaInvalida: t = u"tiene una marca que no se entiende o fuera de orden"_s; break;
    case T::CuentaRechazada: t = detalle; break;
    }
    if (linea > 0) t += u" (línea "_s + QString::number(linea) + u')';
    return t;
}

namespace {

// The reader, on either source of lines. Every line up to the closing one goes into the huella.
template <class Fuente>
std::variant<Diario, ErrorDiario> leer(Fuente& lineas, AlcanceLectura alcance, const LectorCuentas& lector,
                                       const LectorFilas& lectorFilas) {
    using T = ErrorDiario::Tipo;
    Diario d;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Header, account and closing lines are hashed with their '\n'; marks are read with contar
    // false.
    auto siguiente = [&](bool contar) {
        std::optional<QByteArrayView> l = lineas.siguiente();
        if (l && contar) {
            hash.addData(*l);
            hash.addData("\n");
        }
        return l;
    };

    const auto primera = siguiente(true);
    // An empty file, or one whose only line is unterminated, is not a journal.
    if (!primera) return fallo(T::NoEsDiario, 1);
    {
        const auto f = campos(*primera);
        // The signature line must have exactly two fields; "2" keeps the default version of
        // Diario.
        if (f.size() != 2 || f[0] != kFirma) return fallo(T::NoEsDiario, 1);
        if (f[1] == "1")
            d.version = 1;
        else if (f[1] == kVersionConFilas)
            d.version = 3;
        else if (f[1] == kVersionClaveConCodigo)
            d.version = 4;
        else if (f[1] != kVersion)
            return fallo(T::VersionDesconocida, 1);
    }

    // Header: every name once, in any order; names this version does not know are skipped.
    CabeceraDiario& c = d.cabecera;
    // Each required name must appear once; "previo" and "referencia" are optional, and unknown
    // names pass with ok still true.
    bool servidor = false, base = false, usuario = false, login = false, equipo = false, inicio = false, leidas = false,
         cambiadas = false, clave = false, previo = false, terminada = false;
    while (const auto linea = siguiente(true)) {
        const long n = lineas.numero();
        const auto f = campos(*linea);
        if (f.size() == 1 && f[0] == "cuentas") {
            terminada = true;
            break;
        }
        // A one-field line other than "cuentas" is malformed.
        if (f.size() < 2) return fallo(T::CampoInvalido, n);
        // Fails on a repeated name, a value with extra fields, or an escape DesescaparCampo
        // rejects.
        auto texto1 = [&](QString& destino, bool& visto) -> bool {
            if (f.size() != 2 || visto) return false;
            auto v = DesescaparCampo(f[1]);
            if (!v) return false;
            destino = std::move(*v);
            visto = true;
            return true;
        };
        auto cuenta1 = [&](long& destino, bool& visto) -> bool {
            const auto v = f.size() == 2 ? LeerCampoCuenta(f[1]) : std::nullopt;
            if (!v || visto) return false;
            destino = *v;
            visto = true;
            return true;
        };
        bool ok = true;
        const QByteArrayView nombre = f[0];
        if (nombre == "servidor")
            ok = texto1(c.servidor, servidor);
        else if (nombre == "base")
            ok = texto1(c.base, base);
        else if (nombre == "usuario")
            ok = texto1(c.usuario, usuario);
        else if (nombre == "login")
            ok = texto1(c.login, login);
        else if (nombre == "equipo")
            ok = texto1(c.equipo, equipo);
        else if (nombre == "leidas")
            ok = cuenta1(c.leidas, leidas);
        else if (nombre == "cambiadas")
            ok = cuenta1(c.cambiadas, cambiadas);
        else if (nombre == "inicio") {
            const auto v = f.size() == 2 ? LeerCampoFecha(f[1]) : std::nullopt;
            ok = v && !inicio;
            if (ok) c.inicio = *v;
            inicio = true;
        } else if (nombre == "clave") {
            ok = !clave;
            clave = true;
            // Every column must be non-empty. In version 4, "clave\tEMPRESA\tCODIGO" is accepted,
            // but the same line in version 3, or CODIGO first, is rejected. A bare "clave" leaves
            // the list empty and fails below.
            for (std::size_t k = 1; ok && k < f.size(); ++k) {
                auto v = DesescaparCampo(f[k]);
                // CODIGO stands in a key only from version 4 on, and only last.
                ok = v && !v->isEmpty() && (!esCodigo(*v) || (d.version >= 4 && k + 1 == f.size()));
                if (ok) c.clave.append(std::move(*v));
            }
        } else if (nombre == "previo") {
            auto valor = f.size() == 3 ? DesescaparCampo(f[1]) : std::nullopt;
            auto aux = f.size() == 3 ? DesescaparCampo(f[2]) : std::nullopt;
            // A "previo" line in a version 1 journal is rejected, not skipped.
            ok = valor && aux && !previo && d.version >= 2;
            if (ok) c.previo = std::pair{std::move(*valor), std::move(*aux)};
            previo = true;
        } else if (nombre == "referencia" && d.version >= 2) {
            // table, column, rows, kind, chosen, setting's key, key columns...
            ReferenciaDiario r;
            // Layout: name, table, column, row count, kind, chosen flag, setting key, then key
            // columns of the rows.
            ok = f.size() >= 7;
            auto tabla = ok ? DesescaparCampo(f[1]) : std::nullopt;
            auto columna = ok ? DesescaparCampo(f[2]) : std::nullopt;
            const auto filas = ok ? LeerCampoCuenta(f[3]) : std::nullopt;
            auto tipo = ok ? DesescaparCampo(f[4]) : std::nullopt;
            auto clave2 = ok ? DesescaparCampo(f[6]) : std::nullopt;
            ok = tabla && columna && filas && tipo && clave2 && (f[5] == "0" || f[5] == "1") && !tabla->isEmpty() &&
                 !columna->isEmpty();
            if (ok) {
                r.tabla = std::move(*tabla);
                r.columna = std::move(*columna);
                r.filas = *filas;
                r.tipo = std::move(*tipo);
                r.elegida = f[5] == "1";
                r.clave = std::move(*clave2);
                // Key columns after the seventh field are accepted only for a chosen place.
                for (std::size_t k = 7; ok && k < f.size(); ++k) {
                    auto v = DesescaparCampo(f[k]);
                    ok = v && !v->isEmpty() && r.elegida;
                    if (ok) r.claveFilas.append(std::move(*v));
                }
                c.referencias.push_back(std::move(r));
            }
        }
        if (!ok) return fallo(T::CampoInvalido, n);
    }
    // Reaching end of file without "cuentas" also lands here, with the last line number read.
    if (!terminada || c.clave.isEmpty() ||
        !(servidor && base && usuario && login && equipo && inicio && leidas && cambiadas && clave))
        return fallo(T::CabeceraIncompleta, lineas.numero());

    // Accounts up to the closing line.
    const auto claves = static_cast<std::size_t>(c.valoresDeClave());
    std::optional<QByteArrayView> linea;
    while ((linea = siguiente(true))) {
        // Any line starting with "fin" ends the loop; its exact form is checked after it.
        if (linea->startsWith("fin")) break;
        const long n = lineas.numero();
        // Before version 3 a "fila" line is read as an account line and must fit that layout.
        if (d.version >= 3 && linea->startsWith("fila\t")) {
            const auto f = campos(*linea);
            const auto cual = LeerCampoCuenta(f[1]);
            // The index is 1-based into referencias and must name a chosen place: "fila\t2\t…"
            // refers to referencias[1].
            if (!cual || *cual < 1 || static_cast<std::size_t>(*cual) > c.referencias.size() ||
                !c.referencias[static_cast<std::size_t>(*cual - 1)].elegida)
                return fallo(T::CuentaInvalida, n);
            const ReferenciaDiario& r = c.referencias[static_cast<std::size_t>(*cual - 1)];
            const auto k = static_cast<std::size_t>(r.claveFilas.size());
            // "fila", index, k key values, old value and new value: k + 4 fields.
            if (f.size() != k + 4) return fallo(T::CuentaInvalida, n);
            ++d.lineasFilas;
            // A summary counts rows without parsing them, so the closing counts can still be
            // checked.
            if (alcance == AlcanceLectura::Resumen) continue;
            FilaDiario fila;
            fila.referencia = static_cast<std::size_t>(*cual - 1);
            for (std::size_t i = 0; i < k; ++i) {
                auto v = LeerCampoValor(f[2 + i]);
                if (!v) return fallo(T::CuentaInvalida, n);
                fila.clave.push_back(std::move(*v));
            }
            auto anterior = LeerCampoValor(f[k + 2]);
            auto nuevo = LeerCampoValor(f[k + 3]);
            if (!anterior || !nuevo) return fallo(T::CuentaInvalida, n);
            fila.anterior = std::move(*anterior);
            fila.nuevo = std::move(*nuevo);
            // Without a callback rows pile up in d.filas; a callback returning a reason stops the
            // read with CuentaRechazada carrying that text.
            if (!lectorFilas) {
                d.filas.push_back(std::move(fila));
            } else if (std::optional<QString> motivo = lectorFilas(n, std::move(fila))) {
                return ErrorDiario{T::CuentaRechazada, n, std::move(*motivo)};
            }
            continue;
        }
        // Summary mode only counts account lines, never checking their fields.
        if (alcance == AlcanceLectura::Resumen) {
            ++d.lineas;
            continue;
        }
        const auto f = campos(*linea);
        // The key values, then old and new value.
        if (f.size() != claves + 2) return fallo(T::CuentaInvalida, n);
        CuentaDiario cuenta;
        cuenta.clave.reserve(claves);
        for (std::size_t k = 0; k < claves; ++k) {
            auto v = LeerCampoValor(f[k]);
            if (!v) return fallo(T::CuentaInvalida, n);
            cuenta.clave.push_back(std::move(*v));
        }
        auto anterior = LeerCampoValor(f[claves]);
        auto nuevo = LeerCampoValor(f[claves + 1]);
        if (!anterior || !nuevo) return fallo(T::CuentaInvalida, n);
        cuenta.anterior = std::move(*anterior);
        cuenta.nuevo = std::move(*nuevo);
        ++d.lineas;
        if (!lector) {
            d.cuentas.push_back(std::move(cuenta));
        } else if (std::optional<QString> motivo = lector(n, std::move(cuenta))) {
            return ErrorDiario{T::CuentaRechazada, n, std::move(*motivo)};
        }
    }
    // A journal without a closing line is returned, not rejected, with completo left false, no
    // huella, and no marks read.
    if (!linea) return d;  // interrupted before the closing line

    {
        const auto f = campos(*linea);
        // A version 3 journal with 5 accounts and 2 rows must end "fin\t5\t2"; versions 1 and 2
        // end "fin\t5".
        const std::size_t esperados = d.version >= 3 ? 3 : 2;
        const auto total = f.size() == esperados && f[0] == "fin" ? LeerCampoCuenta(f[1]) : std::nullopt;
        const auto filas = d.version >= 3 && total ? LeerCampoCuenta(f[2]) : std::optional<long>(0);
        if (!total || !filas) return fallo(T::CuentaInvalida, lineas.numero());
        // The account count must equal both the lines seen and the header's "cambiadas".
        if (*total != d.lineas || *total != c.cambiadas || *filas != d.lineasFilas)
            return fallo(T::FinInvalido, lineas.numero());
        d.completo = true;
        // Only the bytes up to here are in the huella, so later marks never change it.
        d.huella = huellaDe(hash);
    }

    // Marks: "confirmado" once, then at most one "deshecho".
    while ((linea = siguiente(false))) {
        const long n = lineas.numero();
        const auto f = campos(*linea);
        // One "confirmado", then at most one "deshecho", and only after it; a second mark of
        // either kind, or any other line, is MarcaInvalida.
        if (f[0] == "confirmado" && f.size() == 2 && !d.confirmado) {
            const auto v = LeerCampoFecha(f[1]);
            if (!v) return fallo(T::MarcaInvalida, n);
            d.confirmado = *v;
        } else if (f[0] == "deshecho" && f.size() == 4 && d.confirmado && !d.deshecho) {
            const auto v = LeerCampoFecha(f[1]);
            auto quien = DesescaparCampo(f[2]);
            auto usuario2 = DesescaparCampo(f[3]);
            if (!v || !quien || !usuario2) return fallo(T::MarcaInvalida, n);
            d.deshecho = Deshecho{*v, std::move(*quien), std::move(*usuario2)};
        } else {
            return fallo(T::MarcaInvalida, n);
        }
    }
    return d;
}

}  // namespace

std::variant<Diario, ErrorDiario> LeerDiario(QByteArrayView texto, AlcanceLectura alcance) {
    Lineas lineas(texto);
    // With no callbacks every account and row is collected into the Diario.
    return leer(lineas, alcance, {}, {});
}

std::variant<Diario, ErrorDiario> LeerArchivoDiario(const QString& ruta, AlcanceLectura alcance,
                                                    const LectorCuentas& cuentas, std::pair<dev_t, ino_t>* archivo,
                                                    const LectorFilas& filas) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return ErrorDiario{ErrorDiario::Tipo::NoSeLee, 0, {}};
    if (archivo) {
        struct stat st {};
        // fstat on the handle being read gives the identity of the very file read, for the mark
        // functions to reopen.
        if (::fstat(f.handle(), &st) != 0) return ErrorDiario{ErrorDiario::Tipo::NoSeLee, 0, {}};
        *archivo = {st.st_dev, st.st_ino};
    }
    LineasDeArchivo lineas(f);
    return leer(lineas, alcance, cuentas, filas);
}

// True only when the last key column is CODIGO, matching the reader's rule that it may stand only
// last.
bool CabeceraDiario::claveConCodigo() const { return !clave.isEmpty() && esCodigo(clave.last()); }

// Matches the reader's huella only when texto is exactly the lines through the closing one, each
// ending in '\n'.
QString HuellaDiario(QByteArrayView texto) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(texto);
    return huellaDe(hash);
}

// ---- writing -------------------------------------------------------------------------------------

EscritorDiario::EscritorDiario(const QString& carpeta, const QString& nombre, const CabeceraDiario& cabecera) {
    // An existing folder is accepted; any other mkdir failure raises.
    if (::mkdir(QFile::encodeName(carpeta).constData(), 0700) != 0 && errno != EEXIST)
        noSeEscribe(carpeta, u"no se puede crear la carpeta: "_s + QString::fromLocal8Bit(std::strerror(errno)));
    ComprobarCarpetaPropia(carpeta);
    // Names are inicio as yyyyMMdd-HHmmss, a dash, nombre and ".diario"; taken names get "-2",
    // "-3" and so on.
    const QString base = cabecera.inicio.toString(u"yyyyMMdd-HHmmss"_s) + u'-' + nombre;
    for (int n = 1;; ++n) {
        ruta_ = QDir(carpeta).filePath(base + (n > 1 ? u'-' + QString::number(n) : QString()) + u".diario"_s);
        const int fd = CrearArchivoPrivado(ruta_);
        if (fd >= 0) {
            archivo_.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle);
            break;
        }
        // Only a taken name retries, up to 1000 tries; any other errno raises at once.
        if (errno != EEXIST || n > 1000) noSeEscribe(ruta_, QString::fromLocal8Bit(std::strerror(errno)));
    }
    QByteArray& p = pendiente_;
    // conFilas_ decides both the version written and whether the closing line carries the row
    // count.
    for (const ReferenciaDiario& r : cabecera.referencias) conFilas_ = conFilas_ || r.elegida;
    const bool claveConCodigo = cabecera.claveConCodigo();
    // From version 3 on, the closing line counts the rows of chosen places too.
    conFilas_ = conFilas_ || claveConCodigo;
    p += QByteArray(kFirma) + '\t' +
         (claveConCodigo ? kVersionClaveConCodigo : conFilas_ ? kVersionConFilas : kVersion) + '\n';
    auto linea = [&](const char* campo, const QByteArray& valor) { p += QByteArray(campo) + '\t' + valor + '\n'; };
    linea("servidor", EscaparCampo(cabecera.servidor));
    linea("base", EscaparCampo(cabecera.base));
    linea("usuario", EscaparCampo(cabecera.usuario));
    linea("login", EscaparCampo(cabecera.login));
    linea("equipo", EscaparCampo(cabecera.equipo));
    linea("inicio", CampoFecha(cabecera.inicio));
    linea("leidas", QByteArray::number(static_cast<qlonglong>(cabecera.leidas)));
    linea("cambiadas", QByteArray::number(static_cast<qlonglong>(cabecera.cambiadas)));
    // Written only when a previous record exists, so the reader treats "previo" as optional.
    if (cabecera.previo)
        linea("previo", EscaparCampo(cabecera.previo->first) + '\t' + EscaparCampo(cabecera.previo->second));
    for (const ReferenciaDiario& r : cabecera.referencias) {
        p += "referencia\t" + EscaparCampo(r.tabla) + '\t' + EscaparCampo(r.columna) + '\t' +
             QByteArray::number(static_cast<qlonglong>(r.filas)) + '\t' + EscaparCampo(r.tipo) + '\t' +
             (r.elegida ? "1" : "0") + '\t' + EscaparCampo(r.clave);
        if (r.elegida)
            for (const QString& k : r.claveFilas) p += '\t' + EscaparCampo(k);
        p += '\n';
    }
    p += "clave";
    for (const QString& columna : cabecera.clave) p += '\t' + EscaparCampo(columna);
    // The header stays in pendiente_; nothing reaches the file until the first vaciar.
    p += "\ncuentas\n";
    forzarCarpeta(carpeta);
}

EscritorDiario::~EscritorDiario() {
    // Without cerrar the partial journal is closed and deleted, so an interrupted writer leaves no
    // file behind.
    if (cerrado_ || !archivo_.isOpen()) return;
    archivo_.close();
    QFile::remove(ruta_);
}

void EscritorDiario::cuenta(std::span<const vb::Variant> clave, const ValorGuardado& anterior,
                            const ValorGuardado& nuevo) {
    valores(clave, anterior, nuevo);
    // lineas_ becomes the closing count, which the reader compares with the accounts it sees.
    ++lineas_;
}

void EscritorDiario::fila(std::size_t referencia, std::span<const vb::Variant> clave, const ValorGuardado& anterior,
                          const ValorGuardado& nuevo) {
    // Stored 1-based, as the reader's range check expects.
    pendiente_ += "fila\t" + QByteArray::number(static_cast<qulonglong>(referencia + 1)) + '\t';
    valores(clave, anterior, nuevo);
    ++filas_;
}

// "k1<TAB>...<TAB>anterior<TAB>nuevo<LF>", the part an account's line and a place's row share.
void EscritorDiario::valores(std::span<const vb::Variant> clave, const ValorGuardado& anterior,
                             const ValorGuardado& nuevo) {
    for (const vb::Variant& k : clave) {
        CampoValorEn(pendiente_, k);
        pendiente_.append('\t');
    }
    CampoValorEn(pendiente_, anterior);
    pendiente_.append('\t');
    CampoValorEn(pendiente_, nuevo);
    pendiente_.append('\n');
    // Flushes whenever more than 1 MiB waits, bounding memory for large runs.
    if (pendiente_.size() > (1 << 20)) vaciar();
}

void EscritorDiario::cerrar() {
    pendiente_ += "fin\t" + QByteArray::number(static_cast<qlonglong>(lineas_));
    // The row count is written exactly when the version chosen in the constructor makes the reader
    // expect three fields.
    if (conFilas_) pendiente_ += '\t' + QByteArray::number(static_cast<qlonglong>(filas_));
    pendiente_ += '\n';
    // Flush, fsync, then the huella: the hash covers every byte written, through the closing line.
    vaciar();
    forzar(archivo_, ruta_);
    huella_ = huellaDe(hash_);
    // Lets the destructor keep the file instead of removing it.
    cerrado_ = true;
}

void EscritorDiario::marcarConfirmado(const QDateTime& fecha) {
    // Appended after cerrar on the still-open file and never added to hash_, so the huella stands.
    escribirTodo(archivo_, ruta_, lineaConfirmado(fecha));
    forzar(archivo_, ruta_);
}

void EscritorDiario::vaciar() {
    // Hashed before writing, so hash_ always covers exactly the bytes sent to the file.
    hash_.addData(pendiente_);
    escribirTodo(archivo_, ruta_, pendiente_);
    pendiente_.resize(0);  // keeps its room for the next lines
}

// For a journal no writer holds open: appends the same confirmado line by path and file identity.
void MarcarConfirmado(const QString& ruta, const QDateTime& fecha_, std::pair<dev_t, ino_t> archivo) {
    anadirLinea(ruta, lineaConfirmado(fecha_), archivo);
}

void MarcarDeshecho(const QString& ruta, const Deshecho& d, std::pair<dev_t, ino_t> archivo) {
    anadirLinea(
        ruta, "deshecho\t" + CampoFecha(d.fecha) + '\t' + EscaparCampo(d.login) + '\t' + EscaparCampo(d.usuario) + '\n',
        archivo);
}
