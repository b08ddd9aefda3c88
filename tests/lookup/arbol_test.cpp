// The tree lookup window's logic on a real SQLite file, without widgets: the tree's shape from
// the code lengths, failures while building it, F5, finding a node, check propagation,
// accepting by the kind of code and cancelling.
#include "ado/recordset.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_FrmCons3Tree.h"
#include "lookup/key_codes.h"
#include "support/base_consultas.h"
#include "support/scripted.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace keys;

namespace {

using Nodo = ArbolNodos::Nodo;

// The tree as text: key(children...), siblings separated by commas.
QString forma(const Nodo* n) {
    QString s = n->Key;
    if (n->Children.empty()) return s;
    QStringList hijos;
    for (const Nodo* h : n->Children) hijos << forma(h);
    return s + u'(' + hijos.join(u',') + u')';
}

QStringList valores(const vb::CollectionRef& c) {
    QStringList r;
    for (int i = 1; c && i <= c->Count(); ++i) r << c->Item(i).toText();
    return r;
}

class Arbol : public BaseConsultas {
protected:
    void cargar(const QString& sql) {
        f.SQL = sql;
        f.Form_Load();
    }
    QString forma() const { return f.TreeV.cantidad() ? ::forma(f.TreeV.nodo(0)) : QString(); }
    Nodo* nodo(const QString& codigo) const { return f.TreeV.porClave(u"A"_s + codigo); }
    void codigos(const QString& valores) {
        base.exec(
            u"CREATE TABLE IF NOT EXISTS T (C VARCHAR(9), D VARCHAR(30)); DELETE FROM T;"
            u"INSERT INTO T (rowid, C, D) VALUES "_s +
            valores);
    }

