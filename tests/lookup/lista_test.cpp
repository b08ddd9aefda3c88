// The list lookup window's logic on a real SQLite file, without widgets: loading, columns,
// stock colours, search, F5 statements, keys, F12, accepting, the column-width file and the
// layout arithmetic.
#include "lookup/Lib_FrmCons3.h"
#include "lookup/anchos_columnas.h"
#include "lookup/key_codes.h"
#include "lookup/orden_lista.h"
#include "support/limite_de_tamano.h"
#include "support/base_consultas.h"
#include "support/regional.h"
#include "support/scripted.h"
#include "ui/twips.h"
#include "vb/text.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace keys;

namespace {

// Header texts in column order; columns are counted from 1, while the cells in fila and columna
// are counted from 0.
QStringList columnas(const Lib_FrmCons3& f) {
    QStringList r;
    for (int j = 1; j <= f.ListView1.cantidadColumnas(); ++j) r << f.ListView1.columna(j).Text;
    return r;
}

// The texts of row i, one per column.
QStringList fila(const Lib_FrmCons3& f, int i) {
    QStringList r;
    for (int c = 0; c < f.ListView1.cantidadColumnas(); ++c) r << f.ListView1.celda(i, c);
    return r;
}

// The texts of column c, from the top row down.
QStringList columna(const Lib_FrmCons3& f, int c) {
    QStringList r;
    for (int i = 0; i < f.ListView1.cantidadFilas(); ++i) r << f.ListView1.celda(i, c);
    return r;
}

// Collections are indexed from 1; a null collection gives an empty list instead of failing.
QStringList valores(const vb::CollectionRef& c) {
    QStringList r;
    for (int i = 1; c && i <= c->Count(); ++i) r << c->Item(i).toText();
    return r;
}

// The width in twips of n letters "X" in the application font, which is how the window sizes a
// column from the declared size of its field.
double anchoDeX(int n) {
    return QFontMetricsF(QGuiApplication::font()).horizontalAdvance(QString(n, u'X')) * ui::twipsPerPixelX();
}

// A file that cannot be opened reads as empty, so a missing width file compares equal to an empty
// QByteArray.
QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT returns only from this helper, and the caller's test goes on with the failure already
// recorded.
void escribir(const QString& ruta, const QByteArray& datos) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(datos);
}

class Lista : public BaseConsultas {
protected:
    // Each load reads f.SQL, so setting it before Form_Load is how every case hands the window its
    // statement.
    void cargar(const QString& sql) {
        f.SQL = sql;
        f.Form_Load();
    }
    // A copy is passed because ListView1_KeyDown takes the key by reference and may zero it to
    // mark it as handled.
    void tecla(int codigo, int shift = 0) {
        int k = codigo;
        f.ListView1_KeyDown(k, shift);
    }
    // The column-width file lives in the fixture's folder under this fixed name.
    QString rutaAnchos() const { return carpeta.filePath(u"CONSULTASLEN.VLM"_s); }

    // The scripted operator answers each prompt from its queue, in order, and keeps every prompt
    // it was shown for the checks.
    ScriptedScope ops;
    Lib_FrmCons3 f;
};

const QString kArticulos = u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS ORDER BY IDARTICULO"_s;

// ---------------------------------------------------------------- loading

TEST_F(Lista, CargaColumnasCajasYFilas) {
    cargar(kArticulos);
    EXPECT_EQ(columnas(f), (QStringList{u"IDARTICULO"_s, u"DESCRIPCION"_s}));
    ASSERT_EQ(f.CmbSearch.size(), 2u);
    EXPECT_EQ(f.CmbSearch[0].Tag, u"IDARTICULO"_s);
    EXPECT_EQ(f.CmbSearch[1].Tag, u"DESCRIPCION"_s);
    EXPECT_EQ(f.CmbSearch[1].TabIndex, f.CmbSearch[0].TabIndex + 1);
    // The rows arrive in the statement's ORDER BY order.
    EXPECT_EQ(columna(f, 0), (QStringList{u"A0"_s, u"A01"_s, u"A02"_s, u"B10"_s, u"C20"_s}));
    // Quotes in stored data reach the cell as they are.
    EXPECT_EQ(fila(f, 3), (QStringList{u"B10"_s, u"Llave 'inglesa'"_s}));
    // Columns as wide as their defined size in letters "X", at most 60.
    EXPECT_DOUBLE_EQ(f.ListView1.columna(1).Width, anchoDeX(25));
    EXPECT_DOUBLE_EQ(f.ListView1.columna(2).Width, anchoDeX(60));
    EXPECT_EQ(f.TablaConsulta(), u"MA_ARTICULOS"_s);
    // Form_Load stores the statement with one space appended; the original and current statements
    // match it.
    EXPECT_EQ(f.SQL, kArticulos + u' ');
    EXPECT_EQ(f.SQLOriginal(), f.SQL);
    EXPECT_EQ(f.SQLActual(), f.SQL);
    // Rows of an article table without stock fields are simply not coloured, silently.
    EXPECT_TRUE(f.EsArticulos());
    // A colour of -1 means the row has none.
    EXPECT_EQ(f.ListView1.color(0), -1);
    // A load creates both collections, even when nothing has been chosen yet.
    ASSERT_TRUE(f.Valores && f.Cantidades);
    EXPECT_EQ(f.Valores->Count(), 0);
    // After a load the first row is selected.
    EXPECT_EQ(f.filaSeleccionada(), 0);
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Lista, ResultadoVacioCreaColumnasYCajas) {
    // WHERE 1 = 0 returns no rows, yet the columns and one search box per column still come from
    // the result's fields.
    cargar(u"SELECT CODIGO, RAZON_SOCIAL, CONTACTO FROM VT_CLIENTES WHERE 1 = 0"_s);
    EXPECT_EQ(f.ListView1.cantidadColumnas(), 3);
    EXPECT_EQ(f.CmbSearch.size(), 3u);
    EXPECT_EQ(f.ListView1.cantidadFilas(), 0);
    // With no rows the selection is -1.
    EXPECT_EQ(f.filaSeleccionada(), -1);
    EXPECT_FALSE(f.EsArticulos());
}

// The rows keep the values as read; each cell shows as its text, blanks trimmed, Null empty.
TEST_F(Lista, CadaCeldaSeMuestraComoTextoRecortado) {
    // A SELECT with no FROM is enough to test how each kind of value is shown.
    cargar(u"SELECT '  A1 ' AS CODIGO, NULL AS NADA, 42 AS N, ' ñandú  ' AS T, '' AS VACIO"_s);
    // The padded text is trimmed, NULL and the empty text both show as empty, and the number 42
    // shows as "42".
    EXPECT_EQ(fila(f, 0), (QStringList{u"A1"_s, QString(), u"42"_s, u"ñandú"_s, QString()}));
    EXPECT_EQ(f.ListView1.data(f.ListView1.index(0, 3)).toString(), u"ñandú"_s);
    // A cell written later (a quantity) reads back as written, whatever the kind it replaced.
    f.ListView1.setCelda(0, 2, u"3,5"_s);
    f.ListView1.setCelda(0, 1, u"x"_s);
    EXPECT_EQ(fila(f, 0), (QStringList{u"A1"_s, u"x"_s, u"3,5"_s, u"ñandú"_s, QString()}));
}

