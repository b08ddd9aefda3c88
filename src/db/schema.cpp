// Schema functions of the access class: table and column existence, adding a missing column.
#include "db/DB_Dll.h"

#include "component/utilidades.h"
#include "vb/steps.h"
#include "vb/text.h"

using namespace Qt::StringLiterals;

namespace {

// Walks a schema rowset from its first row: true at the first row whose column, trimmed,
// names the same object (letter case ignored). With a table given, only the rows of the table of
// exactly that name count, blanks included, as the schema restriction holds it: a driver that
// trims the restriction then finds no more than one that does not.
bool buscaEnEsquema(const ado::RecordsetPtr& rs, const QString& columna, const QString& nombre,
                    const QString* tabla = nullptr) {
    if (!rs) vb::raise(vb::err::ObjectClosed);
    if (rs->Bof() && rs->Eof()) return false;
    const QString buscado = vb::Trim(nombre);
    rs->MoveFirst();
    while (!rs->Eof()) {
        const QString valor = vb::Trim(utilidades().NoNulo(rs->Fields(columna).Value()).toText());
        if (valor.compare(buscado, Qt::CaseInsensitive) == 0 &&
            (!tabla ||
             utilidades().NoNulo(rs->Fields(u"TABLE_NAME"_s).Value()).toText().compare(*tabla, Qt::CaseInsensitive) ==
                 0))
            return true;
        rs->MoveNext();
    }
    return false;
}

}  // namespace

bool DB_Dll::ExisteTablaDB(const QString& Tabla) {
    bool existe = false;
    ado::RecordsetPtr rs;
    // No restrictions: every catalog, owner and kind (tables, views, system tables).
    vb::Steps pasos{
        [&] { rs = Cnn().OpenSchema(ado::adSchemaTables); },
        [&] { existe = buscaEnEsquema(rs, u"TABLE_NAME"_s, Tabla); },
    };
    pasos.run([&](const vb::Error& e) { return Util().MostrarError(e, u"VerificaCampos"_s); });
    return existe;
}

bool DB_Dll::ExisteCampoDB(const QString& Tabla, const QString& Campo) {
    // Columns are not checked on Oracle: every column counts as present there.
    if (vb::InStr(db().gProveedor, u"ORACLE"_s) > 0) return true;
    bool existe = false;
    ado::RecordsetPtr rs;
    vb::Steps pasos{
        [&] {
            rs = Cnn().OpenSchema(ado::adSchemaColumns,
                                  {vb::Variant(gDbName), vb::Variant(), vb::Variant(Tabla), vb::Variant()});
        },
        [&] { existe = buscaEnEsquema(rs, u"COLUMN_NAME"_s, Campo, &Tabla); },
    };
    pasos.run([&](const vb::Error& e) { return Util().MostrarError(e, u"VerificaCampos"_s); });
    return existe;
}

void DB_Dll::AddField(const QString& Tabla, const QString& Campo, const QString& Tipo, bool PermiteNulos,
                      const vb::Variant& ValorDefault) {
    QString sql;
    int32_t afectados = 0;
    vb::Steps pasos{
        [&] {
            const QString nulos = PermiteNulos ? u" Null "_s : u" Not Null "_s;
            QString porDefecto;
            if (!ValorDefault.isEmpty())
                porDefecto = u" CONSTRAINT DF_"_s + vb::Trim(Tabla) + u"_"_s + vb::Trim(Campo) + u" DEFAULT ("_s +
                             ValorDefault.toText() + u")"_s;
            sql = u"ALTER TABLE dbo."_s + Tabla + u" ADD "_s + Campo + u" "_s + Tipo + nulos + porDefecto;
        },
        // The execution reports its own failures.
        [&] { EjecutaConsultaSQL(sql, afectados); },
    };
    pasos.run([&](const vb::Error& e) { return Util().MostrarError(e, u"errAddField"_s); });
}

bool DB_Dll::VerCampoDB(const QString& Tabla, const QString& Campo, bool Agregar, const QString& Tipo,
                        bool PermiteNulos, const vb::Variant& ValorDefault) {
    // All three conditions are evaluated, as the checks always were (each may report its own error).
    const bool hayTabla = ExisteTablaDB(Tabla);
    const bool hayCampo = ExisteCampoDB(Tabla, Campo);
    if (hayTabla && !hayCampo && Agregar) AddField(Tabla, Campo, Tipo, PermiteNulos, ValorDefault);
    return true;
}
