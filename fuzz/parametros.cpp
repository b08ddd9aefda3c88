// The parameter string and the command line: the reader of "@Key=value;" items, the reading of
// options, and the blanking of the password in the process's arguments.
#include "app/arranque.h"
#include "app/parametros.h"
#include "comun.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString s = fuzz::texto(data, size);
    const ParametrosInicio p = LeerParametros(s);
    for (const QString* v : {&p.servidor, &p.baseDatos, &p.usuario, &p.contrasena, &p.caja}) {
        fuzz::exigir(!v->contains(u'='), "un valor no conserva ningún \"=\"");
        fuzz::exigir(!v->startsWith(u' ') && !v->endsWith(u' '), "un valor queda sin blancos en los extremos");
    }
    ExtraerServidor(p.servidor);
    LeerArranque(s.split(u'\n'));

    // The arguments are the input split at NUL bytes; after blanking, only bytes of password
    // values may have changed, each into '*', and every argument keeps its length.
    std::vector<std::string> originales;
    std::string actual;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            originales.push_back(actual);
            actual.clear();
        } else {
            actual.push_back(static_cast<char>(data[i]));
        }
    }
    originales.push_back(actual);
    std::vector<std::vector<char>> memoria;
    for (const std::string& a : originales) memoria.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    std::vector<char*> argv{const_cast<char*>("rubro")};
    for (auto& m : memoria) argv.push_back(m.data());
    argv.push_back(nullptr);
    OcultarClaveEnArgumentos(static_cast<int>(argv.size()) - 1, argv.data());
    for (std::size_t n = 0; n < originales.size(); ++n) {
        fuzz::exigir(std::strlen(memoria[n].data()) == originales[n].size(), "cada argumento conserva su largo");
        for (std::size_t k = 0; k < originales[n].size(); ++k)
            fuzz::exigir(memoria[n][k] == originales[n][k] || memoria[n][k] == '*', "solo se tapan bytes con '*'");
    }
    const std::string unido = [&] {
        std::string u;
        for (auto& m : memoria) u += std::string(m.data()) + ' ';
        return u;
    }();
    for (std::size_t pos = 0; (pos = unido.find("@Password=", pos)) != std::string::npos; ++pos) {
        for (std::size_t k = pos + 10; k < unido.size() && unido[k] != ';' && unido[k] != ' '; ++k)
            fuzz::exigir(unido[k] == '*', "no queda ningún carácter de la contraseña a la vista");
    }
    fuzz::exigirLineal(data, size, s, [](const QString& x) { LeerParametros(x); });
    return 0;
}