// The four stock levels are each paired with the colour a row gets; the level values below are the
// colours themselves.
TEST_F(Lista, ColoresDeStock) {
    f.StkNivel1 = vb::Variant(int32_t{0x0000FF});
    // 65280 is 0x00FF00, the colour A02 gets in the first case, so a colour held as text is read
    // as a number.
    f.StkNivel2 = vb::Variant(u"65280"_s);  // configured as text
    f.StkNivel3 = vb::Variant(int32_t{0xFF0000});
    f.StkNivel4 = vb::Variant(int32_t{0});
    const QString sql =
        u"SELECT IDARTICULO, DESCRIPCION, Stock, PUNTOPEDIDO FROM VT_MA_ARTICULOS ORDER BY IDARTICULO"_s;
    struct Caso {
        QString muestra;
        QString sql;
        std::vector<int32_t> colores;  // A0, A01, A02, B10, C20
    };
    // Lower-case "si" turns the colours on but "S" does not; a table without the stock fields
    // gives no colour even when asked.
    const Caso casos[] = {
        {u"si"_s, sql, {0xFF0000, 0x0000FF, 0x00FF00, 0, 0}},
        {u"S"_s, sql, {-1, -1, -1, -1, -1}},
        {u"SI"_s, u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS ORDER BY IDARTICULO"_s, {-1, -1, -1, -1, -1}},
    };
    for (const Caso& c : casos) {
        // SCOPED_TRACE adds the case to each failure message inside the loop.
        SCOPED_TRACE(c.muestra.toStdString() + " " + c.sql.toStdString());
        f.MuestraStock = c.muestra;
        cargar(c.sql);
        ASSERT_EQ(f.ListView1.cantidadFilas(), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f.ListView1.color(i), c.colores[static_cast<std::size_t>(i)]) << i;
    }
    // A statement without "articulos" never reads the stock fields.
    f.MuestraStock = u"SI"_s;
    // The statement names no article table, so the Stock and PUNTOPEDIDO columns are never read
    // for colour.
    cargar(u"SELECT CODIGO, 'x' AS Stock, 'y' AS PUNTOPEDIDO FROM VT_CLIENTES"_s);
    EXPECT_EQ(f.ListView1.color(0), -1);
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Lista, StockQueNoEsNumeroVaALaTrampa) {
    // Stock that is not a number breaks the colour for A02 and sends that row to the error trap.
    base.exec(u"UPDATE MA_ARTICULOS SET Stock = 'muchos' WHERE IDARTICULO = 'A02'"_s);
    f.MuestraStock = u"SI"_s;
    f.StkNivel1 = vb::Variant(int32_t{255});
    // Ignore lets the load continue: all five rows are still shown.
    ops.queueAnswer(ui::vbIgnore);  // the row goes on without a colour
    cargar(u"SELECT IDARTICULO, Stock, PUNTOPEDIDO FROM MA_ARTICULOS ORDER BY IDARTICULO"_s);
    ASSERT_EQ(ops.prompts.size(), 1u);
    // The trap's title names the routine that failed.
    EXPECT_EQ(ops.prompts[0].title, u"FORM_LOAD"_s);
    EXPECT_EQ(f.ListView1.cantidadFilas(), 5);
}

TEST_F(Lista, PreciosConElNombreDeSuClase) {
    // Adds a configuration row giving PRECIO1 a display name.
    configuracion(u"('NOM_PCLASE1', 'Mayorista')"_s);
    // A gradual load reads the names before its cursor opens; the captions are the same.
    for (const bool gradual : {false, true}) {
        f.LecturaGradual = gradual;
        // On V_MA_ARTICULOS the price column takes that configured name as its header.
        cargar(u"SELECT IDARTICULO, PRECIO1 FROM V_MA_ARTICULOS"_s);
        EXPECT_EQ(columnas(f), (QStringList{u"IDARTICULO"_s, u"Mayorista"_s})) << gradual;
        // On MA_ARTICULOS the same column keeps its field name, so the renaming depends on the
        // table read.
        cargar(u"SELECT IDARTICULO, PRECIO1 FROM MA_ARTICULOS"_s);
        EXPECT_EQ(columnas(f), (QStringList{u"IDARTICULO"_s, u"PRECIO1"_s})) << gradual;
    }
}

TEST_F(Lista, ValoresPredeterminadosMarcados) {
    f.CampoDevuelto = u"IDARTICULO"_s;
    // "a02" matches A02 despite the letter case, and A0 is checked too because it is part of a
    // listed code.
    f.ValoresDefault = u"A01,a02"_s;
    f.CheckBoxes = true;
    cargar(kArticulos);
    // A0 is part of a listed code, so it starts checked too.
    const std::vector<bool> marcadas{true, true, true, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.ListView1.marcada(i), marcadas[static_cast<std::size_t>(i)]) << i;

    // Without check boxes no row starts checked, whatever ValoresDefault holds.
    f.CheckBoxes = false;
    cargar(kArticulos);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(f.ListView1.marcada(i)) << i;
}

TEST_F(Lista, SentenciaRechazadaSeInformaEnLaCarga) {
    // Answers in the order the three prompts come: the failed open, a plain message from building
    // the columns, then the load's own trap.
    ops.queueAnswer(ui::vbAbort);  // AbrirRecordset
    ops.queueAnswer(ui::vbOK);     // the columns: a plain message
    ops.queueAnswer(ui::vbAbort);  // FORM_LOAD
    cargar(u"SELECT NADA FROM NO_EXISTE"_s);
    ASSERT_EQ(ops.prompts.size(), 3u);
    EXPECT_EQ(ops.prompts[0].title, u"AbrirRecordset"_s);
    // The second prompt has only an OK button and no title.
    EXPECT_EQ(ops.prompts[1].buttons, ui::vbOKOnly);
    EXPECT_TRUE(ops.prompts[1].title.isEmpty());
    EXPECT_EQ(ops.prompts[2].title, u"FORM_LOAD"_s);
    EXPECT_EQ(f.ListView1.cantidadFilas(), 0);
}

// ---------------------------------------------------------------- search

TEST_F(Lista, BusquedaEIndiceColumna) {
    cargar(kArticulos);
    struct Caso {
        int32_t clave;
        QString valor;
        int32_t esperado;
    };
    // Busqueda returns the 1-based row whose cell in that column starts with the value, ignoring
    // case and surrounding blanks, or 0 when none does; an empty value matches the first row, and
    // a column past the last matches nothing.
    const Caso casos[] = {
        {0, u"a0"_s, 1}, {-3, u" A01 "_s, 2}, {1, u"TOR"_s, 2}, {1, u"tu"_s, 3},
        {1, u"zz"_s, 0}, {1, u""_s, 1},       {5, u"x"_s, 0},
    };
    for (Caso c : casos) EXPECT_EQ(f.Busqueda(c.clave, c.valor), c.esperado) << c.valor.toStdString();
    for (auto [nombre, indice] :
         {std::pair{u" descripcion "_s, 2}, std::pair{u"IDARTICULO"_s, 1}, std::pair{u"nada"_s, 0}}) {
        QString n = nombre;
        EXPECT_EQ(f.IndiceColumna(n), indice) << nombre.toStdString();
    }
}

TEST_F(Lista, PosicionamientoAlTeclear) {
    cargar(kArticulos);
    // Each text typed in a box selects the first row whose cell in that column starts with it,
    // ignoring case.
    f.setTextoBusqueda(1, u"t"_s);
    EXPECT_EQ(f.filaSeleccionada(), 1);  // Tornillo
    f.setTextoBusqueda(1, u"TU"_s);
    EXPECT_EQ(f.filaSeleccionada(), 2);  // tuerca
    f.setTextoBusqueda(1, u"xyz"_s);
    EXPECT_EQ(f.filaSeleccionada(), 2);  // no match: the selection stays
    // Clearing the box selects the first row again.
    f.setTextoBusqueda(1, QString());
    EXPECT_EQ(f.filaSeleccionada(), 0);
}

TEST_F(Lista, FiltroInicialPosicionaLaPrimeraCaja) {
    // The initial filter goes into the first box and positions the list as typing would: "b1"
    // selects B10 in row 3.
    f.FiltroInicial = u"b1"_s;
    cargar(kArticulos);
    EXPECT_EQ(f.CmbSearch[0].Text, u"b1"_s);
    EXPECT_EQ(f.filaSeleccionada(), 3);
}

// One F5 case: the statement loaded, whether LIKE matching is on, which box is typed into and with
// what text, the statement expected after the reload, and how many rows it returns.
struct CasoF5 {
    const char* nombre;
    QString sql;
    bool like;
    int caja;
    QString texto;
    QString esperada;  // the statement after the new search and its reload
    int filas;
};

class NuevaBusqueda : public Lista, public ::testing::WithParamInterface<CasoF5> {};

TEST_P(NuevaBusqueda, ArmaLaSentenciaYRecarga) {
    const CasoF5& c = GetParam();
    // With CfgUsaConsultaLIKE the typed text may match anywhere ('%x%'); without it, only at the
    // start ('x%').
    f.CfgUsaConsultaLIKE = c.like;
    cargar(c.sql);
    f.CmbSearch[static_cast<std::size_t>(c.caja)].Text = c.texto;
    int k = vbKeyF5;
    // F5 is handled: the key is zeroed, the condition is added to the statement, the list is
    // reloaded and the box is cleared.
    f.CmbSearch_KeyDown(c.caja, k, 0);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(f.SQL, c.esperada);
    EXPECT_EQ(f.SQLActual(), c.esperada);
    EXPECT_TRUE(f.CmbSearch[static_cast<std::size_t>(c.caja)].Text.isEmpty());
    EXPECT_EQ(f.ListView1.cantidadFilas(), c.filas);
    EXPECT_TRUE(ops.prompts.empty());
}

// Has TOP, WHERE and ORDER BY, so the condition must go after the WHERE and before the ORDER BY.
const QString kCatalogo =
    u"SELECT TOP 1000 DESCRIPCION,IDARTICULO FROM VT_MA_ARTICULOS WHERE SUSPENDIDO = 0 ORDER BY DESCRIPCION"_s;
// Both tables hold IDARTICULO, so the search must qualify the column with a table name.
const QString kUnion =
    u"SELECT v_ma_articulos.IDARTICULO, stk_ma_articulos.Stock FROM v_ma_articulos JOIN stk_ma_articulos"
    u" ON v_ma_articulos.IDARTICULO = stk_ma_articulos.IDARTICULO"_s;

// Across these cases, quotes in the typed text are doubled so it stays one literal, "*" becomes
// "%", an existing WHERE gets " and " while no WHERE gets " where ", and v_ma_articulos is chosen
// to qualify a column before stk_ma_articulos.
INSTANTIATE_TEST_SUITE_P(
    Lista, NuevaBusqueda,
    ::testing::Values(
        CasoF5{"prefijo con where y orden", kCatalogo, false, 0, u"TOR"_s,
               u"SELECT TOP 1000 DESCRIPCION,IDARTICULO FROM VT_MA_ARTICULOS WHERE SUSPENDIDO = 0  and DESCRIPCION "
               u"like 'TOR%' ORDER BY DESCRIPCION  "_s,
               1},
        CasoF5{"like en cualquier parte", kCatalogo, true, 0, u"NILL"_s,
               u"SELECT TOP 1000 DESCRIPCION,IDARTICULO FROM VT_MA_ARTICULOS WHERE SUSPENDIDO = 0  and DESCRIPCION "
               u"like '%NILL%' ORDER BY DESCRIPCION  "_s,
               1},
        CasoF5{"sin where ni orden", u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s, false, 1, u"ar"_s,
               u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS  where DESCRIPCION like 'ar%'  "_s, 1},
        CasoF5{"comilla dentro del literal", u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s, false, 1,
               u"Llave 'i"_s,
               u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS  where DESCRIPCION like 'Llave ''i%'  "_s, 1},
        CasoF5{"comilla que intenta cerrar el literal", u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s, true, 1,
               u"x' OR '1'='1"_s,
               u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS  where DESCRIPCION like '%x'' OR ''1''=''1%'  "_s, 0},
        CasoF5{"asterisco como comodin", u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s, false, 1, u"to*mm"_s,
               u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS  where DESCRIPCION like 'to%mm%'  "_s, 1},
        CasoF5{"caja vacia, prefijo", u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s, false, 0, QString(),
               u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS  where IDARTICULO like '%'  "_s, 5},
        CasoF5{"caja vacia, like", u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s, true, 0, QString(),
               u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS  where IDARTICULO like '%%'  "_s, 5},
        CasoF5{"v_ma_articulos gana", kUnion, false, 0, u"A0"_s,
               kUnion + u"  where v_ma_articulos.IDARTICULO like 'A0%'  "_s, 3},
        CasoF5{"solo stk_ma_articulos", u"SELECT IDARTICULO, stk_ma_articulos.Stock FROM stk_ma_articulos"_s, false, 1,
               u"5"_s,
               u"SELECT IDARTICULO, stk_ma_articulos.Stock FROM stk_ma_articulos  where stk_ma_articulos.Stock "
               u"like '5%'  "_s,
               2}),
    [](const ::testing::TestParamInfo<CasoF5>& i) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes "_".
        std::string n = i.param.nombre;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Searches add up: each F5 adds its condition to the statement already narrowed by the ones
// before.
TEST_F(Lista, LasBusquedasSeAcumulanYNuevaBusquedaVuelveAlPrincipio) {
    cargar(u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s);
    const QString original = f.SQL;
    int k = vbKeyF5;
    f.CmbSearch[0].Text = u"A"_s;
    f.CmbSearch_KeyDown(0, k, 0);
    k = vbKeyF5;
    f.CmbSearch[1].Text = u"T"_s;
    f.CmbSearch_KeyDown(1, k, 0);
    EXPECT_EQ(f.SQL,
              u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS  where IDARTICULO like 'A%'   and "
              u"DESCRIPCION like 'T%'  "_s);
    EXPECT_EQ(columna(f, 0), (QStringList{u"A01"_s, u"A02"_s}));

    // Nueva Búsqueda goes back to the original statement, reloads all five rows and asks for focus
    // in the first box.
    f.CmdNueva_Click();
    EXPECT_EQ(f.SQL, original + u' ');
    EXPECT_EQ(f.SQLOriginal(), original);
    EXPECT_EQ(f.ListView1.cantidadFilas(), 5);
    EXPECT_EQ(f.FocoPedido, Lib_FrmCons3::Foco::Busqueda);
    EXPECT_EQ(f.FocoIndice, 0);
}

TEST_F(Lista, WhereEnCualquierParteDaAnd) {
    // "where" inside a name counts: the condition is joined with " and ", which the database
    // rejects, and the reload reports it.
    cargar(u"SELECT CODIGO AS somewhere FROM VT_CLIENTES"_s);
    // The three answers follow the same order as in the rejected-load test: the open, the columns'
    // message, then FORM_LOAD.
    ops.queueAnswer(ui::vbAbort);
    ops.queueAnswer(ui::vbOK);
    ops.queueAnswer(ui::vbAbort);
    f.CmbSearch[0].Text = u"C"_s;
    int k = vbKeyF5;
    f.CmbSearch_KeyDown(0, k, 0);
    EXPECT_EQ(f.SQL, u"SELECT CODIGO AS somewhere FROM VT_CLIENTES  and somewhere like 'C%'  "_s);
    ASSERT_EQ(ops.prompts.size(), 3u);
    EXPECT_EQ(ops.prompts[2].title, u"FORM_LOAD"_s);
}

// OrdenarPorLwv lets a header click sort the list itself, without another query.
TEST_F(Lista, ElEncabezadoInvierteElOrden) {
    f.OrdenarPorLwv = true;
    cargar(u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s);
    EXPECT_EQ(columna(f, 0), (QStringList{u"A0"_s, u"A01"_s, u"A02"_s, u"B10"_s, u"C20"_s}));
    f.seleccionarFila(3);  // B10
    // Column 2 is sort key 1, because headers are counted from 1 and keys from 0; on this list the
    // first click sorts descending.
    f.ListView1_ColumnClick(2);
    EXPECT_EQ(f.ListView1.SortKey(), 1);
    EXPECT_EQ(f.ListView1.SortOrder(), ListaFilas::lvwDescending);
    EXPECT_EQ(columna(f, 1), (QStringList{u"tuerca 6 mm"_s, u"Tornillo 6 mm"_s, u"Llave 'inglesa'"_s,
                                          u"Destornillador"_s, u"Arandela"_s}));
    // The selection stays on B10 after the rows move.
    EXPECT_EQ(f.ListView1.celda(f.filaSeleccionada(), 0), u"B10"_s);  // the selection follows its row
    f.ListView1_ColumnClick(2);
    EXPECT_EQ(f.ListView1.SortOrder(), ListaFilas::lvwAscending);
    EXPECT_EQ(columna(f, 1).first(), u"Arandela"_s);
    // In these three clicks the order alternates each time, here even though the column changed.
    f.ListView1_ColumnClick(1);
    EXPECT_EQ(f.ListView1.SortOrder(), ListaFilas::lvwDescending);
    EXPECT_EQ(columna(f, 0).first(), u"C20"_s);
}

// The list's own sort collates texts by the locale ("Álvarez" with the A, "Ñandú" after the N in
// Spanish) and sorts numbers by their value, before the texts; empty cells go first.
TEST_F(Lista, ElEncabezadoOrdenaComoElIdiomaYLosNumerosPorSuValor) {
    // Spanish collation puts accented A with A and Ñ right after N.
    const Regional castellano(QLocale(QLocale::Spanish, QLocale::Spain));
    cargar(
        u"SELECT N, V FROM (SELECT 'Zapata' AS N, '10' AS V UNION ALL SELECT 'Álvarez', '9'"
        u" UNION ALL SELECT 'ñandú', '1,5' UNION ALL SELECT 'Nuñez', '-2' UNION ALL SELECT 'álamo', 'abc'"
        u" UNION ALL SELECT 'Oso', '100' UNION ALL SELECT '', '')"_s);
    // Two clicks on the same header, so the order ends ascending.
    f.ListView1_ColumnClick(1);
    f.ListView1_ColumnClick(1);
    EXPECT_EQ(f.ListView1.SortOrder(), ListaFilas::lvwAscending);
    EXPECT_EQ(columna(f, 0),
              (QStringList{QString(), u"álamo"_s, u"Álvarez"_s, u"Nuñez"_s, u"ñandú"_s, u"Oso"_s, u"Zapata"_s}));
    f.ListView1_ColumnClick(2);
    // The third click turns the order descending: text after the numbers, the numbers by value,
    // the empty cell last.
    EXPECT_EQ(columna(f, 1), (QStringList{u"abc"_s, u"100"_s, u"10"_s, u"9"_s, u"1,5"_s, u"-2"_s, QString()}));
    EXPECT_TRUE(ops.prompts.empty());
}

// comparar returns a value whose sign gives the order; each pair is checked both ways, so the sign
// must flip when the arguments swap.
TEST(OrdenLista, ComparaComoUnaListaDelIdioma) {
    const Regional castellano(QLocale(QLocale::Spanish, QLocale::Spain));
    const OrdenLista orden;
    struct Caso {
        QString a, b;
        int signo;
    };
    // " 12.50" equals "12,5" because blanks are ignored and both point and comma read as decimal
    // signs; "1.234" is below 2, so the point is not a thousands separator; "inf" sorts as text,
    // after every number.
    const Caso casos[] = {
        {u"Álvarez"_s, u"Zapata"_s, -1},
        {u"álvarez"_s, u"ÁLVAREZ"_s, 0},
        {u"Ñandú"_s, u"Nuñez"_s, 1},
        {u"camión"_s, u"camion"_s, 1},
        {u"10"_s, u"9"_s, 1},
        {u" 12.50"_s, u"12,5"_s, 0},
        {u"1.25"_s, u"1,5"_s, -1},
        {u"-2"_s, u"1"_s, -1},
        {u"9"_s, u"abc"_s, -1},
        {u""_s, u"-1e9"_s, -1},
        {u"inf"_s, u"1"_s, 1},
        {u"1.234"_s, u"2"_s, -1},
    };
    for (const Caso& c : casos) {
        const int r = orden.comparar(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.signo) << c.a.toStdString() << " / " << c.b.toStdString();
        const int inverso = orden.comparar(c.b, c.a);
        EXPECT_EQ((inverso > 0) - (inverso < 0), -c.signo) << c.b.toStdString() << " / " << c.a.toStdString();
    }
}

// ---------------------------------------------------------------- keys

class Cantidades : public Lista {
protected:
    // Check boxes and quantities are on, and the quantity column is the one headed "**Cantidad**",
    // third here.
    void SetUp() override {
        Lista::SetUp();
        f.CheckBoxes = true;
        f.UsaCantidades = true;
        cargar(u"SELECT IDARTICULO, DESCRIPCION, '2.00' AS \"**Cantidad**\" FROM MA_ARTICULOS ORDER BY IDARTICULO"_s);
        ASSERT_EQ(f.ListView1.columna(3).Text, u"**Cantidad**"_s);
    }
    // The quantity of the first row.
    QString cantidad() const { return f.ListView1.celda(0, 2); }
    // The cells are written with the regional decimal sign: these cases read them under a point.
    const Regional punto_{QLocale::c()};
};

TEST_F(Cantidades, InsertSumaYDeleteResta) {
    // Insert adds one to the selected row's quantity and checks the row: 2.00 becomes 3.0.
    tecla(vbKeyInsert);
    EXPECT_EQ(cantidad(), u"3.0"_s);
    EXPECT_TRUE(f.ListView1.marcada(0));
    for (const char* esperado : {"2.0", "1.0"}) {
        tecla(vbKeyDelete);
        EXPECT_EQ(cantidad(), QString::fromLatin1(esperado));
        EXPECT_TRUE(f.ListView1.marcada(0));
    }
    // At zero the row is unchecked and the quantity is written with two decimals.
    tecla(vbKeyDelete);  // reaches 0: unchecked, shown as zero
    EXPECT_EQ(cantidad(), u"0.00"_s);
    EXPECT_FALSE(f.ListView1.marcada(0));
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Cantidades, ShiftInsertPideLaCantidad) {
    // Shift+Insert asks for the quantity instead of adding one; the box offers the current value.
    ops.queueInput(u"7.5"_s);
    tecla(vbKeyInsert, vbShiftMask);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].text, u"Ingrese la Cantidad del Articulo..."_s);
    EXPECT_EQ(ops.prompts[0].title, u"Carga de Datos"_s);
    EXPECT_EQ(ops.prompts[0].defaultText, u"2.00"_s);
    // The typed 7.5 is stored with two decimals.
    EXPECT_EQ(cantidad(), u"7.50"_s);
    EXPECT_TRUE(f.ListView1.marcada(0));

    // A cancelled box gives zero, yet the row is still checked.
    ops.queueInput(std::nullopt);  // cancelled: zero, and the row is checked
    f.ListView1.setMarcada(0, false);
    tecla(vbKeyInsert, vbShiftMask);
    EXPECT_EQ(vb::Val(cantidad()), 0.0);
    EXPECT_TRUE(f.ListView1.marcada(0));
}

// An answer that is no number is refused in the box and asked again, with what was typed.
TEST_F(Cantidades, ShiftInsertRechazaLoQueNoEsNumero) {
    // The prompts alternate: input, refusal, input offering "5abc", refusal, input offering "abc";
    // the fifth answer, "5", is accepted.
    ops.queueInput(u"5abc"_s);
    ops.queueAnswer(ui::vbOK);
    ops.queueInput(u"abc"_s);
    ops.queueAnswer(ui::vbOK);
    ops.queueInput(u"5"_s);
    tecla(vbKeyInsert, vbShiftMask);
    ASSERT_EQ(ops.prompts.size(), 5u);
    EXPECT_EQ(ops.prompts[1].kind, ui::ScriptedOperador::Kind::MsgBox);
    EXPECT_EQ(ops.prompts[1].text, u"«5abc» no es una cantidad. Escríbala solo con cifras, por ejemplo 2 o 1.5."_s);
    EXPECT_EQ(ops.prompts[1].title, u"Carga de Datos"_s);
    EXPECT_EQ(ops.prompts[1].icon, ui::vbExclamation);
    EXPECT_EQ(ops.prompts[2].defaultText, u"5abc"_s);
    EXPECT_EQ(ops.prompts[4].kind, ui::ScriptedOperador::Kind::InputBox);
    EXPECT_EQ(ops.prompts[4].defaultText, u"abc"_s);
    EXPECT_EQ(cantidad(), u"5.00"_s);
    EXPECT_TRUE(f.ListView1.marcada(0));
}

TEST_F(Cantidades, ComaDecimalDelIdioma) {
    // The default locale is saved here and restored at the end, because setDefault changes it for
    // the whole process.
    const QLocale previo;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    // Under the Argentine locale "1,0" reads as 1, so Delete brings it to zero.
    f.ListView1.setCelda(0, 2, u"1,0"_s);
    tecla(vbKeyDelete);  // reads 1, gives 0
    EXPECT_EQ(cantidad(), u"0.00"_s);
    EXPECT_FALSE(f.ListView1.marcada(0));
    f.ListView1.setCelda(0, 2, u"2,00"_s);
    tecla(vbKeyInsert);
    // The sum is written back with the locale's comma.
    EXPECT_EQ(cantidad(), u"3,0"_s);
    ops.queueInput(u"1,25"_s);
    tecla(vbKeyInsert, vbShiftMask);
    EXPECT_EQ(cantidad(), u"1,25"_s);
    QLocale::setDefault(previo);
}

TEST_F(Cantidades, SinColumnaOSinFilaVaALaTrampa) {
    // With no selected row, Insert goes to the error trap, titled with the routine's name.
    f.seleccionarFila(-1);
    ops.queueAnswer(ui::vbAbort);
    tecla(vbKeyInsert);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].title, u"ListView1_KeyDown"_s);

    // kArticulos has no quantity column, so Delete goes to the trap too.
    cargar(kArticulos);  // no quantity column
    ops.queueAnswer(ui::vbAbort);
    tecla(vbKeyDelete);
    ASSERT_EQ(ops.prompts.size(), 2u);
    EXPECT_EQ(ops.prompts[1].title, u"ListView1_KeyDown"_s);
}

TEST_F(Lista, LoTecleadoEnLaListaVaALaCaja) {
    cargar(kArticulos);
    // Focus on a box makes it the current search box and colours it; losing focus sets the
    // background back to white.
    f.CmbSearch_GotFocus(1);
    EXPECT_EQ(f.IndiceBusqueda(), 1);
    EXPECT_EQ(f.CmbSearch[1].BackColor, 0xFFFF00);  // cyan
    f.CmbSearch_LostFocus(1);
    EXPECT_EQ(f.CmbSearch[1].BackColor, 0xFFFFFF);

    // A printable key typed in the list goes to the current box, searches as typed text would, and
    // asks for focus in that box.
    tecla('T');
    EXPECT_EQ(f.CmbSearch[1].Text, u"T"_s);
    EXPECT_EQ(f.filaSeleccionada(), 1);
    EXPECT_EQ(f.FocoPedido, Lib_FrmCons3::Foco::Busqueda);
    EXPECT_EQ(f.FocoIndice, 1);
    tecla('U');
    EXPECT_EQ(f.filaSeleccionada(), 2);
    // Backspace removes the last character typed.
    tecla(vbKeyBack);
    EXPECT_EQ(f.CmbSearch[1].Text, u"T"_s);
    // Numeric-keypad digits, space and the keypad minus type their characters, while F3 adds
    // nothing, giving "T6 -".
    tecla(vbKeyNumpad0 + 6);
    tecla(vbKeyF1 + 2);  // a function key types nothing
    tecla(vbKeySpace);
    tecla(vbKeySubtract);
    EXPECT_EQ(f.CmbSearch[1].Text, u"T6 -"_s);
}

TEST_F(Lista, FlechasEnLaCajaLlevanALaLista) {
    cargar(kArticulos);
    f.seleccionarFila(2);
    // Arrow and page keys in a box are consumed and ask for focus in the list, leaving the
    // selected row where it was.
    for (int codigo : {vbKeyDown, vbKeyUp, vbKeyPageDown, vbKeyPageUp}) {
        f.FocoPedido = Lib_FrmCons3::Foco::Ninguno;
        int k = codigo;
        f.CmbSearch_KeyDown(0, k, 0);
        EXPECT_EQ(k, 0);
        EXPECT_EQ(f.FocoPedido, Lib_FrmCons3::Foco::Lista);
        EXPECT_EQ(f.filaSeleccionada(), 2);
    }
    // Any other key passes through unchanged.
    int otra = 'A';
    f.CmbSearch_KeyDown(0, otra, 0);
    EXPECT_EQ(otra, 'A');
}

TEST_F(Lista, F12InformaUnFaltante) {
    // A quote in the user name must survive the insert as data.
    db().gUsuario = u"o'hara"_s;
    cargar(u"SELECT IDARTICULO, DESCRIPCION FROM VT_MA_ARTICULOS ORDER BY IDARTICULO"_s);
    f.seleccionarFila(3);  // B10, whose description holds quotes
    ops.queueAnswer(ui::vbYes);
    int k = vbKeyF12;
    f.Form_KeyDown(k, 0);
    EXPECT_EQ(k, 0);
    ASSERT_EQ(ops.prompts.size(), 1u);
    // The prompt names the selected article's code and description.
    EXPECT_EQ(ops.prompts[0].text, u"Desea informar el articulo B10 Llave 'inglesa'\r\ncomo un faltante de stock?"_s);
    EXPECT_EQ(ops.prompts[0].title, u"Atención!"_s);
    EXPECT_EQ(ops.prompts[0].buttons, ui::vbYesNo);
    // The code is stored after 22 spaces, 25 characters in all, while the description and user
    // keep their quotes.
    EXPECT_EQ(base.scalar(u"SELECT IdArticulo || '|' || Descripcion || '|' || Usuario FROM V_MV_FALTANTES"_s),
              QString(22, u' ') + u"B10|Llave 'inglesa'|o'hara"_s);
    EXPECT_FALSE(base.scalar(u"SELECT FechaHora FROM V_MV_FALTANTES"_s).trimmed().isEmpty());

    // Answering No inserts nothing, so one row remains.
    ops.queueAnswer(ui::vbNo);
    k = vbKeyF12;
    f.Form_KeyDown(k, 0);
    EXPECT_EQ(base.scalar(u"SELECT COUNT(*) FROM V_MV_FALTANTES"_s), u"1"_s);

    // Without a selected row F12 asks nothing: the count of prompts stays at two.
    f.seleccionarFila(-1);  // no row: nothing to report, nothing asked
    k = vbKeyF12;
    f.Form_KeyDown(k, 0);
    EXPECT_EQ(ops.prompts.size(), 2u);
}

// The date of a missing-stock report is written in the regional settings' general date format.
TEST_F(Lista, F12ConLaFechaDelIdioma) {
    struct Caso {
        QLocale idioma;
        QString formato;  // how that locale writes a date and time
    };
    const Caso casos[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), u"M/d/yy h:mm:ss AP"_s},
        {QLocale(QLocale::Spanish, QLocale::Argentina), u"d/M/yy HH:mm:ss"_s},
        {QLocale::c(), u"dd/MM/yyyy HH:mm:ss"_s},  // no regional settings: the library's own form
    };
    for (const Caso& c : casos) {
        const Regional regional(c.idioma);
        base.exec(u"DELETE FROM V_MV_FALTANTES"_s);
        cargar(u"SELECT IDARTICULO, DESCRIPCION FROM VT_MA_ARTICULOS ORDER BY IDARTICULO"_s);
        ops.queueAnswer(ui::vbYes);
        int k = vbKeyF12;
        f.Form_KeyDown(k, 0);
        const QString fecha = base.scalar(u"SELECT FechaHora FROM V_MV_FALTANTES"_s);
        // The stored date is parsed back with the format that locale is expected to use.
        QDateTime leida = c.idioma.toDateTime(fecha, c.formato);
        // Qt reads a two-digit year into the 1900s, so a hundred years are added to compare with
        // now.
        leida = leida.addYears(leida.date().year() < 2000 ? 100 : 0);  // a two-digit year
        EXPECT_TRUE(leida.isValid()) << fecha.toStdString();
        // The stored time must lie within two minutes of the current time.
        EXPECT_LE(std::abs(leida.secsTo(QDateTime::currentDateTime())), 120) << fecha.toStdString();
    }
}

TEST_F(Lista, F12FueraDeArticulosNoHaceNada) {
    cargar(u"SELECT CODIGO, RAZON_SOCIAL FROM VT_CLIENTES"_s);
    int k = vbKeyF12;
    f.Form_KeyDown(k, 0);
    // Outside the article tables F12 is not handled, so the key stays as it was.
    EXPECT_EQ(k, vbKeyF12);
    EXPECT_TRUE(ops.prompts.empty());
}

// ---------------------------------------------------------------- accepting

TEST_F(Lista, AceptarConCasillas) {
    f.CheckBoxes = true;
    // The lower-case field name still matches the DESCRIPCION column.
    f.CampoDevuelto = u"descripcion"_s;
    f.OrdenarPorLwv = true;
    cargar(u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s);
    f.ListView1_ColumnClick(1);  // descending: C20, B10, A02, A01, A0
    // Rows 0, 2 and 4 in the sorted order are C20, A02 and A0; the values come back in that
    // displayed order.
    for (int i : {0, 2, 4}) f.ListView1.setMarcada(i, true);
    f.seleccionarFila(1);
    f.Visible = true;
    f.CmdAceptar_Click();
    EXPECT_FALSE(f.Visible);
    EXPECT_EQ(valores(f.Valores), (QStringList{u"Destornillador"_s, u"tuerca 6 mm"_s, u"Arandela"_s}));
    // With check boxes the result is the collection, and ValorDevuelto stays empty.
    EXPECT_TRUE(f.ValorDevuelto.isEmpty());

    // No column named so: an empty value.
    cargar(u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s);
    // A field that matches no column gives one empty value for each checked row.
    f.CampoDevuelto = u"NOEXISTE"_s;
    f.ListView1.setMarcada(0, true);
    f.ListView1.setMarcada(1, true);
    f.CmdAceptar_Click();
    EXPECT_EQ(valores(f.Valores), (QStringList{QString(), QString()}));
}

TEST_F(Lista, AceptarConCasillasSinMarcasYSinCampo) {
    f.CheckBoxes = true;
    cargar(kArticulos);
    f.Visible = true;
    // With no field named, CampoDevuelto takes the first column's header; with no checks the
    // collection is empty.
    f.CmdAceptar_Click();
    EXPECT_FALSE(f.Visible);
    ASSERT_TRUE(f.Valores);
    EXPECT_EQ(f.Valores->Count(), 0);
    EXPECT_EQ(f.CampoDevuelto, u"IDARTICULO"_s);  // column 1's header

    cargar(kArticulos);
    // Checked out of order, rows are still collected from top to bottom: A01, then B10.
    f.ListView1.setMarcada(3, true);
    f.ListView1.setMarcada(1, true);
    f.CmdAceptar_Click();
    EXPECT_EQ(valores(f.Valores), (QStringList{u"A01"_s, u"B10"_s}));
}

TEST_F(Lista, AceptarSinCasillas) {
    cargar(kArticulos);
    f.seleccionarFila(3);
    // Without check boxes, each name in CmpsDevueltos adds one value from the selected row,
    // matched with blanks trimmed and letter case ignored.
    f.CmpsDevueltos = vb::NewCollection();
    f.CmpsDevueltos->Add(vb::Variant(u"DESCRIPCION"_s));
    f.CmpsDevueltos->Add(vb::Variant(u"PRECIO1"_s));  // not shown: an empty entry, not another column's value
    f.CmpsDevueltos->Add(vb::Variant(u" idarticulo "_s));
    f.CampoDevuelto = u"DESCRIPCION"_s;
    f.CmdAceptar_Click();
    EXPECT_EQ(valores(f.Valores), (QStringList{u"Llave 'inglesa'"_s, QString(), u"B10"_s}));
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(u"Llave 'inglesa'"_s));

    // An empty CampoDevuelto returns the last value added, or empty text when there is none.
    cargar(kArticulos);
    f.seleccionarFila(0);
    f.CampoDevuelto.clear();
    f.CmdAceptar_Click();
    // The names from the previous part are still in CmpsDevueltos; the last one, idarticulo, gives
    // A0 for the first row.
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(u"A0"_s));
    f.CampoDevuelto = u"NOEXISTE"_s;  // a name that matches no column returns empty text
    f.CmdAceptar_Click();
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(QString()));
    cargar(kArticulos);
    // With no collection of names, nothing is added and the result is empty text.
    f.CmpsDevueltos.reset();
    f.CmdAceptar_Click();
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(QString()));

    // No selected row: hidden, nothing else.
    cargar(kArticulos);
    f.seleccionarFila(-1);
    f.ValorDevuelto = vb::Variant(u"antes"_s);
    f.Visible = true;
    f.CampoDevuelto = u"DESCRIPCION"_s;
    f.CmdAceptar_Click();
    EXPECT_FALSE(f.Visible);
    EXPECT_EQ(f.Valores->Count(), 0);
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(u"antes"_s));
    EXPECT_TRUE(ops.prompts.empty());
}

