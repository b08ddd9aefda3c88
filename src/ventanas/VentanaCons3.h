#pragma once
#include "ventanas/VentanaConsulta.h"
#include "lookup/Lib_FrmCons3.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;
class QTreeView;

// The window of the list lookup form. Its controls carry the form's names; every event goes to
// the form's handler, and after each one the window takes the form's state back: the search
// boxes, the column widths, the layout in twips, the focus asked for, and hiding.
class VentanaCons3 : public VentanaConsulta {
public:
    explicit VentanaCons3(Lib_FrmCons3& form);
    ~VentanaCons3() override;

    void cargar() override;
    void sincronizar() override;

    QTreeView* lista() const { return ListView1_; }
    // The search box of a column (0-based), built by the last load.
    QComboBox* caja(int indice) const;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void reject() override;  // Escape and the close box cancel

private:
    // Runs a handler of the form under the event guard, then takes the form's state back.
    bool teclaEnCaja(int indice, int codigo, int shift);
    bool teclaEnLista(int codigo, int shift);
    void crearCajas();
    // Reads another slice of rows once the events waiting are handled, while rows are left.
    void seguirLeyendo();
    // A slice's length: a key waits at most about that long, and after each slice the list lays
    // out every row it holds, so short slices cost more the longer the result. The first ones
    // are short, so the window paints soon; once the list holds many rows, longer.
    static constexpr int kMilisegundosPorLectura = 15;
    static constexpr int kMilisegundosPorLecturaLarga = 40;
    static constexpr int kFilasParaLecturaLarga = 10000;
    static constexpr int kMilisegundosEsperandoMotor = 5;
    void colocar(QWidget* w, const Control& c);
    void aplicarTamano();
    // The form's size from the window's own (never below its minimum), laid out again.
    void tomarTamano();
    // Widens the columns narrower than their header's text or than a search box that shows a few
    // characters; true when one changed.
    bool anchosMinimos();
    // The form's height from the screen: room for every row, up to three quarters of the screen,
    // never below the design's height.
    void altoSegunPantalla();
    // The list's height in pixels for a number of rows, its header included.
    int altoLista(int filas) const;
    // Twips of the window's height around the list: above it, and below it down to the bottom.
    double alrededorDeLaLista() const;

    Lib_FrmCons3& form_;
    QWidget* picFields_;
    QLabel* lblFieldName_;
    QLabel* espera_;
    QTreeView* ListView1_;
    QScrollBar* HScroll1_;
    QScrollBar* VScroll_;
    QFrame* Frame1_;
    QPushButton* CmdNueva_;
    QPushButton* CmdCancelar_;
    QPushButton* CmdAceptar_;
    std::vector<QComboBox*> cajas_;
    QTimer* lectura_ = nullptr;
    bool sincronizando_ = false;
    double anchoAplicado_ = -1;
    double altoAplicado_ = -1;
    int anchoMinimoCaja_ = 0;
};
