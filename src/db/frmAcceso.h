#pragma once
#include "ui/operador.h"

#include <QString>
#include <memory>

class QDialog;

// The access dialog "Control de Acceso". The owner sets its public members, shows it
// modally through the Operador, and reads them back after it has hidden itself. The real
// window is built only when an Operador shows it, so a batch run never creates a widget.
class frmAcceso : public ui::Modal {
public:
    frmAcceso();
    ~frmAcceso() override;

    // Control contents: text boxes by their text, the platform combo by its selected index.
    QString TxtUserId;
    QString TxtUserPassword;
    QString TxtDbName;
    QString TxtServidor;
    int CboPlataformaDB = -1;  // 0 "SQL Server", 1 "ORACLE"
    bool Aceptar = false;

    QString title() const override;
    QDialog& dialog() override;

private:
    class Ventana;
    std::unique_ptr<Ventana> ventana_;
};