TEST_F(Lista, EnterYDobleClicAceptan) {
    cargar(kArticulos);
    f.CampoDevuelto = u"IDARTICULO"_s;
    f.seleccionarFila(2);
    f.Visible = true;
    // Enter accepts just as the Aceptar button does.
    tecla(vbKeyReturn);
    EXPECT_FALSE(f.Visible);
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(u"A02"_s));
    f.seleccionarFila(4);
    f.Visible = true;
    // A double click accepts the selected row too.
    f.ListView1_DblClick();
    EXPECT_FALSE(f.Visible);
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(u"C20"_s));
}

TEST_F(Lista, CancelarDejaSinColeccion) {
    f.CheckBoxes = true;
    f.CmpsDevueltos = vb::NewCollection();
    cargar(kArticulos);
    f.ListView1.setMarcada(0, true);
    f.ValorDevuelto = vb::Variant(u"antes"_s);
    f.Visible = true;
    // Cancelling hides the window, drops both collections and leaves ValorDevuelto as empty text.
    f.CmdCancelar_Click();
    EXPECT_FALSE(f.Visible);
    EXPECT_FALSE(f.Valores);
    EXPECT_FALSE(f.CmpsDevueltos);
    EXPECT_EQ(f.ValorDevuelto, vb::Variant(QString()));
}

