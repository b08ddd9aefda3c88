#pragma once
#include "ui/operador.h"

#include <functional>
#include <memory>
#include <typeindex>

// The windows of the program's forms. A form object (below this layer) gets its real window
// here, built by the factory registered for the form's type when an Operador first shows it.
namespace ventanas {

using FabricaVista = std::function<std::unique_ptr<ui::Modal::Vista>(ui::Modal&)>;

void registrarVista(std::type_index forma, FabricaVista fabrica);

// V is constructed from the form object: V(Forma&).
template <class Forma, class V>
void registrarVista() {
    registrarVista(typeid(Forma), [](ui::Modal& m) { return std::make_unique<V>(static_cast<Forma&>(m)); });
}

// The form's window, built when missing (so tests can drive the real window). Raises error 5
// when no window is registered for the form's type.
ui::Modal::Vista& vistaDe(ui::Modal& forma);

// Registers the window of every form of the program (the widget tests call it).
void registrarVistas();
// Loads Qt's own Spanish translations, so standard dialogs and buttons speak Spanish.
void traducirQt();
// traducirQt(), registrarVistas() and the Qt Operador as the one in use: main calls it once, after the
// QApplication exists.
void instalar();

}  // namespace ventanas
