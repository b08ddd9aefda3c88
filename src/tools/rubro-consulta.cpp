// rubro-consulta: one lookup of the library on a database, from the command line. It connects as
// rubro does, runs start-up, calls ConsultaSearch and prints what the user picked; it is also
// the example of how a caller of the library uses the lookup service.
#include "app/IniciarSistema.h"
#include "app/arranque.h"
#include "app/fin_programa.h"
#include "app/guardia.h"
#include "app/parametros.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_ClsCons3.h"
#include "lookup/Lib_FrmCons3.h"
#include "lookup/Lib_FrmCons3Tree.h"
#include "ui/console_operador.h"
#include "vb/text.h"
#include "ventanas/VentanaConsulta.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The parsed command line. error keeps the last problem found, and aceptar is the 1-based row or
// node chosen by --aceptar.
struct Orden {
    bool ayuda = false;
    QString error;
    bool arbol = false;
    bool checks = false;
    bool cantidades = false;
    bool grabarAnchos = false;
    bool sentencia = false;
    std::optional<int> aceptar;
    QString captura;
    QString campo, clave, busqueda, where, opcional, predeterminados;
    std::optional<QStringList> devolver;
    QString parametros;
    QString consulta;
};

// One option: its exact spelling, whether it takes the following argument as its value, and the
// function that stores it in Orden.
struct Opcion {
    QStringView nombre;
    bool conValor;
    void (*aplicar)(Orden&, const QString&);
};

const Opcion kOpciones[] = {
    {u"--arbol", false, [](Orden& o, const QString&) { o.arbol = true; }},
    {u"--checks", false, [](Orden& o, const QString&) { o.checks = true; }},
    {u"--cantidades", false, [](Orden& o, const QString&) { o.cantidades = true; }},
    {u"--grabar-anchos", false, [](Orden& o, const QString&) { o.grabarAnchos = true; }},
    {u"--sentencia", false, [](Orden& o, const QString&) { o.sentencia = true; }},
    {u"--ayuda", false, [](Orden& o, const QString&) { o.ayuda = true; }},
    {u"--help", false, [](Orden& o, const QString&) { o.ayuda = true; }},
    {u"-h", false, [](Orden& o, const QString&) { o.ayuda = true; }},
    {u"--campo", true, [](Orden& o, const QString& v) { o.campo = v; }},
    {u"--devolver", true, [](Orden& o, const QString& v) { o.devolver = v.split(u','); }},
    {u"--clave", true, [](Orden& o, const QString& v) { o.clave = v; }},
    {u"--busqueda", true, [](Orden& o, const QString& v) { o.busqueda = v; }},
    {u"--where", true, [](Orden& o, const QString& v) { o.where = v; }},
    {u"--opcional", true, [](Orden& o, const QString& v) { o.opcional = v; }},
    {u"--predeterminados", true, [](Orden& o, const QString& v) { o.predeterminados = v; }},
    {u"--captura", true, [](Orden& o, const QString& v) { o.captura = v; }},
    {u"--aceptar", true,
     [](Orden& o, const QString& v) {
         // "0", a negative number or non-numeric text leaves aceptar empty and sets the error
         // instead, so main refuses the run with exit status 2.
         bool ok = false;
         const int n = v.toInt(&ok);
         if (!ok || n < 1)
             o.error = u"--aceptar espera un número de fila desde 1: "_s + v;
         else
             o.aceptar = n;
     }},
};