// ---------------------------------------------------------------- column widths

TEST_F(Lista, AnchosDeIdaYVuelta) {
    const Regional punto(QLocale::c());  // the widths are written with the regional decimal sign
    // GrabarCfg makes Form_Unload save the column widths.
    f.GrabarCfg = true;
    cargar(kArticulos);
    f.ListView1.setAnchoColumna(1, 1440);
    f.ListView1.setAnchoColumna(2, 3000.5);
    f.Form_Unload();
    // One line per table: the quoted table key, then the quoted widths, each followed by "|",
    // ended by CR LF.
    EXPECT_EQ(leer(rutaAnchos()), QByteArray("\"MA_ARTICULOS\",\"1440|3000.5|\"\r\n"));
    // Unloading also clears the rows.
    EXPECT_EQ(f.ListView1.cantidadFilas(), 0);

    // A new window reads the saved widths on load and lines up its boxes with them: the second box
    // starts at 1440 and is 50 twips narrower than its column.
    Lib_FrmCons3 otra;
    otra.SQL = kArticulos;
    otra.Form_Load();
    EXPECT_EQ(otra.ListView1.columna(1).Width, 1440);
    EXPECT_EQ(otra.ListView1.columna(2).Width, 3000.5);
    EXPECT_EQ(otra.CmbSearch[1].Left, 1440);
    EXPECT_EQ(otra.CmbSearch[1].Width, 3000.5 - 50);

    // Without GrabarCfg nothing is written.
    f.GrabarCfg = false;
    cargar(kArticulos);
    f.ListView1.setAnchoColumna(1, 99);
    f.Form_Unload();
    EXPECT_EQ(leer(rutaAnchos()), QByteArray("\"MA_ARTICULOS\",\"1440|3000.5|\"\r\n"));
}

