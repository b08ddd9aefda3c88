// The connection-text parser: any text parses; the items it gives, written back by the text's
// own quoting rules (and by ODBC's braces), parse to the same items, so no value can carry
// another key; and the masked text shows no password value.
#include "ado/connection_text.h"
#include "ado/odbc/connect.h"
#include "ado/odbc/errors.h"
#include "ado/odbc/sql.h"
#include "ado/odbc/types.h"
#include "comun.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString texto = fuzz::texto(data, size);
    const ado::ConnectionText leido = ado::ConnectionText::parse(texto);

    QString escrito;
    for (const auto& [clave, valor] : leido.items()) {
        // A key keeps its own rules (it cannot hold "=" or ";"); those the writer never makes are skipped.
        if (clave.contains(u'=') || clave.contains(u';') || clave.trimmed() != clave || clave.isEmpty()) return 0;
        escrito += ado::ConnectionText::item(clave, valor);
        const ado::ConnectionText llaves = ado::ConnectionText::parse(ado::odbc::connectItem(clave, valor));
        fuzz::exigir(llaves.items().size() == 1 && llaves.items().front() == qMakePair(clave, valor),
                     "un valor entre llaves de ODBC se vuelve a leer igual");
    }
    const ado::ConnectionText releido = ado::ConnectionText::parse(escrito);
    fuzz::exigir(releido.items() == leido.items(), "lo escrito se vuelve a leer igual");

    const QString enmascarado = leido.masked();
    for (const auto& [clave, valor] : leido.items())
        if (ado::ConnectionText::isPasswordKey(clave) && valor.size() >= 4 && !valor.contains(u"****"_s))
            fuzz::exigir(!ado::ConnectionText::parse(enmascarado).items().contains({clave, valor}),
                         "el texto enmascarado no muestra ninguna contraseña");
    fuzz::exigirLineal(data, size, texto, [](const QString& x) { ado::ConnectionText::parse(x); });
    return 0;
}
