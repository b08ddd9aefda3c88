#pragma once
#include "app/fin_programa.h"
#include "lookup/Lib_FrmCons3Tree.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QTreeView;

// The window of the tree lookup form, laid out once in twips. Events go to the form's handlers;
// after each one the window takes the form's state back (the search text, the focus asked for,
// hiding).
class VentanaCons3Tree : public QDialog, public ui::Modal::Vista {
public:
    explicit VentanaCons3Tree(Lib_FrmCons3Tree& form);
    ~VentanaCons3Tree() override;

    // The load, then the window runs until Accept or Cancel hide it.
    void mostrarModal() override;
    // The load and the window centred, without running it (tests drive it from here).
    void cargar();
    void sincronizar();

    QTreeView* arbol() const { return TreeV_; }
    QComboBox* caja() const { return CmbSearch_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void reject() override;  // Escape and the close box cancel

private:
    void manejar(const std::function<void()>& manejador);
    void expandir();

    Lib_FrmCons3Tree& form_;
    QComboBox* CmbSearch_;
    QTreeView* TreeV_;
    QPushButton* CmdNueva_;
    QPushButton* CmdCancelar_;
    QPushButton* CmdAceptar_;
    bool sincronizando_ = false;
    std::optional<FinDelPrograma> fin_;
};
