// Value and name functions of the access class: field type classes, SQL literals, object and file names.
#include "db/DB_Dll.h"

#include "component/utilidades.h"
#include "vb/text.h"

#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// True when the code, compared as a number, is one of the set. Null compares with nothing;
// a value that is no number raises 13.
bool enConjunto(const vb::Variant& codigo, std::initializer_list<int> conjunto) {
    if (codigo.isNull()) return false;
    const double n = codigo.toDouble();
    return std::any_of(conjunto.begin(), conjunto.end(), [n](int c) { return n == c; });
}

}  // namespace

bool DB_Dll::adodate(const vb::Variant& Qtype) const {
    return enConjunto(
        Qtype, {ado::adDate, ado::adDBDate, ado::adDBFileTime, ado::adDBTime, ado::adDBTimeStamp, ado::adFileTime});
}

bool DB_Dll::ADOText(const vb::Variant& Qtype) const {
    return enConjunto(
        Qtype, {ado::adBSTR, ado::adLongVarChar, ado::adLongVarWChar, ado::adVarChar, ado::adVarWChar, ado::adWChar});
}

bool DB_Dll::ADONumeric(const vb::Variant& Qtype) const {
    return enConjunto(Qtype, {ado::adBigInt, ado::adDecimal, ado::adDouble, ado::adInteger, ado::adNumeric,
                              ado::adSingle, ado::adSmallInt, ado::adTinyInt, ado::adUnsignedBigInt, ado::adUnsignedInt,
                              ado::adUnsignedSmallInt, ado::adUnsignedTinyInt});
}

bool DB_Dll::ADOCurrency(const vb::Variant& Qtype) const { return enConjunto(Qtype, {ado::adCurrency}); }

bool DB_Dll::ADOBoolean(const vb::Variant& Qtype) const { return enConjunto(Qtype, {ado::adBoolean}); }

vb::Variant DB_Dll::SQLValue(vb::Variant Valor, const QString& Tipo) const {
    QString prefijo, sufijo, texto;
    const bool esNumero = Tipo.compare(u"@"_s, Qt::CaseInsensitive) == 0;
    if (esNumero) {
        // Whatever the regional decimal sign, SQL wants a point.
        texto = Valor.isNull() ? u"0"_s
                               : utilidades().Reemplazar(
                                     vb::Variant(utilidades().ValorNumerico(Valor.toText())).toText(), u","_s, u"."_s);
    } else if (Valor.isNull()) {
        return vb::Variant(u"NULL"_s);
    } else {
        texto = Valor.toText();
    }
    if (Tipo == u"'"_s) {
        prefijo = sufijo = u"'"_s;
        texto = Literal(texto);  // a quote inside the value stays inside the literal
    }
    return vb::Variant(prefijo + texto + sufijo);
}

QString DB_Dll::AddBrackets(QString& rObjName) const {
    if (vb::InStr(rObjName, u" "_s) > 0 && vb::Left(rObjName, 1) != u"["_s) return u"["_s + rObjName + u"]"_s;
    return rObjName;
}

QString DB_Dll::StripBrackets(QString& rsObjName) const {
    if (vb::Left(rsObjName, 1) != u"["_s) return rsObjName;
    const int largo = vb::Len(rsObjName) - 2;
    if (largo < 0) vb::raise(vb::err::InvalidProcedureCall);  // the lone "["
    return vb::Mid(rsObjName, 2, largo);
}

QString DB_Dll::StripOwner(QString& rsTblName) const {
    const int p = vb::InStr(rsTblName, u"."_s);
    if (p > 0) rsTblName = vb::Mid(rsTblName, p + 1);
    return rsTblName;
}

QString DB_Dll::StripConnect(QString& rsTblName) const {
    const int p = vb::InStr(rsTblName, u"->"_s);
    if (p == 0) return rsTblName;
    // The character in front of the arrow (normally a blank) goes too.
    return vb::Left(rsTblName, p - 2);
}

QString DB_Dll::StripFileName(QString& rsFileName) const {
    const qsizetype barra = rsFileName.lastIndexOf(u'\\');
    return barra < 0 ? QString() : rsFileName.left(barra);
}

QString DB_Dll::stSTF(QString& rsName, bool rnPart) const {
    const int p = vb::InStr(rsName, u"."_s);
    if (vb::InStr(p + 1, rsName, u"."_s) == 0) {
        if (rnPart) return vb::Mid(rsName, p + 1);
        return vb::Left(rsName, p - 1);  // no "." at all raises 5
    }
    return StripOwner(rsName);
}
