#pragma once
#include "app/fin_programa.h"
#include "ui/operador.h"

#include <QDialog>
#include <functional>
#include <optional>

// What both lookup windows share. Every event runs the form's handler under the one guard and
// then the window takes the form's state back (sincronizar); an end of the program met inside a
// handler closes the window and reaches the owner once the modal run is over.
class VentanaConsulta : public QDialog, public ui::Modal::Vista {
public:
    // The load, then the window runs until Accept or Cancel hide it.
    void mostrarModal() override;
    // The load and the window centred, without running it (tests drive it from here).
    virtual void cargar() = 0;
    // Copies the form's state into the widgets.
    virtual void sincronizar() = 0;

protected:
    // `visible` is the form's own Visible member, which its handlers clear to hide it.
    explicit VentanaConsulta(bool& visible) : visible_(visible) {}
    void manejar(const std::function<void()>& manejador);
    // The start of every load: shown again, the form's load run, the window centred on the screen.
    void cargarCentrada(const std::function<void()>& formLoad);

private:
    bool& visible_;
    std::optional<FinDelPrograma> fin_;
};
