// The tree lookup window, offscreen, on 100,000 codes five levels deep: the time from
// ConsultaSearch to the window shown, against a bare QTreeWidget filled with the same nodes from
// the same query, each node found under its parent through a hash of keys, in the same run
// (goal: at most 1.5 times). Then the same codes as positions (IDPOSICION) with check boxes, every
// node checked: the time Aceptar takes, against the time the same lookup took to load them
// (goal: at most 1.5 times).
#include "medida.h"
#include "ado/recordset.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_ClsCons3.h"
#include "lookup/Lib_FrmCons3Tree.h"
#include "ui/console_operador.h"
#include "ventanas/VentanaCons3Tree.h"
#include "ventanas/vistas.h"

#include <QApplication>
#include <QHash>
#include <QTreeWidget>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;
using medida::exec;
using medida::mediana;
using medida::ms;
using medida::Reloj;

namespace {

// Two digits per level: 10, 100, 1,000 and 10,000 codes on the first four levels and the rest of
// the 100,000 on the fifth.
void crear(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    exec(db,
         "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(255), VALORAUX VARCHAR(255));"
         "CREATE TABLE CODIGOS (CODIGO VARCHAR(10) COLLATE NOCASE PRIMARY KEY, Descripcion VARCHAR(60));"
         "CREATE TABLE D (d INTEGER);"
         "INSERT INTO D VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9);"
         "WITH RECURSIVE t(codigo, nivel) AS (SELECT printf('%02d', d), 1 FROM D"
         " UNION ALL SELECT t.codigo || printf('%02d', D.d), nivel + 1 FROM t, D WHERE nivel < 4)"
         " INSERT INTO CODIGOS SELECT codigo, 'Nivel ' || nivel || ', código ' || codigo FROM t;"
         "INSERT INTO CODIGOS SELECT c.CODIGO || printf('%02d', D.d), 'Nivel 5, código ' || c.CODIGO || D.d"
         " FROM CODIGOS c, D WHERE length(c.CODIGO) = 8 AND D.d < 9 ORDER BY 1 LIMIT 88890;"
         "CREATE TABLE MA_POSICIONES (IDPOSICION VARCHAR(10) COLLATE NOCASE PRIMARY KEY, Descripcion VARCHAR(60));"
         "INSERT INTO MA_POSICIONES SELECT CODIGO, Descripcion FROM CODIGOS;");
    sqlite3_close(db);
}

const QString kSql = u"SELECT CODIGO, Descripcion FROM CODIGOS ORDER BY CODIGO"_s;

// The baseline: the rows read at once, each node put under its parent, found by its key.
double arbolSimple() {
    const auto t0 = Reloj::now();
    QTreeWidget w;
    w.setHeaderHidden(true);
    ado::Recordset rs;
    rs.Open(kSql, db().gCnn, ado::adOpenDynamic);
    const auto filas = rs.GetRows();
    rs.Close();
    auto* raiz = new QTreeWidgetItem(QStringList{u"Consulta..."_s});
    QHash<QString, QTreeWidgetItem*> porClave;
    porClave.reserve(static_cast<qsizetype>(filas[0].size()));
    for (std::size_t i = 0; i < filas[0].size(); ++i) {
        const QString codigo = filas[0][i].toText();
        QTreeWidgetItem* padre = porClave.value(codigo.left(codigo.size() - 2), raiz);
        auto* item = new QTreeWidgetItem(padre, QStringList{codigo + u" - "_s + filas[1][i].toText()});
        porClave.insert(codigo, item);
    }
    w.addTopLevelItem(raiz);
    raiz->setExpanded(true);
    w.show();
    QApplication::processEvents();
    w.repaint();
    return ms(t0);
}

// Shows the tree window as the service asks and stops the clock once it is painted; then cancels,
// or, asked to, checks every node and times Aceptar.
class OperadorMedido : public ui::ConsoleOperador {
public:
    Reloj::time_point mostrada;
    int nodos = 0;
    bool marcarTodos = false;
    double aceptar = 0;
    int valores = 0;
    void ShowModal(ui::Modal& forma) override {
        auto& v = dynamic_cast<VentanaCons3Tree&>(ventanas::vistaDe(forma));
        v.cargar();
        v.show();
        QApplication::processEvents();
        v.repaint();
        mostrada = Reloj::now();
        auto& f = dynamic_cast<Lib_FrmCons3Tree&>(forma);
        nodos = f.TreeV.cantidad();
        if (marcarTodos) {
            for (int k = 0; k < nodos; ++k) f.TreeV.nodo(k)->Checked = true;
            const auto t0 = Reloj::now();
            f.CmdAceptar_Click();
            aceptar = ms(t0);
            valores = f.Valores ? f.Valores->Count() : 0;
        }
        v.hide();
    }
};

double ventana(Lib_ClsCons3& servicio, OperadorMedido& op, const QString& sql = kSql,
               const QString& campo = u"CODIGO"_s) {
    ArgumentosConsulta a;
    a.TreeView = true;
    servicio.CampoDevuelto = campo;
    servicio.Checks = op.marcarTodos;
    const auto t0 = Reloj::now();
    servicio.ConsultaSearch(sql, a);
    return std::chrono::duration<double, std::milli>(op.mostrada - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = fs::temp_directory_path() / ("rubro-bench-arbol-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("RUBRO_CARPETA", dir.string().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string base = (dir / "arbol.db").string();
    crear(base);

    QApplication app(argc, argv);
    ventanas::registrarVistas();
    OperadorMedido op;
    ui::setOperador(&op);
    DB_Dll& d = db();
    d.gEsAdmin = true;
    d.Cnn().Open(u"PROVIDER=SQLOLEDB;Server=(sqlite);Database="_s + QString::fromStdString(base) + u";UId=admin;"_s);
    d.gOpenFlag = true;
    Lib_ClsCons3 servicio;

    arbolSimple();  // warm-up
    ventana(servicio, op);
    std::vector<double> simple, arbol;
    for (int i = 0; i < 3; ++i) {
        simple.push_back(arbolSimple());
        arbol.push_back(ventana(servicio, op));
    }
    const double s = mediana(simple), v = mediana(arbol);
    std::printf(
        "Árbol de %d nodos (5 niveles): de ConsultaSearch a la ventana %.0f ms, QTreeWidget %.0f ms: %.2f veces "
        "(meta: 1,5 como máximo)\n",
        op.nodos, v, s, v / s);

    // Every position checked and accepted: one read of the table, not one query per node.
    op.marcarTodos = true;
    const QString posiciones = u"SELECT IDPOSICION, Descripcion FROM MA_POSICIONES ORDER BY IDPOSICION"_s;
    std::vector<double> cargas, aceptadas;
    for (int i = 0; i < 3; ++i) {
        cargas.push_back(ventana(servicio, op, posiciones, u"IDPOSICION"_s));
        aceptadas.push_back(op.aceptar);
    }
    const double c = mediana(cargas), a = mediana(aceptadas);
    std::printf(
        "Aceptar %d posiciones marcadas (%d valores): %.0f ms, cargarlas %.0f ms: %.2f veces (meta: 1,5 como "
        "máximo)\n",
        op.nodos, op.valores, a, c, a / c);
    ui::setOperador(nullptr);
    d.gCnn.reset();
    fs::remove_all(dir);
    return 0;
}
