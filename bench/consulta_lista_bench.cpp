// The list lookup window, offscreen, on a SQLite view of six columns:
//  - 1,000 rows: the time to load them into the window until they are shown, against filling a
//    bare QTreeWidget from the same query in the same run (goal: at most 1.5 times);
//  - 100,000 rows (TopConsArt 100000): how soon the window paints (goal: within 100 ms; the
//    engine sorts in the background meanwhile) and then its first rows, the time until every row
//    is read, against the same rows in a bare QTreeWidget (goal: at most 0.5 times), the
//    process's peak memory (goal: under 70 MB), how long a key press takes as soon as the window
//    shows, and afterwards (typing into a search box, moving in the list, sorting).
// Each part runs in a child process of its own, so its memory is its own; the children hand
// their figures to the parent, which compares them.
#include "medida.h"
#include "ado/cells.h"
#include "ado/recordset.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_ClsCons3.h"
#include "lookup/Lib_FrmCons3.h"
#include "ventanas/VentanaCons3.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;
using medida::exec;
using medida::mediana;
using medida::ms;
using medida::Reloj;

namespace {

void crear(const std::string& path, int filas) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    exec(db,
         "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(255), VALORAUX VARCHAR(255));"
         "INSERT INTO TA_CONFIGURACION VALUES ('TopConsArt', '100000', '');"
         "CREATE TABLE ARTICULOS_BASE (CODIGO VARCHAR(12) COLLATE NOCASE, DESCRIPCION VARCHAR(60) COLLATE NOCASE,"
         " MARCA VARCHAR(30) COLLATE NOCASE, RUBRO VARCHAR(30) COLLATE NOCASE, PRECIO NUMERIC, UNIDAD VARCHAR(10));"
         "CREATE VIEW V_LISTA AS SELECT CODIGO, DESCRIPCION, MARCA, RUBRO, PRECIO, UNIDAD FROM ARTICULOS_BASE;");
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(filas) +
                 ") INSERT INTO ARTICULOS_BASE SELECT printf('C%07d', i), 'Artículo de prueba número ' || i,"
                 " 'Marca ' || (i % 97), 'Rubro ' || (i % 13), round(i * 1.37, 2), 'u.' FROM n;");
    sqlite3_close(db);
}

long picoKb() {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind("VmHWM:", 0) == 0) return std::stol(linea.substr(6));
    return -1;
}

void conectar(const std::string& path) {
    DB_Dll& d = db();
    d.gEsAdmin = true;
    d.Cnn().Open(u"PROVIDER=SQLOLEDB;Server=(sqlite);Database="_s + QString::fromStdString(path) + u";UId=admin;"_s);
    d.gOpenFlag = true;
}

// The baseline: the same query through the same data-access layer into a bare QTreeWidget.
double llenarArbolSimple(const QString& sql) {
    const auto t0 = Reloj::now();
    QTreeWidget w;
    ado::Recordset rs;
    rs.Open(sql, db().gCnn);
    const int campos = rs.FieldCount();
    QStringList encabezados;
    for (int i = 0; i < campos; ++i) encabezados << rs.Fields(i).Name();
    w.setHeaderLabels(encabezados);
    QList<QTreeWidgetItem*> items;
    while (!rs.Eof()) {
        QStringList textos;
        for (int i = 0; i < campos; ++i) textos << rs.Fields(i).Value().toText();
        items << new QTreeWidgetItem(textos);
        rs.MoveNext();
    }
    rs.Close();
    w.addTopLevelItems(items);
    w.show();
    QApplication::processEvents();
    w.repaint();
    return ms(t0);
}

struct Carga {
    double ventana = 0;  // the window shown and painted (empty while the engine still sorts)
    double primera = 0;  // its first rows painted
    double total = 0;    // every row read and the window painted again
};

