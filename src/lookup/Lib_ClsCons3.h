#pragma once
#include "vb/collection.h"
#include "vb/variant.h"

#include <QString>

// The lookup service: callers set its public members, run a lookup and read back what
// the user picked. Its stock and LIKE settings are read from the configuration once,
// when the object is created.
class Lib_ClsCons3 {
public:
    // Reads its configuration keys; no trap: a failure passes to the creator.
    Lib_ClsCons3();

    vb::Variant StkNivel1;
    vb::Variant StkNivel2;
    vb::Variant StkNivel3;
    vb::Variant StkNivel4;
    QString MuestraStock;
    vb::CollectionRef CmpsDevueltos;
    vb::CollectionRef Valores;
    vb::CollectionRef Cantidades;  // none until a list lookup hands one back
    bool Checks = false;
    vb::Variant ValorDevuelto;
    QString gConnString;
    QString gRutaMascaraConsultas;
    bool gUsarMascarasConsultas = false;
    bool UsaCantidades = false;
    QString CampoDevuelto;

    // The LIKE setting handed to the list window ("UsaConsultaLIKE" = "SI").
    bool UsaConsultaLIKE() const { return usaConsultaLIKE_; }

private:
    bool usaConsultaLIKE_ = false;
};

// The one shared service, created on first use (so after start-up has opened the connection).
Lib_ClsCons3& clsCons3();