    ScriptedScope ops;
    Lib_FrmCons3Tree f;
};

const QString kFamilias = u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA"_s;

TEST_F(Arbol, LaFormaSaleDelLargoDeLosCodigos) {
    cargar(kFamilias);
    EXPECT_EQ(forma(), u"A(A1(A11(A111),A12),A2)"_s);
    const Nodo* raiz = f.TreeV.nodo(0);
    EXPECT_EQ(raiz->Text, u"Consulta..."_s);
    EXPECT_TRUE(raiz->Expanded);
    EXPECT_EQ(nodo(u"111"_s)->Text, u"111 - Tornillos de madera"_s);
    QStringList orden;
    for (int i = 0; i < f.TreeV.cantidad(); ++i) orden << f.TreeV.nodo(i)->Key;
    EXPECT_EQ(orden, (QStringList{u"A"_s, u"A1"_s, u"A11"_s, u"A111"_s, u"A12"_s, u"A2"_s}));
    ASSERT_TRUE(f.Valores);
    EXPECT_EQ(f.Valores->Count(), 0);
    EXPECT_EQ(f.SQLActual(), kFamilias);
    EXPECT_TRUE(ops.prompts.empty());

    // The model the window shows: the root on top, children under their parents.
    const QModelIndex r = f.TreeV.index(0, 0);
    EXPECT_EQ(f.TreeV.rowCount(), 1);
    EXPECT_EQ(f.TreeV.rowCount(r), 2);
    const QModelIndex uno = f.TreeV.index(0, 0, r);
    EXPECT_EQ(f.TreeV.data(f.TreeV.index(1, 0, uno)).toString(), u"12 - Tuercas"_s);
    EXPECT_EQ(f.TreeV.parent(f.TreeV.index(1, 0, uno)), uno);
}

TEST_F(Arbol, ResultadoVacioYDescripcionNula) {
    cargar(u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS WHERE 1 = 0"_s);
    EXPECT_EQ(forma(), u"A"_s);

    codigos(u"(1, '5', NULL), (2, 7, 'siete')"_s);
    cargar(u"SELECT C, D FROM T ORDER BY rowid"_s);
    EXPECT_EQ(forma(), u"A(A5,A7)"_s);
    EXPECT_EQ(nodo(u"5"_s)->Text, u"5 - "_s);
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Arbol, CodigoRepetidoVacioONuloVaATrampa) {
    // A code in another letter case is the same code.
    codigos(
        u"(1, '1', 'uno'), (2, '1', 'otra vez'), (3, '', 'vacío'), (4, NULL, 'nulo'), (5, '2', 'dos'),"
        u" (6, 'ñ', 'eñe'), (7, 'Ñ', 'EÑE')"_s);
    for (int i = 0; i < 4; ++i) ops.queueAnswer(ui::vbIgnore);  // each failing row is left out
    cargar(u"SELECT C, D FROM T ORDER BY rowid"_s);
    EXPECT_EQ(forma(), u"A(A1,A2,Añ)"_s);
    EXPECT_EQ(nodo(u"Ñ"_s), nodo(u"ñ"_s));
    ASSERT_EQ(ops.prompts.size(), 4u);
    for (const auto& p : ops.prompts) EXPECT_EQ(p.title, u"ArmarTreeVAutomatico"_s);

    // Any other answer leaves the build: the tree stays as far as it got.
    ops.queueAnswer(ui::vbAbort);
    cargar(u"SELECT C, D FROM T ORDER BY rowid"_s);
    EXPECT_EQ(forma(), u"A(A1)"_s);
}

TEST_F(Arbol, F5FiltraPorDescripcionYSeAcumula) {
    base.exec(
        u"CREATE TABLE t (a VARCHAR(5), Descripcion VARCHAR(30));"
        u"INSERT INTO t VALUES ('1', 'laptop'), ('2', 'lapiz'), ('3', 'O''Hara laptop x');"_s);
    cargar(u"SELECT a, Descripcion FROM t ORDER BY a"_s);
    f.CmbSearch[0].Text = u"lap"_s;
    int k = vbKeyF5;
    f.CmbSearch_KeyDown(0, k, 0);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(f.CmbSearch[0].Tag, u"Descripcion"_s);
    EXPECT_TRUE(f.CmbSearch[0].Text.isEmpty());
    EXPECT_EQ(f.SQL, u"SELECT a, Descripcion FROM t  where Descripcion like '%lap%' ORDER BY a"_s);
    EXPECT_EQ(f.OrdenSQL(), u"ORDER BY a"_s);
    EXPECT_EQ(forma(), u"A(A1,A2,A3)"_s);

    f.CmbSearch[0].Text = u"o'h"_s;  // the quote stays inside the literal
    k = vbKeyF5;
    f.CmbSearch_KeyDown(0, k, 0);
    EXPECT_EQ(f.SQL,
              u"SELECT a, Descripcion FROM t  where Descripcion like '%lap%'  and Descripcion like '%o''h%' "
              u"ORDER BY a"_s);
    EXPECT_EQ(forma(), u"A(A3)"_s);

    cargar(u"SELECT a, Descripcion FROM t"_s);
    f.CmbSearch[0].Text = u"lap"_s;
    k = vbKeyF5;
    f.CmbSearch_KeyDown(0, k, 0);
    EXPECT_EQ(f.SQL, u"SELECT a, Descripcion FROM t where Descripcion like '%lap%' "_s);
    EXPECT_TRUE(ops.prompts.empty());

    f.CmdNueva_Click();  // the searches already applied stay
    EXPECT_EQ(forma(), u"A(A1,A2,A3)"_s);
}

TEST_F(Arbol, ElTextoBuscaEnElOrdenDeLosNodos) {
    cargar(kFamilias);
    struct Caso {
        QString texto;
        QString clave;
    };
    const Caso casos[] = {
        {u"co"_s, u"A"_s},      // the root first: "Consulta..." starts so
        {u"11"_s, u"A11"_s},    // a code
        {u"TUER"_s, u"A12"_s},  // a description
        {u"Torn"_s, u"A11"_s},  // the first of two
        {u"zz"_s, u"A11"_s},    // nothing: the selection stays
        {QString(), u"A"_s},
    };
    for (const Caso& c : casos) {
        f.setTextoBusqueda(0, c.texto);
        ASSERT_TRUE(f.nodoSeleccionado()) << c.texto.toStdString();
        EXPECT_EQ(f.nodoSeleccionado()->Key, c.clave) << c.texto.toStdString();
    }
    for (int codigo : {vbKeyDown, vbKeyUp, vbKeyPageDown, vbKeyPageUp}) {
        f.FocoPedido = Lib_FrmCons3Tree::Foco::Ninguno;
        int k = codigo;
        f.CmbSearch_KeyDown(0, k, 0);
        EXPECT_EQ(f.FocoPedido, Lib_FrmCons3Tree::Foco::Arbol);
    }
}

TEST_F(Arbol, LaMarcaBajaTresNiveles) {
    codigos(u"(1, '1', 'a'), (2, '11', 'b'), (3, '111', 'c'), (4, '1111', 'd'), (5, '11111', 'e'), (6, '2', 'f')"_s);
    f.CheckBoxes = true;
    cargar(u"SELECT C, D FROM T ORDER BY rowid"_s);
    const auto marcadas = [&] {
        QStringList r;
        for (int i = 0; i < f.TreeV.cantidad(); ++i)
            if (f.TreeV.nodo(i)->Checked) r << f.TreeV.nodo(i)->Key;
        return r;
    };
    // Checked as the user does it, through the model.
    ASSERT_TRUE(f.TreeV.setData(f.TreeV.indiceDe(nodo(u"1"_s)), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(marcadas(), (QStringList{u"A1"_s, u"A11"_s, u"A111"_s, u"A1111"_s}));
    f.TreeV.setChecked(nodo(u"11111"_s), true);
    f.TreeV.setData(f.TreeV.indiceDe(nodo(u"11"_s)), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(marcadas(), (QStringList{u"A1"_s}));
}

struct CasoAceptar {
    const char* nombre;
    QString sql;
    QString campo;
    QString elegido;  // code of the selected node
    vb::Variant esperado;
};

class AceptarArbol : public Arbol, public ::testing::WithParamInterface<CasoAceptar> {};

TEST_P(AceptarArbol, BuscaElCodigoEnSuTabla) {
    const CasoAceptar& c = GetParam();
    f.CampoDevuelto = c.campo;
    cargar(c.sql);
    f.seleccionarNodo(nodo(c.elegido));
    f.ValorDevuelto = vb::Variant(u"antes"_s);
    f.Visible = true;
    f.TreeV_DblClick();
    EXPECT_FALSE(f.Visible);
    EXPECT_EQ(f.ValorDevuelto, c.esperado);
    EXPECT_EQ(f.Valores->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arbol, AceptarArbol,
    ::testing::Values(
        CasoAceptar{"familia", kFamilias, u"idfamilia"_s, u"11"_s, vb::Variant(u"11"_s)},
        CasoAceptar{"posicion", u"SELECT IDPOSICION, Descripcion FROM MA_POSICIONES ORDER BY IDPOSICION"_s,
                    u"IDPOSICION"_s, u"71"_s, vb::Variant(u"71"_s)},
        CasoAceptar{"centro_de_costo", u"SELECT CODIGO, Descripcion FROM TA_CCOSTO ORDER BY CODIGO"_s, u"CODIGO"_s,
                    u"011"_s, vb::Variant(u"011"_s)},
        CasoAceptar{"codigo_que_no_esta", kFamilias, u"CODIGO"_s, u"12"_s, vb::Variant(QString())},
        CasoAceptar{"la_raiz_busca_un_codigo_vacio", kFamilias, u"IDFAMILIA"_s, QString(), vb::Variant(QString())},
        CasoAceptar{"otra_clase_no_cambia_nada", kFamilias, u"NOMBRE"_s, u"1"_s, vb::Variant(u"antes"_s)}),
    [](const ::testing::TestParamInfo<CasoAceptar>& i) { return std::string(i.param.nombre); });

TEST_F(Arbol, AceptarConCasillas) {
    f.CheckBoxes = true;
    f.CampoDevuelto = u"IDFAMILIA"_s;
    cargar(kFamilias);
    f.TreeV.setChecked(nodo(u"12"_s), true);
    f.TreeV.setChecked(nodo(QString()), true);  // the root: an empty code
    f.TreeV.setChecked(nodo(u"2"_s), true);
    f.CmdAceptar_Click();
    EXPECT_EQ(valores(f.Valores), (QStringList{QString(), u"12"_s, u"2"_s}));
    EXPECT_TRUE(f.ValorDevuelto.isEmpty());

    // Positions go through their table: a code it lacks adds nothing.
    base.exec(u"INSERT INTO MA_POSICIONES VALUES ('9', 'solo en el árbol')"_s);
    f.CampoDevuelto = u"IDPOSICION"_s;
    cargar(u"SELECT IDPOSICION, Descripcion FROM MA_POSICIONES ORDER BY IDPOSICION"_s);
    base.exec(u"DELETE FROM MA_POSICIONES WHERE IDPOSICION = '9'"_s);
    for (const char* c : {"7", "71", "9"}) f.TreeV.setChecked(nodo(QString::fromLatin1(c)), true);
    f.CmdAceptar_Click();
    EXPECT_EQ(valores(f.Valores), (QStringList{u"7"_s, u"71"_s}));
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Arbol, AceptarSinNodoElegidoNoHaceNada) {
    f.CampoDevuelto = u"IDFAMILIA"_s;
    cargar(kFamilias);
    f.ValorDevuelto = vb::Variant(u"antes"_s);
    f.Visible = true;
    f.seleccionarNodo(nullptr);
    f.CmdAceptar_Click();
    EXPECT_TRUE(ops.prompts.empty());
    EXPECT_TRUE(f.Visible);  // the window stays as it was
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(u"antes"_s));
}

// Positions checked in the tree are answered from one read of their table, exactly as one lookup
// per node finds them: blanks around the stored code, another letter case, the first of two rows
// that match, a code the table lacks, the root's empty code against a blank one.
TEST_F(Arbol, AceptarPosicionesComoUnaBusquedaPorNodo) {
    base.exec(
        u"DELETE FROM MA_POSICIONES; INSERT INTO MA_POSICIONES VALUES (' 8 ', 'a'), ('x1', 'b'), (' X1', 'c'),"
        u" (NULL, 'd'), ('  ', 'e'), ('7', 'f'), ('ñ1', 'g'), ('o''k', 'h');"_s);
    codigos(u"(1, '7', 's'), (2, '8', 'o'), (3, 'X1', 'x'), (4, 'zz', 'z')"_s);
    f.CheckBoxes = true;
    f.CampoDevuelto = u"IDPOSICION"_s;
    cargar(u"SELECT C, D FROM T ORDER BY rowid"_s);
    QStringList porNodo;
    for (int k = 0; k < f.TreeV.cantidad(); ++k) {
        f.TreeV.setChecked(f.TreeV.nodo(k), true);
        ado::Recordset rs;
        if (db().ExisteEnTabla(u"MA_POSICIONES"_s, f.TreeV.nodo(k)->Key.mid(1), u"IDPOSICION"_s, &rs, vb::Variant(8)))
            porNodo << rs.Fields(u"IDPOSICION"_s).Value().toText();
    }
    EXPECT_EQ(porNodo, (QStringList{u"  "_s, u"7"_s, u" 8 "_s, u"x1"_s}));
    f.CmdAceptar_Click();
    EXPECT_EQ(valores(f.Valores), porNodo);
    EXPECT_TRUE(ops.prompts.empty());

    // A code with a quote or a letter beyond ASCII is found too: no statement is built from it.
    codigos(u"(1, 'o''k', 'comilla'), (2, 'ñ1', 'eñe')"_s);
    cargar(u"SELECT C, D FROM T ORDER BY rowid"_s);
    for (int k = 1; k < f.TreeV.cantidad(); ++k) f.TreeV.setChecked(f.TreeV.nodo(k), true);
    f.CmdAceptar_Click();
    EXPECT_EQ(valores(f.Valores), (QStringList{u"o'k"_s, u"ñ1"_s}));
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Arbol, CadaHallazgoPideMostrarElNodo) {
    cargar(kFamilias);
    f.setTextoBusqueda(0, u"torn"_s);
    EXPECT_EQ(f.nodoSeleccionado(), nodo(u"11"_s));
    EXPECT_EQ(f.ClavePorMostrar, u"A11"_s);
    f.ClavePorMostrar.clear();              // the window showed it
    f.setTextoBusqueda(0, u"tornillos"_s);  // the same node again
    EXPECT_EQ(f.ClavePorMostrar, u"A11"_s);
}

TEST_F(Arbol, CancelarDejaSinColeccion) {
    f.CheckBoxes = true;
    f.CmpsDevueltos = vb::NewCollection();
    cargar(kFamilias);
    f.TreeV.setChecked(nodo(u"1"_s), true);
    f.Visible = true;
    f.CmdCancelar_Click();
    EXPECT_FALSE(f.Visible);
    EXPECT_FALSE(f.Valores);
    EXPECT_FALSE(f.CmpsDevueltos);
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(QString()));

    f.Form_Unload();
    EXPECT_EQ(f.TreeV.cantidad(), 0);
}

}  // namespace