TEST_F(Lista, GrabarConservaLasOtrasTablasYDejaUnaLinea) {
    // The file holds another table, a lower-case line for the same table, and a short upper-case
    // line.
    escribir(rutaAnchos(),
             "\"Ca\xF1"
             "a\",\"100|200|\"\r\n"
             "\"ma_articulos\",\"1|2|\"\r\n"
             "\"OTRA\",\"5|\"\r\n"
             "\"MA_ARTICULOS\",\"900|\"\r\n");
    cargar(kArticulos);
    // Two lines for the table, applied in turn; the last one, short, sets only the first column.
    EXPECT_EQ(f.ListView1.columna(1).Width, 900);
    EXPECT_EQ(f.ListView1.columna(2).Width, 2);
    EXPECT_TRUE(ops.prompts.empty());

    f.GrabarCfg = true;
    f.ListView1.setAnchoColumna(2, 2000);
    f.Form_Unload();
    // The save drops every earlier line for this table and writes one, last; the other tables'
    // lines are kept byte for byte.
    EXPECT_EQ(leer(rutaAnchos()), QByteArray("\"Ca\xF1"
                                             "a\",\"100|200|\"\r\n"
                                             "\"OTRA\",\"5|\"\r\n"
                                             "\"MA_ARTICULOS\",\"900|2000|\"\r\n"));
    // The AUX file used while rewriting is gone after a save.
    EXPECT_FALSE(QFile::exists(carpeta.filePath(u"CONSULTASLEN.AUX"_s)));
}

