#pragma once
// Resets the process-wide state of the access class (header only: tests that use it link db).
#include "db/DB_Dll.h"

inline void ReiniciarConexion() {
    DB_Dll& d = db();
    if (d.gCnn && d.gCnn->State() != 0) d.gCnn->Close();
    d.gCnn.reset();
    d.gOpenFlag = false;
    d.gEsAdmin = false;
    for (QString* s :
         {&d.gProveedor, &d.gServidor, &d.gDbName, &d.gUsuario, &d.gUserPassWord, &d.gConnString, &d.gExtended})
        s->clear();
}
