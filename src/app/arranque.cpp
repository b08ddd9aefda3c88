#include "app/arranque.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Opcion {
    QStringView nombre;
    void (*aplicar)(Arranque&);
    bool soloLotes;  // meaningless in a window run: ignored there with a warning
    // Takes the next argument, kept here; `falta` says what is missing without it.
    QString Arranque::*valor = nullptr;
    QStringView falta = {};
};

// Help wins over everything; two different actions are an error.
void verbo(Arranque& a, Arranque::Verbo v) {
    using V = Arranque::Verbo;
    if (a.verbo == V::Ayuda) return;
    if (v != V::Ayuda && a.verbo != V::Ventana && a.verbo != v)
        a.error = u"Indique una sola acción: --ejecutar, --simular o --deshacer."_s;
    a.verbo = v;
}

const Opcion kOpciones[] = {
    {u"--ejecutar", [](Arranque& a) { verbo(a, Arranque::Verbo::Ejecutar); }, false},
    {u"--simular", [](Arranque& a) { verbo(a, Arranque::Verbo::Simular); }, false},
    {u"--ayuda", [](Arranque& a) { verbo(a, Arranque::Verbo::Ayuda); }, false},
    {u"--help", [](Arranque& a) { verbo(a, Arranque::Verbo::Ayuda); }, false},
    {u"-h", [](Arranque& a) { verbo(a, Arranque::Verbo::Ayuda); }, false},
    {u"--clave-stdin", [](Arranque& a) { a.claveDeEntrada = true; }, true},
    {u"--repetir", [](Arranque& a) { a.repetir = true; }, true},
    {u"--deshacer", [](Arranque& a) { verbo(a, Arranque::Verbo::Deshacer); }, false, &Arranque::diario,
     u" necesita el diario de la modificación que se quiere deshacer."},
    {u"--referencias", [](Arranque&) {}, true, &Arranque::referencias,
     u" necesita los lugares que se actualizan, como TABLA.COLUMNA[,...]."},
};

const Opcion* opcion(const QString& argumento) {
    for (const Opcion& o : kOpciones)
        if (argumento == o.nombre) return &o;
    return nullptr;
}

bool esOpcion(const QString& argumento) { return argumento.startsWith(u"--"_s) || argumento == u"-h"_s; }

}  // namespace

Arranque Arranque::conCadena(const QString& cadena) {
    Arranque a;
    a.cadena = cadena;
    return a;
}

Arranque LeerArranque(const QStringList& argumentos) {
    Arranque a;
    QStringList items, desconocidas, soloLotes;
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        const QString& arg = argumentos[i];
        if (!esOpcion(arg)) {
            items << arg;
        } else if (const Opcion* o = opcion(arg)) {
            o->aplicar(a);
            if (o->soloLotes) soloLotes << arg;
            if (o->valor) {
                if (i + 1 < argumentos.size() && !esOpcion(argumentos[i + 1]))
                    a.*(o->valor) = argumentos[++i];
                else if (a.error.isEmpty())
                    a.error = arg + o->falta.toString();
            }
        } else {
            desconocidas << arg;
        }
    }
    a.cadena = items.join(u' ');
    if (a.lotes()) {
        if (!desconocidas.isEmpty() && a.error.isEmpty()) a.error = u"Opción desconocida: "_s + desconocidas.first();
    } else if (a.verbo == Arranque::Verbo::Ventana) {
        a.claveDeEntrada = false;
        for (const QString& o : desconocidas) a.avisos << u"rubro: se ignora la opción desconocida "_s + o;
        for (const QString& o : soloLotes)
            a.avisos << u"rubro: se ignora "_s + o + u", que solo vale con --ejecutar o --simular"_s;
    }
    return a;
}

