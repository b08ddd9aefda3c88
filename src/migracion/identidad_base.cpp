#include "migracion/identidad_base.h"

#include "db/DB_Dll.h"

#include <QCryptographicHash>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

bool nombraSqlite(const QString& servidor) {
    return servidor.trimmed().compare(u"(sqlite)"_s, Qt::CaseInsensitive) == 0;
}

}  // namespace

IdentidadBase IdentidadBase::de(const QString& servidor, const QString& base) {
    IdentidadBase id{servidor.trimmed(), base.trimmed()};
    if (nombraSqlite(servidor)) {
        // The provider opens the name relative to the working folder; the journal must not.
        const QFileInfo archivo(id.base);
        const QString canonica = archivo.canonicalFilePath();
        id.servidor = u"(sqlite)"_s;
        id.base = canonica.isEmpty() ? archivo.absoluteFilePath() : canonica;
    }
    return id;
}

IdentidadBase IdentidadBase::actual() { return de(db().gServidor, db().gDbName); }

bool IdentidadBase::esSqlite() const { return nombraSqlite(servidor); }

bool IdentidadBase::misma(const IdentidadBase& otra) const {
    if (esSqlite() || otra.esSqlite()) return esSqlite() && otra.esSqlite() && base == otra.base;
    return servidor.compare(otra.servidor, Qt::CaseInsensitive) == 0 &&
           base.compare(otra.base, Qt::CaseInsensitive) == 0;
}

QString IdentidadBase::nombre() const {
    QString n = esSqlite() ? QFileInfo(base).fileName() : base;
    for (QChar& c : n)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-' && c != u'_') c = u'_';
    if (n.isEmpty()) n = u"base"_s;
    return n.left(60);
}

QString IdentidadBase::nombreUnico() const {
    const QString clave = esSqlite() ? servidor + u'\n' + base : (servidor + u'\n' + base).toUpper();
    const QByteArray hash = QCryptographicHash::hash(clave.toUtf8(), QCryptographicHash::Sha1).toHex();
    return nombre() + u'-' + QString::fromLatin1(hash.left(10));
}

QString IdentidadBase::describir() const {
    if (esSqlite()) return u"archivo SQLite "_s + base;
    return u"servidor "_s + servidor + u", base de datos "_s + base;
}
