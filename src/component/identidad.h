#pragma once
#include <QString>

// Two identity strings of the workstation, stable between runs: host name and login name.
class Identidad {
public:
    QString PrimerIdentificador() const;
    QString SegundoIdentificador() const;
};
