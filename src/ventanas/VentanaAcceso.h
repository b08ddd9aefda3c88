#pragma once
#include "db/frmAcceso.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

// The window of the access dialog. Its controls carry the names the rest of the library (and
// the tests) use; it copies the form's members in when shown and out when a button hides it.
class VentanaAcceso : public QDialog, public ui::Modal::Vista {
public:
    explicit VentanaAcceso(frmAcceso& form);

    void mostrarModal() override;
    // Asks for an SQLite file ("" when cancelled); tests put their own chooser here.
    std::function<QString(QWidget* padre)> elegirArchivo;
    // The chooser of an SQLite file: Qt's file dialog, in Spanish and wide enough for its
    // columns, opened on the folder of `actual`.
    static QString elegirArchivoSQLite(QWidget* padre, const QString& actual);
    // Copies the owner's members into the controls and centres the window (Form_Load).
    void cargar();

protected:
    // The close box counts as cancel.
    void reject() override;

private:
    static QLineEdit* campo(const QString& name, const QFont& font, QWidget* parent);
    void copiar();
    void bcAceptar_Click();
    void bcCancelar_Click();
    void CboPlataformaDB_Click();
    void bcExaminar_Click();

    frmAcceso& form_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* db_;
    QLineEdit* server_;
    QComboBox* platform_;
    QPushButton* examinar_;
};