// Scans the arguments once. "--" ends the options, and a lone "-" or any word without a leading
// '-' is positional. An unknown option or a missing value records an error but scanning goes on,
// so a later error overwrites an earlier one.
Orden leerOrden(const QStringList& argumentos) {
    Orden o;
    QStringList posicionales;
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        if (a == u"--"_s) {
            posicionales += argumentos.mid(i + 1);
            break;
        }
        if (!a.startsWith(u'-') || a == u"-"_s) {
            posicionales << a;
            continue;
        }
        const Opcion* op = nullptr;
        // Option names are compared exactly, so "--campo=X" is unknown. The form must be "--campo
        // X".
        for (const Opcion& x : kOpciones)
            if (a == x.nombre) op = &x;
        if (!op) {
            o.error = u"Opción desconocida: "_s + a;
            continue;
        }
        if (op->conValor && i + 1 >= argumentos.size()) {
            o.error = a + u" necesita un valor."_s;
            continue;
        }
        // A value is the next argument whatever it looks like: "--clave -x" sets clave to "-x" and
        // skips "-x" as an option.
        op->aplicar(o, op->conValor ? argumentos[++i] : QString());
    }
    // Help returns before the positional checks, so "--ayuda" alone is enough.
    if (o.ayuda) return o;
    // One positional is the table or SELECT, with empty connection parameters. Two are the
    // parameters and then the table or SELECT.
    if (posicionales.size() == 1) {
        o.consulta = posicionales[0];
    } else if (posicionales.size() == 2) {
        o.parametros = posicionales[0];
        o.consulta = posicionales[1];
    } else if (o.error.isEmpty()) {
        o.error = u"Indique los PARAMETROS de conexión y una TABLA o una sentencia SELECT."_s;
    }
    // A query of blanks only counts as missing.
    if (o.error.isEmpty() && vb::Trim(o.consulta).isEmpty()) o.error = u"Falta la TABLA o la sentencia SELECT."_s;
    if (o.error.isEmpty() && !o.captura.isEmpty() && !o.aceptar) o.error = u"--captura solo vale con --aceptar."_s;
    return o;
}

QString ayuda() {
    return u"Uso:\n"
           u"  rubro-consulta [opciones] PARAMETROS TABLA|SELECT\n"
           u"      Abre la consulta de la biblioteca sobre la tabla (o la sentencia) y escribe lo\n"
           u"      elegido: ValorDevuelto en la primera línea y cada uno de Valores en las siguientes.\n"
           u"      PARAMETROS es la cadena de rubro (@Server=...;@DbName=...;@Usuario=...;); sin\n"
           u"      @Server se piden los datos de conexión.\n\n"
           u"Opciones:\n"
           u"  --arbol               la ventana de árbol en lugar de la lista\n"
           u"  --checks              casillas para elegir varias filas\n"
           u"  --campo CAMPO         la columna cuyo valor se devuelve (CampoDevuelto)\n"
           u"  --devolver A,B        las columnas que se devuelven de la fila elegida (CmpsDevueltos)\n"
           u"  --clave TEXTO         texto inicial de la primera caja de búsqueda\n"
           u"  --busqueda CAMPO      columna por la que se ordena y se busca (CampoBusqueda)\n"
           u"  --where COND          filtro adicional de las consultas del catálogo\n"
           u"  --opcional SELECT     sentencia en lugar de descubrir las columnas\n"
           u"  --predeterminados T   valores cuyas filas empiezan marcadas\n"
           u"  --cantidades          carga de cantidades en la lista\n"
           u"  --grabar-anchos       la lista guarda los anchos de sus columnas al cerrarse, en\n"
           u"                        CONSULTASLEN.VLM de la carpeta de la aplicación (GrabarCfg)\n"
           u"  --sentencia           escribe la sentencia que recibiría la ventana y el campo de\n"
           u"                        búsqueda, sin abrir ninguna ventana\n"
           u"  --aceptar N           sin pantalla: elige la fila N (en el árbol, el nodo N; la raíz\n"
           u"                        es 1), la marca con --checks y acepta\n"
           u"  --captura ARCHIVO     con --aceptar, guarda una imagen PNG de la ventana antes de aceptar\n"
           u"  --ayuda               esta ayuda\n\n"
           u"Con --sentencia y --aceptar los PARAMETROS deben indicar @Server.\n"
           u"Estado de salida: 0 aceptada, 1 cancelada (o la tabla no tiene consulta configurada),\n"
           u"2 sin conexión o argumentos inutilizables.\n"_s;
}

// Writes the UTF-8 bytes straight to the stream, so accented text comes out the same whatever the
// locale.
void escribir(std::FILE* f, const QString& texto) {
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), f);
}

// The Operador of --aceptar: prompts go to standard error and are answered at once, as in a
// batch run; a lookup window is built (offscreen), its row or node N picked, and Accept pressed.
class OperadorAceptar : public ui::ConsoleOperador {
public:
    // Keeps a reference to the Orden that main owns. main lives longer than this operator, so the
    // reference stays valid.
    OperadorAceptar(const Orden& orden) : orden_(orden) {}