void OcultarClaveEnArgumentos(int argc, char** argv) {
    if (argc < 2 || !argv) return;
    // The arguments as the parameter string sees them: one byte sequence, a blank between
    // arguments; each byte remembers where it lives (nullptr for the joining blanks).
    std::string unido;
    std::vector<char*> lugar;
    for (int n = 1; n < argc; ++n) {
        if (!argv[n]) continue;
        if (!unido.empty()) {
            unido.push_back(' ');
            lugar.push_back(nullptr);
        }
        for (char* c = argv[n]; *c; ++c) {
            unido.push_back(*c);
            lugar.push_back(c);
        }
    }
    std::string minusculas = unido;
    for (char& c : minusculas)  // ASCII only: the key is ASCII, and no locale may change a byte
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::string_view kClave = "@password";
    for (std::size_t pos = minusculas.find(kClave); pos != std::string::npos; pos = minusculas.find(kClave, pos + 1)) {
        std::size_t k = pos + kClave.size();
        if (k < unido.size() && unido[k] == '=') ++k;  // the item keeps its shape: "@Password=***;"
        for (; k < unido.size() && unido[k] != ';'; ++k)
            if (lugar[k]) *lugar[k] = '*';
    }
}

QString Ayuda() {
    return u"Uso:\n"
           u"  rubro [@Server=SERVIDOR;@DbName=BASE;@Usuario=USUARIO;@Password=CLAVE;...]\n"
           u"      Abre la ventana; sin @Server pide los datos de conexión.\n"
           u"  rubro --ejecutar @Server=...;@DbName=...;@Usuario=...;[@Password=...;]\n"
           u"      Modifica los códigos de MA_CUENTAS sin ventana y dice cuántas cuentas leyó y cambió.\n"
           u"  rubro --simular @Server=...;...\n"
           u"      Hace todo sin guardar nada: lista cada cambio como «anterior<TAB>nuevo» y cada\n"
           u"      código que quedaría repetido como «REPETIDO<TAB>nuevo<TAB>anterior1,anterior2».\n"
           u"  rubro --deshacer DIARIO @Server=...;...\n"
           u"      Devuelve a las cuentas los códigos anteriores anotados en DIARIO (un archivo de\n"
           u"      migraciones/ en la carpeta de la aplicación), si ninguna cambió desde entonces.\n"
           u"  rubro --ayuda\n"
           u"      Muestra esta ayuda.\n\n"
           u"Opciones de --ejecutar, --simular y --deshacer:\n"
           u"  --clave-stdin   lee la contraseña de la primera línea de la entrada estándar, para\n"
           u"                  que no quede en la línea de órdenes.\n"
           u"  --repetir       con --ejecutar: modifica los códigos aunque la base ya haya sido migrada\n"
           u"                  (según la anotación que la migración deja en TA_CONFIGURACION).\n"
           u"  --referencias TABLA.COLUMNA[,...]\n"
           u"                  con --ejecutar o --simular: actualiza también esos lugares, de los que\n"
           u"                  listan las líneas REFERENCIA, en la misma transacción (y --deshacer los\n"
           u"                  restaura). TA_CONFIGURACION.VALOR elige todas las configuraciones\n"
           u"                  halladas; TA_CONFIGURACION:CLAVE, solo la de esa clave.\n\n"
           u"@Server=(sqlite) abre el archivo SQLite nombrado por @DbName; @Server=#ORIGEN usa Oracle.\n"
           u"Cada ejecución que cambia códigos deja un diario en migraciones/ y dice dónde.\n"
           u"Estado de salida: 0 terminado; 1 la modificación se rechazó (códigos que quedarían\n"
           u"repetidos, base ya migrada, cuentas cambiadas desde el diario, un diario que no es el\n"
           u"de la base) o falló y se deshizo: no cambió ninguna cuenta; 2 sin conexión, carpeta de\n"
           u"la aplicación, argumentos o diario inutilizables; 3 los códigos cambiaron (o se\n"
           u"restauraron) y la base lo registra, pero no se pudo marcar el diario.\n"_s;
}
