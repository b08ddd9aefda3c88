/*
 * Keeps a process-wide map from a form's type to the factory of its window, and builds a form's
 * window lazily on first request, storing it in the form.
 */
#include "ventanas/vistas.h"

#include "vb/error.h"

#include <unordered_map>

using namespace Qt::StringLiterals;

namespace ventanas {

namespace {
std::unordered_map<std::type_index, FabricaVista>& fabricas() {
    static std::unordered_map<std::type_index, FabricaVista> tabla;
    return tabla;
}
}  // namespace

void registrarVista(std::type_index forma, FabricaVista fabrica) { fabricas()[forma] = std::move(fabrica); }

ui::Modal::Vista& vistaDe(ui::Modal& forma) {
    if (!forma.vista) {
        const auto f = fabricas().find(typeid(forma));
        if (f == fabricas().end())
            vb::raise(vb::err::InvalidProcedureCall,
                      u"No hay ventana para el formulario \""_s + forma.title() + u"\"."_s);
        // Built once; later calls return the stored window without calling the factory.
        forma.vista = f->second(forma);
    }
    return *forma.vista;
}

}  // namespace ventanas
