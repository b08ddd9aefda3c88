#include "lookup/Lib_ClsCons3.h"

#include "config/ModGlobal.h"

using namespace Qt::StringLiterals;

namespace {

// A stock level as configured. An empty text (an empty value, or a read given up after an
// error) becomes the integer 0; a key without a row reads as one blank, which is kept.
vb::Variant nivel(const QString& clave) {
    QString aux;
    const QString valor = LeerConfiguracion(clave, aux);
    if (valor.isEmpty()) return vb::Variant(int32_t{0});
    return vb::Variant(valor);
}

}  // namespace

Lib_ClsCons3::Lib_ClsCons3() : CmpsDevueltos(vb::NewCollection()), Valores(vb::NewCollection()) {
    QString aux;
    MuestraStock = LeerConfiguracion(u"MostrarStockenConsultas"_s, aux);
    StkNivel1 = nivel(u"Stk_Nivel1"_s);
    StkNivel2 = nivel(u"Stk_Nivel2"_s);
    StkNivel3 = nivel(u"Stk_Nivel3"_s);
    StkNivel4 = nivel(u"Stk_Nivel4"_s);
    aux.clear();
    usaConsultaLIKE_ = LeerConfiguracion(u"UsaConsultaLIKE"_s, aux).compare(u"SI", Qt::CaseInsensitive) == 0;
}

Lib_ClsCons3& clsCons3() {
    static Lib_ClsCons3 instance;
    return instance;
}