    // Only the two lookup windows are played. Any other modal goes to the console operator.
    void ShowModal(ui::Modal& forma) override {
        auto* lista = dynamic_cast<Lib_FrmCons3*>(&forma);
        auto* arbol = dynamic_cast<Lib_FrmCons3Tree*>(&forma);
        if (!lista && !arbol) return ui::ConsoleOperador::ShowModal(forma);
        ui::Modal::Vista& vista = ventanas::vistaDe(forma);
        auto* dialogo = dynamic_cast<QDialog*>(&vista);
        // Once the window runs, loaded: the user's part.
        QTimer::singleShot(0, dialogo, [this, dialogo, lista, arbol] {
            const bool elegida = lista ? elegirFila(*lista) : elegirNodo(*arbol);
            // The rows read just now shown, as the window does after each of its events.
            if (auto* ventana = dynamic_cast<VentanaConsulta*>(dialogo)) ventana->sincronizar();
            // A capture is saved only when a row or node was chosen. If saving fails it is
            // reported, but the run goes on.
            if (elegida && !orden_.captura.isEmpty() && !dialogo->grab().save(orden_.captura))
                escribir(stderr, u"No se pudo guardar la captura en "_s + orden_.captura + u'\n');
            // When nothing was chosen, Cancel is pressed, so a missing row ends like a cancelled
            // lookup.
            dialogo->findChild<QPushButton*>(elegida ? u"CmdAceptar"_s : u"CmdCancelar"_s)->click();
        });
        // Blocks until the button clicked above closes the window.
        vista.mostrarModal();
    }

private:
    bool elegirFila(Lib_FrmCons3& f) {
        // Converts the 1-based --aceptar to a 0-based row, so --aceptar 1 is row 0.
        const int n = *orden_.aceptar - 1;
        f.TerminarLectura();  // the row asked for may be past those the window showed first
        if (n >= f.ListView1.cantidadFilas()) {
            escribir(stderr, u"La lista no tiene la fila "_s + QString::number(n + 1) + u".\n"_s);
            return false;
        }
        f.seleccionarFila(n);
        if (orden_.checks) f.ListView1.setData(f.ListView1.index(n, 0), Qt::Checked, Qt::CheckStateRole);
        return true;
    }
    bool elegirNodo(Lib_FrmCons3Tree& f) {
        // Nodes are counted from 0 here, so --aceptar 1 asks for node 0, the root.
        ArbolNodos::Nodo* nodo = f.TreeV.nodo(*orden_.aceptar - 1);
        if (!nodo) {
            escribir(stderr, u"El árbol no tiene el nodo "_s + QString::number(*orden_.aceptar) + u".\n"_s);
            return false;
        }
        f.seleccionarNodo(nodo);
        // As a click on its box: the mark goes down to the node's descendants.
        if (orden_.checks) f.TreeV.setData(f.TreeV.indiceDe(nodo), Qt::Checked, Qt::CheckStateRole);
        return true;
    }

    const Orden& orden_;
};

}  // namespace