// A width file written by other programs: CR, LF or CR LF line ends, a UTF-8 byte-order mark,
// bytes Windows-1252 leaves unassigned. The table's widths are applied, and a save keeps every
// other table's line byte for byte, each ended by CR LF, and the table's line once, last.
TEST_F(Lista, AnchosDeOtrosProgramas) {
    struct Caso {
        const char* nombre;
        QByteArray archivo;
        QByteArray otras;  // the other tables' lines after the save
    };
    const Caso casos[] = {
        {"solo_cr",
         "\"OTRA\",\"5|\"\r\"MA_ARTICULOS\",\"700|800|\"\r\"CA\xD1"
         "A\",\"1|\"\r",
         "\"OTRA\",\"5|\"\r\n\"CA\xD1"
         "A\",\"1|\"\r\n"},
        {"solo_lf", "\"MA_ARTICULOS\",\"700|800|\"\n\n  \"OTRA\" , \"5|\"  \n", "  \"OTRA\" , \"5|\"  \r\n"},
        {"marca_de_orden", "\xEF\xBB\xBF\"MA_ARTICULOS\",\"700|800|\"\r\n\"OTRA\",\"5|\"\r\n", "\"OTRA\",\"5|\"\r\n"},
        {"bytes_sin_asignar", "\"T\x81\x8D\x8F\x90\x9D\",\"1|\"\r\n\"MA_ARTICULOS\",\"700|800|\"",
         "\"T\x81\x8D\x8F\x90\x9D\",\"1|\"\r\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribir(rutaAnchos(), c.archivo);
        f.GrabarCfg = true;
        cargar(kArticulos);
        EXPECT_EQ(f.ListView1.columna(1).Width, 700);
        EXPECT_EQ(f.ListView1.columna(2).Width, 800);
        f.ListView1.setAnchoColumna(2, 2000);
        f.Form_Unload();
        EXPECT_EQ(leer(rutaAnchos()), c.otras + "\"MA_ARTICULOS\",\"700|2000|\"\r\n");
        // Unloading again, then loading and unloading once more, must give the same bytes.
        f.Form_Unload();  // a second save changes nothing
        cargar(kArticulos);
        f.Form_Unload();
        EXPECT_EQ(leer(rutaAnchos()), c.otras + "\"MA_ARTICULOS\",\"700|2000|\"\r\n");
    }
    EXPECT_TRUE(ops.prompts.empty());
}

// The table key ends at any white space (a line break after FROM); a key that still holds a quote
// is not saved, so the file never gets a broken line.
TEST_F(Lista, LaClaveDeLaTablaNoRompeElArchivo) {
    escribir(rutaAnchos(), "\"OTRA\",\"5|\"\r\n");
    f.GrabarCfg = true;
    for (int vez = 0; vez < 2; ++vez) {
        // The table key ends at the CR LF and tab around the table name, so it is still
        // MA_ARTICULOS.
        cargar(u"SELECT IDARTICULO, DESCRIPCION FROM\r\n\tMA_ARTICULOS\r\nORDER BY IDARTICULO"_s);
        EXPECT_EQ(f.TablaConsulta(), u"MA_ARTICULOS"_s);
        f.ListView1.setAnchoColumna(1, 1440);
        f.Form_Unload();
    }
    // The second column keeps its computed width, written as TextoAncho gives it and trimmed.
    const QByteArray guardado = "\"OTRA\",\"5|\"\r\n\"MA_ARTICULOS\",\"1440|" +
                                vb::Trim(TextoAncho(f.ListView1.columna(2).Width)).toLatin1() + "|\"\r\n";
    EXPECT_EQ(leer(rutaAnchos()), guardado);

    // A quoted table name keeps its quotes in the key, so nothing is saved and the file keeps the
    // earlier bytes.
    cargar(u"SELECT IDARTICULO, DESCRIPCION FROM \"MA_ARTICULOS\" ORDER BY IDARTICULO"_s);
    EXPECT_EQ(f.TablaConsulta(), u"\"MA_ARTICULOS\""_s);
    f.Form_Unload();
    EXPECT_EQ(leer(rutaAnchos()), guardado);
    EXPECT_TRUE(ops.prompts.empty());
}

// A search the database refused leaves the list without columns: unloading then saves nothing,
// and the table's widths stay.
TEST_F(Lista, UnaBusquedaRechazadaNoBorraLosAnchos) {
    escribir(rutaAnchos(), "\"MA_ARTICULOS\",\"700|800|\"\r\n");
    f.GrabarCfg = true;
    cargar(kArticulos);
    // Changing the box's Tag to a column that does not exist makes the F5 statement fail.
    f.CmbSearch[0].Tag = u"NO_EXISTE"_s;
    ops.queueAnswer(ui::vbAbort);  // AbrirRecordset
    ops.queueAnswer(ui::vbOK);     // Encolumnar
    ops.queueAnswer(ui::vbAbort);  // FORM_LOAD
    int k = vbKeyF5;
    f.CmbSearch_KeyDown(0, k, 0);
    // After the refused reload the list has no columns.
    ASSERT_EQ(f.ListView1.cantidadColumnas(), 0);
    f.Form_Unload();
    EXPECT_EQ(leer(rutaAnchos()), QByteArray("\"MA_ARTICULOS\",\"700|800|\"\r\n"));
}

TEST_F(Lista, LaVistaDeStockUsaLosAnchosDeArticulos) {
    escribir(rutaAnchos(), "\"VT_MA_ARTICULOS\",\"777|888|\"\r\n");
    // The stock view reads its widths under the key VT_MA_ARTICULOS; the name matches despite the
    // letter case.
    cargar(u"SELECT IDARTICULO, DESCRIPCION FROM Stk_ma_articulos"_s);
    EXPECT_EQ(f.TablaConsulta(), u"VT_MA_ARTICULOS"_s);
    EXPECT_EQ(f.ListView1.columna(1).Width, 777);
    EXPECT_EQ(f.ListView1.columna(2).Width, 888);
}

TEST_F(Lista, UnaReescrituraFallidaNoPierdeLasOtrasTablas) {
    QByteArray previo;
    // Two hundred lines make the file large enough that half its size cannot hold the rewrite.
    for (int i = 0; i < 200; ++i) previo += "\"TABLA" + QByteArray::number(i) + "\",\"1440|2880|\"\r\n";
    escribir(rutaAnchos(), previo);
    f.GrabarCfg = true;
    cargar(kArticulos);
    ops.queueAnswer(ui::vbOK);
    {
        // For this block the process may write files only up to half the previous file's size, so
        // the rewrite cannot complete.
        LimiteDeTamano limite(static_cast<rlim_t>(previo.size() / 2));
        f.Form_Unload();
    }
    ASSERT_EQ(ops.prompts.size(), 1u);
    // The failed save is reported once, as a critical warning to the operator.
    EXPECT_EQ(ops.prompts[0].title, u"Aviso al Operador"_s);
    EXPECT_EQ(ops.prompts[0].icon, ui::vbCritical);
    // The previous file survives whole, and no AUX file is left behind.
    EXPECT_EQ(leer(rutaAnchos()), previo);
    EXPECT_FALSE(QFile::exists(carpeta.filePath(u"CONSULTASLEN.AUX"_s)));
    EXPECT_EQ(f.ListView1.cantidadFilas(), 0);  // the unload went on
}

// ---------------------------------------------------------------- layout

TEST_F(Lista, CalcularAnchoYLaBarra) {
    struct Caso {
        double a, b;
        int maximo;
    };
    // The screen width in twips caps how wide the window may grow.
    const double pantalla = ui::screenSizeTwips().width();
    for (const Caso& c : {Caso{4000, 6000, 6504}, Caso{30000, 30000, 32700}}) {
        Lib_FrmCons3 g;
        // A second search box, copied from the first, so each of the two columns has a box.
        g.CmbSearch.push_back(g.CmbSearch[0]);
        g.ListView1.agregarColumna(u"A"_s, c.a);
        g.ListView1.agregarColumna(u"B"_s, c.b);
        g.CalcularAncho();
        const double total = c.a + c.b;
        EXPECT_EQ(g.HScroll1.Max, c.maximo) << total;
        EXPECT_EQ(g.CmbSearch[0].Left, 0);
        // Each box starts where its column starts and is 50 twips narrower than it.
        EXPECT_EQ(g.CmbSearch[0].Width, c.a - 50);
        EXPECT_EQ(g.CmbSearch[1].Left, c.a);
        EXPECT_EQ(g.CmbSearch[1].Width, c.b - 50);
        // For 4000 and 6000, if 10000 + 720 is below the screen width the window is 10640 wide;
        // otherwise it is the screen width minus 480.
        const double ancho = total + 360 + 360 < pantalla ? total + 360 + 280 : pantalla - 480;
        EXPECT_EQ(g.Width, ancho);
        // The resize that follows fits the panel, list and scroll bar to the window.
        EXPECT_EQ(g.picFields.Width, ancho - 120);
        EXPECT_EQ(g.ListView1.Width, ancho - 140);
        EXPECT_EQ(g.HScroll1.Width, ancho - 120);
        EXPECT_EQ(g.Frame1.Left, ancho / 2 - g.Frame1.Width / 2);
    }
}

TEST_F(Lista, FormResizeYDesplazamiento) {
    f.Width = 9000;
    f.Height = 6000;
    f.Form_Resize();
    const double marco = f.Frame1.Height;
    // The panel takes the window height less the frame's height and 480 twips.
    EXPECT_EQ(f.picFields.Height, 6000 - marco - 480);
    EXPECT_EQ(f.ListView1.Height, 6000 - marco - 480 - marco - 600);
    EXPECT_EQ(f.Frame1.Top, 6000 - marco - 420);
    EXPECT_EQ(f.HScroll1.Top, f.picFields.Height - f.HScroll1.Height - 120);
    EXPECT_EQ(f.Frame1.Left, 4500 - f.Frame1.Width / 2);
    // Too small a window: the sizes that would go below zero stay as they were.
    f.Height = 500;
    f.Form_Resize();
    EXPECT_EQ(f.picFields.Height, 6000 - marco - 480);
    f.HScroll1.Value = 500;
    f.HScroll1_Change();
    // The panel moves left by the scroll bar's value, here 500 twips.
    EXPECT_EQ(f.picFields.Left, -500);
}

}  // namespace
