#pragma once
#include "migracion/referencias.h"
#include "migracion/tabla_cuentas.h"

#include <QStringList>
#include <vector>

// The places the operator chose to update with MA_CUENTAS. Each name is one of:
//   TABLA.COLUMNA                 a column found (a declared key or a column named as an account);
//                                 SQL Server tables may carry their schema, "dbo.LINEAS.CUENTA"
//   TA_CONFIGURACION.VALOR        every setting found
//   TA_CONFIGURACION:CLAVE        the one setting of that key
// Letter case is ignored. Names are only matched against what the search found: nothing of them
// reaches a statement. Marks the chosen places `elegida` (a chosen key no longer blocks the run)
// and raises a Spanish vb::Error, before anything is written, for a name that is not one of them,
// for a key that already follows MA_CUENTAS in cascade, and on Oracle, which cannot update them.
void ElegirReferencias(std::vector<Referencia>& referencias, const QStringList& nombres, Motor motor);

// The list an operator types, "A.B,C.D": split at commas, blanks around each name left out.
QStringList NombresDeReferencias(const QString& lista);

// How a place is chosen by name (the inverse of the above): "TABLA.COLUMNA" or "TA_CONFIGURACION:CLAVE".
QString NombreDeReferencia(const Referencia& r);
