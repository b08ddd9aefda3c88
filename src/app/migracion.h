#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

struct OpcionesMigracion {
    bool simular = false;  // do everything, then roll back
    bool listar = false;   // keep every change (old, new) and the codes that end up repeated
    // Called now and then with the records visited so far and the total.
    std::function<void(long visitadas, long total)> progreso;
};

struct ResultadoMigracion {
    long leidas = 0;
    long cambiadas = 0;
    std::vector<std::pair<QString, QString>> cambios;
    QStringList repetidos;  // codes that would be equal to another account's code afterwards
};

// Rewrites every account code of MA_CUENTAS of five or more characters without its third and
// fourth characters, in one transaction on the shared connection. On any failure everything is
// rolled back and the error is raised again, saying that no account was changed.
ResultadoMigracion MigrarCuentas(const OpcionesMigracion& opciones = {});

// The new code of one account, "" when it stays as it is.
QString NuevoCodigo(const QString& codigo);
