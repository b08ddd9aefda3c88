#pragma once
#include "app/frmVistaPrevia.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTableView;

// The window of the preview: counts, collisions on top, the other places that hold codes, and a read-only table of every change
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
    // The collisions' and the references' boxes, each as tall as its text.
    void ajustarCajas();
    static void ajustarAlto(QPlainTextEdit* caja);
    frmVistaPrevia& form_;
    QLabel* resumen_;
    QPlainTextEdit* colisiones_;
    QGroupBox* referencias_;
    QPlainTextEdit* textoReferencias_;
    QTableView* cambios_;
};
