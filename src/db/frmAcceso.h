#pragma once
#include "ui/operador.h"

#include <QString>

// The access dialog "Control de Acceso". The owner sets its public members, shows it
// modally through the Operador, and reads them back after it has hidden itself. Its real
// window is built by the widget layer only when an Operador shows it.
class frmAcceso : public ui::Modal {
public:
    // Control contents: text boxes by their text, the platform combo by its selected index.
    QString TxtUserId;
    QString TxtUserPassword;
    QString TxtDbName;
    QString TxtServidor;
    int CboPlataformaDB = -1;  // 0 "SQL Server", 1 "ORACLE", 2 "SQLite (archivo)"
    bool Aceptar = false;

    QString title() const override;
};
