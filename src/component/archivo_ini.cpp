/*
 * Reads one value from an INI-style file: locate finds the file, decode turns its bytes into text
 * and ValorEnTexto scans the lines for the key within the wanted section. A bare file name is
 * looked for in the program's folder first, then in the user's configuration folder, the exact
 * name before a case-insensitive match. A missing or unopenable file, or an absent key, yields the
 * default.
 */
#include "component/archivo_ini.h"

#include "component/aplicacion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

QString configFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + u"/.config"_s;
    return base + u"/rubro"_s;
}

// The file named fileName in folder, matching the name without case when the exact one is absent.
std::optional<QString> findIn(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile()) return dir.filePath(fileName);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return std::nullopt;
}

std::optional<QString> locate(const QString& fileName) {
    // A name with a slash is a path and is used as given, without searching.
    if (fileName.contains(u'/')) {
        if (QFileInfo(fileName).isFile()) return fileName;
        return std::nullopt;
    }
    for (const QString& folder : {Aplicacion::carpetaPrograma(), configFolder()})
        if (auto path = findIn(folder, fileName)) return path;
    return std::nullopt;
}

QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Falls back to Latin-1 for the whole file when any byte sequence is not valid UTF-8.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    return text;
}

QString unquoted(const QString& value) {
    // Only one pair of surrounding double quotes is removed; a lone quote stays.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) return value.mid(1, value.size() - 2);
    return value;
}

}  // namespace

QString ArchivoIni::LeerValor(const QString& fileName, const QString& section, const QString& key,
                              const QString& defaultValue) const {
    const std::optional<QString> path = locate(fileName.trimmed());
    if (!path) return defaultValue;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return defaultValue;
    return ValorEnTexto(file.readAll(), section, key).value_or(defaultValue);
}

std::optional<QString> ArchivoIni::ValorEnTexto(const QByteArray& contenido, const QString& section,
                                                const QString& key) {
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    bool inSection = false;
    const QStringList lines = decode(contenido).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();  // also drops the CR of CR LF files
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.lastIndexOf(u']');
            // The name runs to the last ]; a header without one takes the rest of the line, so
            // "[Datos" reads as Datos.
            const QString name = line.mid(1, close > 0 ? close - 1 : -1).trimmed();
            inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        // A section name that occurs again is searched again; the first matching key in any such
        // section wins.
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(u'=');
        // Lines without = are skipped; the key is compared trimmed and without case.
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(wantedKey, Qt::CaseInsensitive) == 0)
            return unquoted(line.mid(eq + 1).trimmed());
    }
    return std::nullopt;
}
