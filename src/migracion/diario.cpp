#include "migracion/diario.h"

#include "migracion/diario_campos.h"
#include "vb/error.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char kFirma[] = "RUBRO-DIARIO";
constexpr char kVersion[] = "1";

// ---- lines ---------------------------------------------------------------------------------------

// The complete lines of a text (an unterminated last line is an interrupted write, left out).
class Lineas {
public:
    explicit Lineas(QByteArrayView texto) : texto_(texto) {}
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

ErrorDiario fallo(ErrorDiario::Tipo tipo, long linea) { return ErrorDiario{tipo, linea}; }

// ---- files ---------------------------------------------------------------------------------------

[[noreturn]] void noSeEscribe(const QString& ruta, const QString& motivo) {
    vb::raise(vb::err::E_FAIL, u"No se puede escribir el diario de la modificación «"_s + ruta + u"»: "_s + motivo);
}

// Qt reports a short write (a full disk) as written without an error; writing the rest again
// fails with the reason, so the message can tell it.
void escribirTodo(QFile& f, const QString& ruta, QByteArrayView datos) {
    while (!datos.isEmpty()) {
        const qint64 n = f.write(datos.data(), datos.size());
        if (n <= 0) noSeEscribe(ruta, f.errorString());
        datos = datos.sliced(n);
    }
}

void forzar(QFile& f, const QString& ruta) {
    if (!f.flush()) noSeEscribe(ruta, f.errorString());
    if (::fsync(f.handle()) != 0) noSeEscribe(ruta, QString::fromLocal8Bit(std::strerror(errno)));
}

// A new directory entry survives a crash only once its folder is on disk too.
void forzarCarpeta(const QString& carpeta) {
    const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

void anadirLinea(const QString& ruta, const QByteArray& linea) {
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) noSeEscribe(ruta, f.errorString());
    escribirTodo(f, ruta, linea);
    forzar(f, ruta);
}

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
    }
    if (linea > 0) t += u" (línea "_s + QString::number(linea) + u')';
    return t;
}

std::variant<Diario, ErrorDiario> LeerDiario(QByteArrayView texto, AlcanceLectura alcance) {
    using T = ErrorDiario::Tipo;
    Lineas lineas(texto);
    Diario d;

    const auto primera = lineas.siguiente();
    if (!primera) return fallo(T::NoEsDiario, 1);
    {
        const auto f = campos(*primera);
        if (f.size() != 2 || f[0] != kFirma) return fallo(T::NoEsDiario, 1);
        if (f[1] != kVersion) return fallo(T::VersionDesconocida, 1);
    }

    // Header: every name once, in any order; names this version does not know are skipped.
    CabeceraDiario& c = d.cabecera;
    bool servidor = false, base = false, usuario = false, login = false, equipo = false, inicio = false, leidas = false,
         cambiadas = false, clave = false, terminada = false;
    while (const auto linea = lineas.siguiente()) {
        const long n = lineas.numero();
        const auto f = campos(*linea);
        if (f.size() == 1 && f[0] == "cuentas") {
            terminada = true;
            break;
        }
        if (f.size() < 2) return fallo(T::CampoInvalido, n);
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
            for (std::size_t k = 1; ok && k < f.size(); ++k) {
                auto v = DesescaparCampo(f[k]);
                ok = v && !v->isEmpty();
                if (ok) c.clave.append(std::move(*v));
            }
        }
        if (!ok) return fallo(T::CampoInvalido, n);
    }
    if (!terminada || c.clave.isEmpty() ||
        !(servidor && base && usuario && login && equipo && inicio && leidas && cambiadas && clave))
        return fallo(T::CabeceraIncompleta, lineas.numero());

    // Accounts up to the closing line.
    const std::size_t claves = static_cast<std::size_t>(c.clave.size());
    std::optional<QByteArrayView> linea;
    while ((linea = lineas.siguiente())) {
        if (linea->startsWith("fin")) break;
        const long n = lineas.numero();
        if (alcance == AlcanceLectura::Resumen) {
            ++d.lineas;
            continue;
        }
        const auto f = campos(*linea);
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
        d.cuentas.push_back(std::move(cuenta));
        ++d.lineas;
    }
    if (!linea) return d;  // interrupted before the closing line

    {
        const auto f = campos(*linea);
        const auto total = f.size() == 2 && f[0] == "fin" ? LeerCampoCuenta(f[1]) : std::nullopt;
        if (!total) return fallo(T::CuentaInvalida, lineas.numero());
        if (*total != d.lineas || *total != c.cambiadas) return fallo(T::FinInvalido, lineas.numero());
        d.completo = true;
    }

    // Marks: "confirmado" once, then at most one "deshecho".
    while ((linea = lineas.siguiente())) {
        const long n = lineas.numero();
        const auto f = campos(*linea);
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

std::variant<Diario, ErrorDiario> LeerArchivoDiario(const QString& ruta, AlcanceLectura alcance) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return ErrorDiario{ErrorDiario::Tipo::NoSeLee, 0};
    if (f.size() == 0) return LeerDiario({}, alcance);
    if (const uchar* datos = f.map(0, f.size())) {
        auto leido = LeerDiario(QByteArrayView(datos, f.size()), alcance);
        f.unmap(const_cast<uchar*>(datos));
        return leido;
    }
    return LeerDiario(f.readAll(), alcance);
}