// The window: the form loaded with the statement, its window built, shown and painted; then
// the events run until the rest of the rows are read.
Carga cargarVentana(Lib_FrmCons3& f, const QString& sql, const std::function<void()>& mientras = {}) {
    const auto t0 = Reloj::now();
    Carga c;
    f.SQL = sql;
    auto& v = dynamic_cast<VentanaCons3&>(ventanas::vistaDe(f));
    v.cargar();
    v.show();
    QApplication::processEvents();
    v.repaint();
    c.ventana = ms(t0);
    if (mientras) mientras();
    // As the window's own modal loop does: asleep until an event comes, so the engine's thread
    // has the processor to itself.
    while (f.EsperandoMotor()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    v.repaint();
    c.primera = ms(t0);
    while (f.LeyendoFilas()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    v.repaint();
    c.total = ms(t0);
    return c;
}

// A figure a child hands to the parent, through a file of the run's folder.
void entregar(const std::string& nombre, double valor) {
    std::ofstream(fs::path(std::getenv("RUBRO_CARPETA")) / nombre) << valor;
}
double recibir(const fs::path& dir, const std::string& nombre) {
    double valor = 0;
    std::ifstream(dir / nombre) >> valor;
    return valor;
}

int milFilas(const std::string& path) {
    conectar(path);
    const QString sql =
        u"SELECT TOP 1000 CODIGO, DESCRIPCION, MARCA, RUBRO, PRECIO, UNIDAD FROM V_LISTA ORDER BY "
        u"DESCRIPCION"_s;
    std::vector<double> base, ventana;
    llenarArbolSimple(sql);  // warm-up: fonts, styles, the file's pages
    {
        Lib_FrmCons3 f;
        cargarVentana(f, sql);
        f.Form_Unload();
    }
    for (int i = 0; i < 7; ++i) {
        base.push_back(llenarArbolSimple(sql));
        Lib_FrmCons3 f;
        ventana.push_back(cargarVentana(f, sql).total);
        f.Form_Unload();
    }
    const double b = mediana(base), v = mediana(ventana);
    std::printf("1.000 filas de 6 columnas: ventana %.1f ms, QTreeWidget %.1f ms: %.2f veces (meta: 1,5 como máximo)\n",
                v, b, v / b);
    return 0;
}

int cienMilFilas(const std::string& path) {
    conectar(path);
    // The statement the lookup service builds with a TopConsArt of 100000.
    Lib_ClsCons3 servicio;
    QString campo, where;
    const QString sql = *servicio.ArmarSentencia(u"V_LISTA"_s, campo, where, {});
    // The engine's own share: the statement sorts every row before it gives the first one; and
    // every row read into a compact store with nothing else, the least a window could take.
    auto t0 = Reloj::now();
    {
        ado::Recordset rs;
        rs.setCursorLocation(ado::adUseServer);
        rs.Open(sql, db().gCnn);
    }
    const double motor = ms(t0);
    t0 = Reloj::now();
    {
        ado::Recordset rs;
        rs.setCursorLocation(ado::adUseServer);
        rs.Open(sql, db().gCnn);
        ado::Cells filas(rs.FieldCount());
        for (; !rs.Eof(); rs.MoveNext()) rs.appendRow(filas);
    }
    const double motorTodas = ms(t0);
    {
        // Fonts and styles loaded once, as in a program whose main window is already shown.
        Lib_FrmCons3 calentar;
        cargarVentana(calentar, u"SELECT TOP 10 CODIGO, DESCRIPCION FROM V_LISTA"_s);
        calentar.Form_Unload();
    }
    const long antes = picoKb();
    Lib_FrmCons3 f;
    auto& v = dynamic_cast<VentanaCons3&>(ventanas::vistaDe(f));
    // While the rows are still being read: an arrow key in the list.
    double durante = -1;
    const Carga carga = cargarVentana(f, sql, [&] {
        v.lista()->setFocus();
        const auto t = Reloj::now();
        QTest::keyClick(v.lista(), Qt::Key_Down);
        v.repaint();
        durante = ms(t);
    });
    const long pico = picoKb();

    // A key press afterwards: a letter typed into a search box searches all the rows; an arrow
    // moves in the list.
    QComboBox* caja = v.caja(1);
    caja->setFocus();
    t0 = Reloj::now();
    QTest::keyClick(caja, Qt::Key_Z);  // matches no row: the whole list is walked
    v.repaint();
    const double tecla = ms(t0);
    v.lista()->setFocus();
    t0 = Reloj::now();
    QTest::keyClick(v.lista(), Qt::Key_End);
    v.repaint();
    const double flecha = ms(t0);
    t0 = Reloj::now();
    QHeaderView* encabezado = v.lista()->header();
    QTest::mouseClick(encabezado->viewport(), Qt::LeftButton, {},
                      QPoint(encabezado->sectionViewportPosition(2) + 5, encabezado->height() / 2));  // sorts by it
    v.repaint();
    const double orden = ms(t0);

    std::printf(
        "100.000 filas (%s): ventana pintada a los %.0f ms (meta: 100 ms como máximo), primeras filas pintadas a "
        "los %.0f ms (el motor tarda %.0f ms en dar la primera fila), todas leídas a los %.0f ms (el motor solo, "
        "%.0f ms); memoria máxima del proceso %.0f MB (%.0f MB antes de cargar; meta: menos de 70 MB)\n",
        qPrintable(sql), carga.ventana, carga.primera, motor, carga.total, motorTodas, pico / 1024.0, antes / 1024.0);
    entregar("motor", motorTodas);
    std::printf(
        "  una flecha en cuanto se pinta la ventana %.1f ms; después: una letra en la caja de búsqueda %.1f ms, "
        "Fin en la lista %.1f ms, ordenar por otra columna %.0f ms\n",
        durante, tecla, flecha, orden);
    entregar("ventana", carga.total);
    f.Form_Unload();

    // The same rows without ORDER BY: the engine gives its first row at once, so the first paint
    // is the window's own.
    QString sinOrden = sql;
    sinOrden.truncate(sql.indexOf(u" ORDER BY"_s, 0, Qt::CaseInsensitive));
    Lib_FrmCons3 g;
    const Carga otra = cargarVentana(g, sinOrden);
    std::printf("  sin ORDER BY: primeras filas pintadas a los %.0f ms, todas leídas a los %.0f ms\n", otra.primera,
                otra.total);
    g.Form_Unload();
    return 0;
}

// The same 100,000 rows in a bare QTreeWidget, for comparison.
int cienMilSimple(const std::string& path) {
    conectar(path);
    Lib_ClsCons3 servicio;
    QString campo, where;
    const QString sql = *servicio.ArmarSentencia(u"V_LISTA"_s, campo, where, {});
    const double t = llenarArbolSimple(sql);
    std::printf("  el mismo resultado en un QTreeWidget: %.0f ms, memoria máxima del proceso %.0f MB\n", t,
                picoKb() / 1024.0);
    entregar("arbol", t);
    return 0;
}

// Runs one part in a child process with its own application.
int enHijo(const std::function<int()>& parte, int argc, char** argv) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        ventanas::registrarVistas();
        const int r = parte();
        std::fflush(stdout);
        _exit(r);
    }
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = fs::temp_directory_path() / ("rubro-bench-lista-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("RUBRO_CARPETA", dir.string().c_str(), 1);
    const std::string base = (dir / "lista.db").string();
    crear(base, 100000);
    int r = enHijo([&] { return milFilas(base); }, argc, argv);
    r |= enHijo([&] { return cienMilFilas(base); }, argc, argv);
    enHijo([&] { return cienMilSimple(base); }, argc, argv);
    const double ventana = recibir(dir, "ventana"), arbol = recibir(dir, "arbol"), motor = recibir(dir, "motor");
    if (ventana > 0 && arbol > 0)
        std::printf("  100.000 filas en la ventana: %.2f veces el QTreeWidget (meta: 0,5 como máximo; el motor solo, "
                    "%.2f veces)\n",
                    ventana / arbol, motor / arbol);
    fs::remove_all(dir);
    return r;
}
