#include "lookup/anchos_columnas.h"

#include "vb/ansi.h"
#include "vb/error.h"

#include <QFile>
#include <QLocale>
#include <charconv>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fallo(const QString& ruta, const QString& motivo) {
    throw vb::Error(75, u"Error de acceso a la ruta o al archivo "_s + ruta + u" ("_s + motivo + u')');
}

// One field as the classic list input reads it: a quoted text up to its closing quote, or the
// bare text up to the next comma, blanks around it dropped.
QString campo(QStringView linea, qsizetype& i) {
    while (i < linea.size() && linea[i] == u' ') ++i;
    QString valor;
    if (i < linea.size() && linea[i] == u'"') {
        const qsizetype fin = linea.indexOf(u'"', i + 1);
        const qsizetype hasta = fin < 0 ? linea.size() : fin;
        valor = linea.mid(i + 1, hasta - i - 1).toString();
        i = fin < 0 ? linea.size() : fin + 1;
        while (i < linea.size() && linea[i] != u',') ++i;
    } else {
        const qsizetype coma = linea.indexOf(u',', i);
        const qsizetype hasta = coma < 0 ? linea.size() : coma;
        valor = linea.mid(i, hasta - i).trimmed().toString();
        i = hasta;
    }
    if (i < linea.size()) ++i;  // the comma
    return valor;
}

QByteArray contenidoDe(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) fallo(ruta, f.errorString());
    QByteArray datos = f.readAll();
    if (f.error() != QFile::NoError) fallo(ruta, f.errorString());
    return datos;
}

}  // namespace

QByteArray LineaDeAnchos(const QString& tabla, const QString& anchos) {
    return vb::ToAnsi(u"\""_s + tabla + u"\",\""_s + anchos + u"\"\r\n"_s);
}

QString RutaAnchosColumnas(const QString& carpeta) { return carpeta + u"CONSULTASLEN.VLM"_s; }
QString RutaAnchosTemporal(const QString& carpeta) { return carpeta + u"CONSULTASLEN.AUX"_s; }

QString TablaDeConsulta(const QString& sql) {
    // Without "from" the text is taken from the fourth character, as the classic arithmetic on a
    // position of 0 does.
    const qsizetype p = sql.indexOf(u"from"_s, 0, Qt::CaseInsensitive);
    qsizetype i = p < 0 ? 3 : p + 4;
    while (i < sql.size() && sql[i].isSpace()) ++i;
    qsizetype fin = i;
    while (fin < sql.size() && !sql[fin].isSpace()) ++fin;
    return sql.mid(i, fin - i);
}

bool ClaveGuardable(const QString& tabla) {
    if (tabla.contains(u'"') || tabla.contains(u'\r') || tabla.contains(u'\n')) return false;
    return vb::FromAnsi(vb::ToAnsi(tabla)) == tabla;
}

std::vector<LineaAnchos> LeerArchivoAnchos(const QString& ruta) { return LineasDeAnchos(contenidoDe(ruta)); }

std::vector<LineaAnchos> LineasDeAnchos(const QByteArray& datos) {
    std::vector<LineaAnchos> lineas;
    for (qsizetype desde = 0; desde < datos.size();) {
        qsizetype fin = desde;
        while (fin < datos.size() && datos[fin] != '\r' && datos[fin] != '\n') ++fin;
        QByteArray b = datos.mid(desde, fin - desde);
        // CR, LF and CR LF each end one line.
        desde = fin + (fin + 1 < datos.size() && datos[fin] == '\r' && datos[fin + 1] == '\n' ? 2 : 1);
        // A UTF-8 byte-order mark (of the file, or of a file appended to it) is no part of the line.
        if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
        if (b.trimmed().isEmpty()) continue;
        const QString texto = vb::FromAnsi(b);
        qsizetype i = 0;
        LineaAnchos l;
        l.tabla = campo(texto, i);
        l.anchos = campo(texto, i);
        l.bytes = b;
        lineas.push_back(std::move(l));
    }
    return lineas;
}

QByteArray ReescribirAnchos(const QByteArray& contenido, const QString& tabla, const QString& anchos) {
    QByteArray nuevo;
    nuevo.reserve(contenido.size() + tabla.size() + anchos.size() + 8);
    for (const LineaAnchos& l : LineasDeAnchos(contenido))
        if (l.tabla.compare(tabla, Qt::CaseInsensitive) != 0) nuevo.append(l.bytes).append("\r\n");
    return nuevo.append(LineaDeAnchos(tabla, anchos));
}

bool GrabarArchivoAnchos(const QString& carpeta, const QString& tabla, const QString& anchos) {
    if (!ClaveGuardable(tabla)) return false;
    const QString ruta = RutaAnchosColumnas(carpeta);
    const QString temporal = RutaAnchosTemporal(carpeta);

    const QByteArray contenido =
        ReescribirAnchos(QFile::exists(ruta) ? contenidoDe(ruta) : QByteArray(), tabla, anchos);

    QFile aux(temporal);
    // Unbuffered, so a short write (a full disk) shows here and not at close.
    if (!aux.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fallo(temporal, aux.errorString());
    const auto descartar = [&](const QString& motivo) {
        aux.close();
        QFile::remove(temporal);
        fallo(temporal, motivo);
    };
    if (aux.write(contenido) != contenido.size()) descartar(u"escritura incompleta"_s);
    // On disk before the rename: a crash never leaves the file renamed but empty.
    if (::fsync(aux.handle()) != 0) descartar(u"no se pudo guardar en el disco"_s);
    aux.close();
    // One step: the old file stays whole until the new one replaces it.
    if (std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(ruta).constData()) != 0) {
        QFile::remove(temporal);
        fallo(ruta, u"no se pudo reemplazar"_s);
    }
    return true;
}

QString TextoAncho(double ancho) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(ancho));
    QString texto = QString::fromLatin1(buffer, r.ptr - buffer);
    texto.replace(u'.', QLocale().decimalPoint());
    return texto;
}
