#include "migracion/eleccion_referencias.h"

#include "vb/error.h"

using namespace Qt::StringLiterals;

namespace {

const QString kConfiguracion = u"TA_CONFIGURACION"_s;

// The engines where a chosen place cannot be updated with MA_CUENTAS, and why.
struct SinEleccion {
    Motor motor;
    QString porQue;
};
const SinEleccion kSinEleccion[] = {
    {Motor::Oracle,
     u"En Oracle, Rubro no actualiza otras tablas junto con MA_CUENTAS: solo una clave foránea DEFERRABLE podría "
     "comprobarse al confirmar, y esta versión no lo hace."_s},
};

bool igual(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A name given without schema matches a SQL Server table of any schema ("dbo.LINEAS").
bool mismaTabla(const QString& hallada, const QString& pedida) {
    if (igual(hallada, pedida)) return true;
    const qsizetype punto = hallada.indexOf(u'.');
    return !pedida.contains(u'.') && punto >= 0 && igual(hallada.mid(punto + 1), pedida);
}

QString disponibles(const std::vector<Referencia>& referencias) {
    QStringList n;
    for (const Referencia& r : referencias) n << NombreDeReferencia(r);
    return n.isEmpty() ? u"no se encontró ninguna con códigos que cambian"_s
                       : u"las encontradas son: "_s + n.join(u", "_s);
}

}  // namespace

QStringList NombresDeReferencias(const QString& lista) {
    QStringList nombres;
    for (const QString& n : lista.split(u','))
        if (!n.trimmed().isEmpty()) nombres << n.trimmed();
    return nombres;
}

QString NombreDeReferencia(const Referencia& r) {
    return r.tipo == Referencia::Tipo::Configuracion ? kConfiguracion + u':' + r.clave : r.lugar();
}

void ElegirReferencias(std::vector<Referencia>& referencias, const QStringList& nombres, Motor motor) {
    for (const QString& nombre : nombres) {
        bool hallada = false;
        const qsizetype dos = nombre.indexOf(u':');
        for (Referencia& r : referencias) {
            bool es = false;
            if (dos >= 0) {
                es = r.tipo == Referencia::Tipo::Configuracion && igual(nombre.left(dos).trimmed(), kConfiguracion) &&
                     igual(nombre.mid(dos + 1).trimmed(), r.clave);
            } else {
                const qsizetype punto = nombre.lastIndexOf(u'.');
                es = punto > 0 && mismaTabla(r.tabla, nombre.left(punto)) && igual(r.columna, nombre.mid(punto + 1));
            }
            if (!es) continue;
            hallada = true;
            if (!r.elegible())
                vb::raise(vb::err::InvalidProcedureCall,
                          u"Referencias elegidas: "_s + nombre +
                              u" sigue a MA_CUENTAS por sí sola (su clave foránea tiene ON UPDATE CASCADE): no se "
                              u"elige."_s);
            r.elegida = true;
            r.bloquea = false;
        }
        if (!hallada)
            vb::raise(vb::err::InvalidProcedureCall,
                      u"Referencias elegidas: «"_s + nombre +
                          u"» no es un lugar encontrado con códigos que cambian (TABLA.COLUMNA, "
                          u"TA_CONFIGURACION.VALOR o TA_CONFIGURACION:CLAVE); "_s +
                          disponibles(referencias) + u"."_s);
    }
    for (const SinEleccion& e : kSinEleccion) {
        if (e.motor != motor) continue;
        for (const Referencia& r : referencias)
            if (r.elegida)
                vb::raise(vb::err::E_FAIL, e.porQue + u" Actualice "_s + NombreDeReferencia(r) +
                                               u" después, con las herramientas del servidor."_s);
    }
}