// ---- writing -------------------------------------------------------------------------------------

EscritorDiario::EscritorDiario(const QString& carpeta, const QString& nombre, const CabeceraDiario& cabecera) {
    if (!QDir().mkpath(carpeta)) noSeEscribe(carpeta, u"no se puede crear la carpeta"_s);
    const QString base = cabecera.inicio.toString(u"yyyyMMdd-HHmmss"_s) + u'-' + nombre;
    for (int n = 1; !archivo_.isOpen(); ++n) {
        ruta_ = QDir(carpeta).filePath(base + (n > 1 ? u'-' + QString::number(n) : QString()) + u".diario"_s);
        archivo_.setFileName(ruta_);
        if (archivo_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        if (!QFileInfo::exists(ruta_) || n > 1000) noSeEscribe(ruta_, archivo_.errorString());
    }
    QByteArray& p = pendiente_;
    p += QByteArray(kFirma) + '\t' + kVersion + '\n';
    auto linea = [&](const char* campo, const QByteArray& valor) { p += QByteArray(campo) + '\t' + valor + '\n'; };
    linea("servidor", EscaparCampo(cabecera.servidor));
    linea("base", EscaparCampo(cabecera.base));
    linea("usuario", EscaparCampo(cabecera.usuario));
    linea("login", EscaparCampo(cabecera.login));
    linea("equipo", EscaparCampo(cabecera.equipo));
    linea("inicio", CampoFecha(cabecera.inicio));
    linea("leidas", QByteArray::number(static_cast<qlonglong>(cabecera.leidas)));
    linea("cambiadas", QByteArray::number(static_cast<qlonglong>(cabecera.cambiadas)));
    p += "clave";
    for (const QString& columna : cabecera.clave) p += '\t' + EscaparCampo(columna);
    p += "\ncuentas\n";
    forzarCarpeta(carpeta);
}

EscritorDiario::~EscritorDiario() = default;

void EscritorDiario::cuenta(std::span<const vb::Variant> clave, const ValorGuardado& anterior,
                            const ValorGuardado& nuevo) {
    for (const vb::Variant& k : clave) {
        CampoValorEn(pendiente_, k);
        pendiente_.append('\t');
    }
    CampoValorEn(pendiente_, anterior);
    pendiente_.append('\t');
    CampoValorEn(pendiente_, nuevo);
    pendiente_.append('\n');
    ++lineas_;
    if (pendiente_.size() > (1 << 20)) vaciar();
}

void EscritorDiario::cerrar() {
    pendiente_ += "fin\t" + QByteArray::number(static_cast<qlonglong>(lineas_)) + '\n';
    vaciar();
    forzar(archivo_, ruta_);
    archivo_.close();
}

void EscritorDiario::vaciar() {
    escribirTodo(archivo_, ruta_, pendiente_);
    pendiente_.resize(0);  // keeps its room for the next lines
}

void MarcarConfirmado(const QString& ruta, const QDateTime& fecha_) {
    anadirLinea(ruta, "confirmado\t" + CampoFecha(fecha_) + '\n');
}

void MarcarDeshecho(const QString& ruta, const Deshecho& d) {
    anadirLinea(ruta, "deshecho\t" + CampoFecha(d.fecha) + '\t' + EscaparCampo(d.login) + '\t' +
                          EscaparCampo(d.usuario) + '\n');
}
