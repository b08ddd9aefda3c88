#pragma once
#include "app/frmVistaPrevia.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTableView;

// The window of the preview: counts, collisions on top, and a read-only table of every change
// over the form's model (a million rows cost no widget each).
class VentanaVistaPrevia : public QDialog, public ui::Modal::Vista {
public:
    explicit VentanaVistaPrevia(frmVistaPrevia& form);
    void mostrarModal() override;
    // Loads the form's texts into the window.
    void cargar();

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void ajustarColisiones();
    frmVistaPrevia& form_;
    QLabel* resumen_;
    QPlainTextEdit* colisiones_;
    QTableView* cambios_;
};
