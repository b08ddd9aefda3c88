/*
 * Supplies the access dialog's window title, Control de Acceso.
 */
#include "db/frmAcceso.h"

using namespace Qt::StringLiterals;

QString frmAcceso::title() const { return u"Control de Acceso"_s; }