int main(int argc, char** argv) {
    // The password leaves the visible command line before anything else.
    QStringList argumentos;
    // The arguments are copied before OcultarClaveEnArgumentos touches argv, so the copy still
    // holds the password.
    for (int i = 1; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
    OcultarClaveEnArgumentos(argc, argv);

    const Orden orden = leerOrden(argumentos);
    if (orden.ayuda) {
        escribir(stdout, ayuda());
        return 0;
    }
    if (!orden.error.isEmpty()) {
        escribir(stderr, orden.error + u'\n' + ayuda());
        return 2;
    }
    // Both modes need the connection in the parameters, because no one is there to answer the
    // connection prompt that start-up would show without @Server.
    const bool sinPantalla = orden.sentencia || orden.aceptar;
    if (sinPantalla && vb::Trim(LeerParametro(orden.parametros, u"@Server"_s)).isEmpty()) {
        escribir(stderr, u"Falta el servidor: indique @Server=...; (rubro-consulta --ayuda muestra el uso).\n"_s);
        return 2;
    }

    // --sentencia needs no window at all; --aceptar builds its window offscreen.
    if (orden.aceptar) qputenv("QT_QPA_PLATFORM", "offscreen");
    // --sentencia runs without any GUI, so a plain core application is enough. The other modes
    // build windows.
    std::unique_ptr<QCoreApplication> app;
    if (orden.sentencia)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(u"Rubro"_s);

    std::unique_ptr<ui::Operador> operador;
    // Each batch mode installs its own operator. The interactive mode installs the program's
    // windows instead.
    if (orden.aceptar) {
        ventanas::registrarVistas();
        operador = std::make_unique<OperadorAceptar>(orden);
    } else if (orden.sentencia) {
        operador = std::make_unique<ui::ConsoleOperador>();
    } else {
        ventanas::instalar();
    }
    if (operador) ui::setOperador(operador.get());
    // Declared after operador, so it is destroyed first: the global operator is cleared before the
    // object it points to is deleted.
    struct Restaurar {
        ~Restaurar() { ui::setOperador(nullptr); }
    } restaurar;

    try {
        // FinDelPrograma means start-up ended the program, for example when the connection prompt
        // is refused. That exits with status 2.
        ProtegerEvento([&] { IniciarSistema(Arranque::conCadena(orden.parametros)); });
    } catch (const FinDelPrograma&) { return 2; }
    // Start-up can return without an open connection, so the state is checked before any lookup.
    if (!db().gOpenFlag || !db().gCnn || db().gCnn->State() != ado::adStateOpen) {
        escribir(stderr, u"No se pudo abrir la conexión con la base de datos.\n"_s);
        return 2;
    }

    // A caller of the library: set the service's members, give the arguments, run the lookup.
    Lib_ClsCons3& servicio = clsCons3();
    servicio.Checks = orden.checks;
    servicio.CampoDevuelto = orden.campo;
    servicio.UsaCantidades = orden.cantidades;
    servicio.GrabarCfg = orden.grabarAnchos;
    ArgumentosConsulta argumentosConsulta;
    argumentosConsulta.Clave = orden.clave;
    argumentosConsulta.CampoBusqueda = orden.busqueda;
    argumentosConsulta.Where = orden.where;
    argumentosConsulta.SentenciaOpcional = orden.opcional;
    argumentosConsulta.TreeView = orden.arbol;
    argumentosConsulta.ValoresDefault = orden.predeterminados;
    // Each name is trimmed, so "--devolver A, B" returns columns A and B.
    if (orden.devolver) {
        argumentosConsulta.CmpsDevueltos = vb::NewCollection();
        for (const QString& c : *orden.devolver) argumentosConsulta.CmpsDevueltos->Add(vb::Variant(vb::Trim(c)));
    }

    if (orden.sentencia) {
        const std::optional<QString> s =
            servicio.ArmarSentencia(orden.consulta, argumentosConsulta.CampoBusqueda, argumentosConsulta.Where,
                                    argumentosConsulta.SentenciaOpcional);
        if (!s) {
            escribir(stderr, u"Debe configurar la consulta para esta tabla\n"_s);
            return 1;
        }
        // Prints the statement, then the search field as argumentosConsulta holds it after the
        // call.
        escribir(stdout, *s + u'\n' + argumentosConsulta.CampoBusqueda + u'\n');
        return 0;
    }

    // A lookup that opens no window leaves this collection in place.
    const vb::CollectionRef sinVentana = vb::NewCollection();
    servicio.Valores = sinVentana;
    try {
        servicio.ConsultaSearch(orden.consulta, argumentosConsulta);
    } catch (const FinDelPrograma& fin) { return fin.codigo; }
    if (!servicio.Valores || servicio.Valores == sinVentana) return 1;

    const vb::Variant& valor = servicio.ValorDevuelto;
    // First line: ValorDevuelto. Then one line per item of Valores, counted from 1. A Null value
    // prints as an empty line, so the positions stay in step.
    QString salida = (valor.isNull() ? QString() : valor.toText()) + u'\n';
    for (int i = 1; i <= servicio.Valores->Count(); ++i) {
        const vb::Variant& v = servicio.Valores->Item(i);
        salida += (v.isNull() ? QString() : v.toText()) + u'\n';
    }
    escribir(stdout, salida);
    return 0;
}
