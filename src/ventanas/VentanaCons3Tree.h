#pragma once
#include "ventanas/VentanaConsulta.h"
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
class VentanaCons3Tree : public VentanaConsulta {
public:
    explicit VentanaCons3Tree(Lib_FrmCons3Tree& form);
    ~VentanaCons3Tree() override;

    void cargar() override;
    void sincronizar() override;

    QTreeView* arbol() const { return TreeV_; }
    QComboBox* caja() const { return CmbSearch_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void reject() override;  // Escape and the close box cancel

private:
    void expandir();

    Lib_FrmCons3Tree& form_;
    QComboBox* CmbSearch_;
    QTreeView* TreeV_;
    QPushButton* CmdNueva_;
    QPushButton* CmdCancelar_;
    QPushButton* CmdAceptar_;
    bool sincronizando_ = false;
};
