// The lookup service on a real SQLite file: construction, the statement for each path (catalogue
// hit and miss, column discovery, the caller's statement, a missing catalogue), the row limit,
// the Where wrapping, and whole lookups with the window's part played by a script.
#include "lookup/Lib_ClsCons3.h"
#include "lookup/Lib_FrmCons3.h"
#include "lookup/Lib_FrmCons3Tree.h"
#include "lookup/catalogo_consultas.h"
#include "support/base_consultas.h"
#include "support/scripted.h"
#include "vb/ansi.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One catalogue record as the writer lays it out: title, table, columns, filter, CR LF.
QByteArray registro(const QString& tabla, const QString& columnas, const QString& filtro = {}) {
    // Each field is converted to ANSI bytes, padded with spaces to its width and cut if longer, so
    // every record is 100 + 100 + 500 + 500 + 2 = 1202 bytes: the table field starts at byte 100,
    // the columns at byte 200 and the filter at byte 700.
    const auto campo = [](const QString& t, int largo) { return vb::ToAnsi(t).leftJustified(largo, ' ', true); };
    return campo(u"TITULO"_s, 100) + campo(tabla, 100) + campo(columnas, 500) + campo(filtro, 500) + "\r\n";
}

// Collection items are numbered from 1 to Count. A null collection gives an empty list because the
// loop tests c before reading Count.
QStringList valores(const vb::CollectionRef& c) {
    QStringList r;
    for (int i = 1; c && i <= c->Count(); ++i) r << c->Item(i).toText();
    return r;
}

// Before each test, this fixture adds three tables to the test database and writes a catalogue
// file. It then builds a service that points at that file with the catalogue turned on.
// Construction reads the configuration table, so a test that needs other configuration rows has to
// build its own service after inserting them.
class Servicio : public BaseConsultas {
protected:
    void SetUp() override {
        BaseConsultas::SetUp();
        // MA_VENDEDORES has a NOMBRE column that column discovery can find. ZONAS has no such
        // column. SOLO_ID has only ID, which is the case where discovery finds no columns and the
        // statement falls back to " * ".
        base.exec(
            u"CREATE TABLE MA_VENDEDORES (ID INTEGER, CODIGO VARCHAR(5), NOMBRE VARCHAR(30),"
            u" FECHAHORA_GRABACION VARCHAR(20));"
            u"CREATE TABLE ZONAS (CODIGO VARCHAR(5), ZONA VARCHAR(5));"
            u"CREATE TABLE SOLO_ID (ID INTEGER);"_s);
        // UNA is written twice. The una_columna_con_campo_de_busqueda case builds its statement
        // from CODIGO and not from OTRA and VEZ, which confirms that the first entry is the one
        // used.
        QByteArray datos = registro(u"V_MA_ARTICULOS"_s, u"|DESCRIPCION|IDARTICULO|"_s) +
                           registro(u"VT_CLIENTES"_s, u"|RAZON_SOCIAL|CODIGO|CONTACTO|"_s) +
                           registro(u"VT_PROVEEDORES"_s, u"|RAZON_SOCIAL|CODIGO|"_s) +
                           registro(u"UNA"_s, u"|CODIGO|"_s) + registro(u"CON_FILTRO"_s, u"|A|B|"_s, u"ACTIVO = 1"_s) +
                           registro(u"UNA"_s, u"|OTRA|VEZ|"_s);  // the first entry wins
        // A table field padded with the characters 0 and 255, which the reader cleans off.
        QByteArray rara = registro(u"RARA"_s, u"|X|Y|"_s);
        // The table field starts at byte 100 and "RARA" fills bytes 100 to 103, so bytes 104 and
        // 105 are the first two padding bytes after the name.
        rara[104] = '\0';
        rara[105] = '\xFF';
        datos += rara;
        catalogo = carpeta.filePath(u"consultas.vlm"_s);
        QFile f(catalogo);
        // A failed ASSERT in SetUp ends SetUp early, so s is never created and the test body does
        // not run against it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(datos);
        f.close();
        // The service is created only after the file is written. Turning gUsarMascarasConsultas on
        // is what makes ArmarSentencia look in the catalogue at all.
        s = std::make_unique<Lib_ClsCons3>();
        s->gRutaMascaraConsultas = catalogo;
        s->gUsarMascarasConsultas = true;
    }
    void TearDown() override {
        // The service is destroyed while the base fixture's state still exists, before the base
        // teardown runs.
        s.reset();
        BaseConsultas::TearDown();
    }

    // ops records every prompt shown and supplies the queued answers and window scripts. Tests
    // check that prompts is empty to show that nothing was put in front of the operator.
    ScriptedScope ops;
    QString catalogo;
    std::unique_ptr<Lib_ClsCons3> s;
};

// ---------------------------------------------------------------- construction

TEST_F(Servicio, LaConstruccionLeeLaConfiguracion) {
    // An empty value and a NULL value both end up as the integer 0. Stk_Nivel4 has no row, so it
    // keeps its initial blank.
    configuracion(
        u"('MostrarStockenConsultas', 'SI'), ('Stk_Nivel1', 'DEP1'), ('Stk_Nivel2', ''),"
        u" ('Stk_Nivel3', NULL), ('UsaConsultaLIKE', 'si')"_s);
    // This service is built after the rows are inserted, so it reads them. The fixture's s was
    // built earlier and did not.
    const Lib_ClsCons3 n;
    EXPECT_EQ(n.MuestraStock, u"SI"_s);
    EXPECT_EQ(n.StkNivel1, vb::Variant(u"DEP1"_s));
    EXPECT_EQ(n.StkNivel2, vb::Variant(int32_t{0}));
    EXPECT_EQ(n.StkNivel3, vb::Variant(int32_t{0}));
    EXPECT_EQ(n.StkNivel4, vb::Variant(u" "_s));  // no row: the blank is not empty, so it stays
    // The lower-case 'si' still turns LIKE on. ConsultaLikeSoloConSi shows that 'SI ' with a
    // trailing blank does not, so the comparison ignores case but not blanks.
    EXPECT_TRUE(n.UsaConsultaLIKE());

    // Both collections start out existing, empty and as separate objects, while Cantidades and
    // Checks start unset.
    ASSERT_TRUE(n.CmpsDevueltos && n.Valores);
    EXPECT_EQ(n.CmpsDevueltos->Count(), 0);
    EXPECT_EQ(n.Valores->Count(), 0);
    EXPECT_NE(n.CmpsDevueltos, n.Valores);
    EXPECT_FALSE(n.Cantidades);
    EXPECT_FALSE(n.Checks);
    EXPECT_FALSE(n.gUsarMascarasConsultas);
    EXPECT_TRUE(n.ValorDevuelto.isEmpty());
    EXPECT_TRUE(ops.prompts.empty());
}

// Three rows leave LIKE off: a trailing blank, NO, and a different key. None of them sets
// MostrarStockenConsultas, so MuestraStock keeps its blank.
TEST_F(Servicio, ConsultaLikeSoloConSi) {
    for (const QString& valores :
         {u"('UsaConsultaLIKE', 'SI ')"_s, u"('UsaConsultaLIKE', 'NO')"_s, u"('Otra', 'SI')"_s}) {
        SCOPED_TRACE(valores.toStdString());
        // The table is emptied on each pass, so every service sees only that pass's single row.
        base.exec(u"DELETE FROM TA_CONFIGURACION"_s);
        configuracion(valores);
        const Lib_ClsCons3 n;
        EXPECT_FALSE(n.UsaConsultaLIKE());
        EXPECT_EQ(n.MuestraStock, u" "_s);
    }
}

// ---------------------------------------------------------------- the statement

struct CasoSentencia {
    const char* nombre;
    QString sql;
    QString campoBusqueda;  // as passed
    QString where;
    // When this is not empty, it is returned as the statement unchanged, whatever the table and
    // Where are.
    QString opcional;
    QString esperada;
    // The value the search field holds after the call, because ArmarSentencia may replace it.
    QString campoDevuelto;  // CampoBusqueda afterwards
};

class Sentencia : public Servicio, public ::testing::WithParamInterface<CasoSentencia> {};

TEST_P(Sentencia, ComoLaArmaElServicio) {
    const CasoSentencia& c = GetParam();
    // These are copies because ArmarSentencia takes both by reference and rewrites them.
    QString campo = c.campoBusqueda;
    QString where = c.where;
    const std::optional<QString> r = s->ArmarSentencia(c.sql, campo, where, c.opcional);
    // A missing result is the "must configure" case, which
    // UnaColumnaSinCampoDeBusquedaPideConfigurar covers separately.
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.esperada);
    EXPECT_EQ(campo, c.campoDevuelto);
    EXPECT_TRUE(ops.prompts.empty());
}

// For a catalogue hit, the columns are joined with commas and the statement orders by the search
// field, or by the first column when none is given. That column also becomes CampoBusqueda.
// V_MA_ARTICULOS becomes VT_MA_ARTICULOS with SUSPENDIDO = 0. " vt_clientes " is trimmed, matched
// regardless of case, and gets the wrapped Where, which is where the double blank comes from. A
// catalogue filter replaces the caller's Where. Discovery puts NOMBRE first over the caller's
// CODIGO. A caller's statement keeps its text except for the view rename. TABLA_SELECTA contains
// SELECT, so it is passed through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Servicio, Sentencia,
    ::testing::Values(
        CasoSentencia{"catalogo_con_filtro_de_articulos",
                      u"V_MA_ARTICULOS"_s,
                      {},
                      {},
                      {},
                      u"SELECT TOP 1000 DESCRIPCION,IDARTICULO FROM VT_MA_ARTICULOS WHERE SUSPENDIDO = 0 ORDER BY "
                      u"DESCRIPCION"_s,
                      u"DESCRIPCION"_s},
        CasoSentencia{"catalogo_con_where_del_llamador",
                      u" vt_clientes "_s,
                      {},
                      u"Zona = 3"_s,
                      {},
                      u"SELECT TOP 1000 RAZON_SOCIAL,CODIGO,CONTACTO FROM VT_CLIENTES WHERE  (Zona = 3)  ORDER BY "
                      u"RAZON_SOCIAL"_s,
                      u"RAZON_SOCIAL"_s},
        CasoSentencia{"proveedores_dados_de_baja",
                      u"VT_PROVEEDORES"_s,
                      {},
                      {},
                      {},
                      u"SELECT TOP 1000 RAZON_SOCIAL,CODIGO FROM VT_PROVEEDORES WHERE Dada_De_Baja = 0 ORDER BY "
                      u"RAZON_SOCIAL"_s,
                      u"RAZON_SOCIAL"_s},
        CasoSentencia{"el_filtro_del_catalogo_gana",
                      u"CON_FILTRO"_s,
                      u"B"_s,
                      u"x=1"_s,
                      {},
                      u"SELECT TOP 1000 A,B FROM CON_FILTRO WHERE ACTIVO = 1 ORDER BY B"_s,
                      u"B"_s},
        CasoSentencia{"una_columna_con_campo_de_busqueda",
                      u"UNA"_s,
                      u"CODIGO"_s,
                      {},
                      {},
                      u"SELECT TOP 1000 CODIGO FROM UNA ORDER BY CODIGO"_s,
                      u"CODIGO"_s},
        CasoSentencia{
            "tabla_con_ceros_y_255", u"RARA"_s, {}, {}, {}, u"SELECT TOP 1000 X,Y FROM RARA ORDER BY X"_s, u"X"_s},
        CasoSentencia{"descubre_columnas",
                      u"MA_VENDEDORES"_s,
                      u"CODIGO"_s,
                      {},
                      {},
                      u"SELECT TOP 1000 NOMBRE,CODIGO FROM MA_VENDEDORES ORDER BY NOMBRE"_s,
                      u"NOMBRE"_s},
        CasoSentencia{"descubre_sin_campo_descriptivo",
                      u"ZONAS"_s,
                      {},
                      {},
                      {},
                      u"SELECT TOP 1000 ZONA,CODIGO FROM ZONAS ORDER BY CODIGO"_s,
                      u"CODIGO"_s},
        CasoSentencia{"descubre_sin_columnas",
                      u"SOLO_ID"_s,
                      u"ID"_s,
                      {},
                      {},
                      u"SELECT TOP 1000  *  FROM SOLO_ID ORDER BY ID"_s,
                      u"ID"_s},
        CasoSentencia{"sentencia_opcional",
                      u"MA_VENDEDORES"_s,
                      {},
                      u"x = 1"_s,
                      u"SELECT X FROM Y"_s,
                      u"SELECT X FROM Y"_s,
                      QString()},
        CasoSentencia{"sentencia_del_llamador",
                      u"select codigo from V_MA_ARTICULOS"_s,
                      {},
                      {},
                      {},
                      u"select codigo from VT_MA_ARTICULOS"_s,
                      QString()},
        CasoSentencia{"nombre_con_select", u"TABLA_SELECTA"_s, {}, {}, {}, u"TABLA_SELECTA"_s, QString()}),
    [](const ::testing::TestParamInfo<CasoSentencia>& i) { return std::string(i.param.nombre); });

TEST_F(Servicio, SinCatalogoOSinArchivo) {
    QString campo, where;
    s->gUsarMascarasConsultas = false;
    // With the catalogue off, the service uses its own column list for this view and keeps the V_
    // name with no filter.
    EXPECT_EQ(s->ArmarSentencia(u"V_MA_ARTICULOS"_s, campo, where, {}),
              u"SELECT TOP 1000 SUSPENDIDO,PUNTOPEDIDO,Stock,PRECIO1,DESCRIPCION,IDARTICULO FROM V_MA_ARTICULOS "
              u"ORDER BY DESCRIPCION"_s);

    s->gUsarMascarasConsultas = true;
    s->gRutaMascaraConsultas = carpeta.filePath(u"no_esta.vlm"_s);
    campo.clear();
    // When the catalogue file is missing, the statement is just the table name and the search
    // field is left untouched.
    EXPECT_EQ(s->ArmarSentencia(u"V_MA_ARTICULOS"_s, campo, where, {}), u"V_MA_ARTICULOS"_s);
    EXPECT_TRUE(campo.isEmpty());
}

// The table is in neither the catalogue nor the database, so opening it for discovery raises the
// AbrirRecordset prompt. After that prompt is aborted, the service still returns " * " ordered by
// the field it was given.
TEST_F(Servicio, DescubrirUnaTablaQueNoExiste) {
    ops.queueAnswer(ui::vbAbort);  // AbrirRecordset
    QString campo = u"X"_s, where;
    EXPECT_EQ(s->ArmarSentencia(u"NO_EXISTE"_s, campo, where, {}), u"SELECT TOP 1000  *  FROM NO_EXISTE ORDER BY X"_s);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].title, u"AbrirRecordset"_s);
}

// UNA has a single column, and with no search field ArmarSentencia returns nothing. The Where is
// still wrapped before it gives up.
TEST_F(Servicio, UnaColumnaSinCampoDeBusquedaPideConfigurar) {
    QString campo, where = u"x=1"_s;
    EXPECT_FALSE(s->ArmarSentencia(u"UNA"_s, campo, where, {}));
    EXPECT_EQ(where, u" (x=1) "_s);

    // The lookup shows the message and opens nothing; only Where changed.
    ArgumentosConsulta a;
    a.CmpsDevueltos = vb::NewCollection();
    a.CmpsDevueltos->Add(vb::Variant(u"CODIGO"_s));
    a.Where = u"y=2"_s;
    s->Checks = true;
    s->CampoDevuelto = u"CODIGO"_s;
    // This answers the information box. The lookup opens no window, so no window script is queued.
    ops.queueAnswer(ui::vbOK);
    s->ConsultaSearch(u"UNA"_s, a);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(ops.prompts[0].text, u"Debe configurar la consulta para esta tabla"_s);
    EXPECT_EQ(ops.prompts[0].title, u"Aviso al operador"_s);
    EXPECT_EQ(ops.prompts[0].icon, ui::vbInformation);
    EXPECT_EQ(ops.prompts[0].buttons, ui::vbOKOnly);
    EXPECT_EQ(a.Where, u" (y=2) "_s);
    EXPECT_TRUE(a.CampoBusqueda.isEmpty());
    ASSERT_TRUE(a.CmpsDevueltos);
    EXPECT_EQ(a.CmpsDevueltos->Count(), 1);
    // Checks and CampoDevuelto survive this path, whereas a lookup that opens a window clears
    // both.
    EXPECT_TRUE(s->Checks);
    EXPECT_EQ(s->CampoDevuelto, u"CODIGO"_s);
}

// TopConsArt sets the TOP count. 2.5 gives 2 and 0.6 gives 1, so the value is rounded with the
// half going to 2. -0.4 rounds to 0, and 0, any negative, text and 1e20 all fall back to 1000.
TEST_F(Servicio, LimiteDeFilas) {
    struct Caso {
        QString valor;  // empty: no row
        int limite;
    };
    for (const Caso& c :
         {Caso{{}, 1000}, Caso{u"0"_s, 1000}, Caso{u"abc"_s, 1000}, Caso{u"250"_s, 250}, Caso{u"2.5"_s, 2},
          Caso{u"1e20"_s, 1000}, Caso{u"-5"_s, 1000}, Caso{u"-0.4"_s, 1000}, Caso{u"0.6"_s, 1}}) {
        SCOPED_TRACE(c.valor.toStdString());
        base.exec(u"DELETE FROM TA_CONFIGURACION"_s);
        // An empty valor inserts no row, which tests the case where the key is absent.
        if (!c.valor.isEmpty()) configuracion(u"('TopConsArt', '"_s + c.valor + u"')"_s);
        QString campo, where;
        EXPECT_EQ(*s->ArmarSentencia(u"VT_PROVEEDORES"_s, campo, where, {}),
                  u"SELECT TOP "_s + QString::number(c.limite) +
                      u" RAZON_SOCIAL,CODIGO FROM VT_PROVEEDORES WHERE Dada_De_Baja = 0 ORDER BY RAZON_SOCIAL"_s);
    }
}

// A filter with = that is not already in parentheses becomes blank, (, text, ), blank, keeping its
// own leading blank. A bare word, with or without blanks, and a filter already in parentheses are
// left alone.
TEST_F(Servicio, ElFiltroDelLlamadorVaEntreParentesis) {
    struct Caso {
        QString antes, despues;
    };
    for (const Caso& c : {Caso{u"x=1"_s, u" (x=1) "_s}, Caso{u"(x=1)"_s, u"(x=1)"_s}, Caso{u"x"_s, u"x"_s},
                          Caso{u"  x "_s, u"  x "_s}, Caso{u" x=1"_s, u" ( x=1) "_s}}) {
        QString campo, where = c.antes;
        s->ArmarSentencia(u"select 1"_s, campo, where, {});  // rewritten even when unused
        EXPECT_EQ(where, c.despues) << c.antes.toStdString();
    }
}

// A catalogue that exists and cannot be read is reported once; the lookup then gets the bare table
// name, as without a catalogue, never the discovered columns without the catalogue's filters.
TEST_F(Servicio, CatalogoIlegibleSeAvisaUnaVez) {
    // A folder exists at the catalogue path but cannot be read as a file.
    const QString carpetaCatalogo = carpeta.filePath(u"catalogo_carpeta"_s);
    ASSERT_TRUE(QDir().mkpath(carpetaCatalogo));
    s->gRutaMascaraConsultas = carpetaCatalogo;
    // Only one answer is queued, which matches the single warning expected across both calls.
    ops.queueAnswer(ui::vbOK);
    for (int vez = 0; vez < 2; ++vez) {
        QString campo, where;
        EXPECT_EQ(s->ArmarSentencia(u"VT_CLIENTES"_s, campo, where, {}), u"VT_CLIENTES"_s);
        EXPECT_TRUE(campo.isEmpty());
    }
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_TRUE(ops.prompts[0].text.startsWith(u"No se pudo leer el catálogo de consultas "_s + carpetaCatalogo))
        << ops.prompts[0].text.toStdString();
    EXPECT_EQ(ops.prompts[0].title, u"Aviso al operador"_s);
    EXPECT_EQ(ops.prompts[0].icon, ui::vbExclamation);
}

// A last record cut short is read as far as it goes: no zero byte reaches the statement.
TEST_F(Servicio, UnRegistroFinalCortoSeLeeHastaDondeLlega) {
    // A full record is 1202 bytes. Cutting at 300 keeps "|A|B|", which occupies bytes 200 onward,
    // but no filter. Cutting at 705 keeps filter bytes 700 to 704, "ACTIV". Cutting at 1200 keeps
    // the whole filter but no CR LF.
    struct Caso {
        qsizetype largo;  // bytes of the last record in the file
        QString sentencia;
    };
    const Caso casos[] = {
        {300, u"SELECT TOP 1000 A,B FROM CORTA ORDER BY A"_s},
        {705, u"SELECT TOP 1000 A,B FROM CORTA WHERE ACTIV ORDER BY A"_s},
        {1200, u"SELECT TOP 1000 A,B FROM CORTA WHERE ACTIVO = 1 ORDER BY A"_s},
    };
    for (const Caso& c : casos) {
        QFile f(catalogo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first record is whole, so only the last record is cut short.
        f.write(registro(u"UNA"_s, u"|CODIGO|"_s) + registro(u"CORTA"_s, u"|A|B|"_s, u"ACTIVO = 1"_s).left(c.largo));
        f.close();
        QString campo, where;
        const std::optional<QString> sentencia = s->ArmarSentencia(u"CORTA"_s, campo, where, {});
        ASSERT_TRUE(sentencia);
        EXPECT_EQ(*sentencia, c.sentencia) << c.largo;
        EXPECT_FALSE(sentencia->contains(QChar(0))) << c.largo;
    }
}

TEST(CatalogoDeConsultas, ArchivoIlegibleDaError) {
    // BuscarEnCatalogo itself throws vb::Error when the file cannot be opened.
    EXPECT_THROW(BuscarEnCatalogo(u"/no/existe/consultas.vlm"_s, u"X"_s), vb::Error);
}

// ---------------------------------------------------------------- whole lookups

TEST_F(Servicio, ConsultaEnLaListaDevuelveLoElegido) {
    configuracion(u"('UsaConsultaLIKE', 'SI')"_s);
    // A new service is needed so that it reads the LIKE row inserted just above. Replacing s drops
    // the fixture's catalogue settings, so they are set again here.
    s = std::make_unique<Lib_ClsCons3>();
    s->gRutaMascaraConsultas = catalogo;
    s->gUsarMascarasConsultas = true;
    s->gConnString = u"conexion"_s;
    s->CampoDevuelto = u"IDARTICULO"_s;
    s->StkNivel3 = vb::Variant(u"255"_s);
    ArgumentosConsulta a;
    a.CmpsDevueltos = vb::NewCollection();
    a.CmpsDevueltos->Add(vb::Variant(u"DESCRIPCION"_s));
    // This keeps the caller's collection alive so the test can later check that it was emptied,
    // after the service has cleared a.CmpsDevueltos.
    const vb::CollectionRef delLlamador = a.CmpsDevueltos;
    a.Clave = u"tor"_s;
    a.ValoresDefault = u"A01"_s;
    // This script plays the window's part: it checks what the service handed over, then loads the
    // list and accepts the row that is selected.
    ops.queueModal([&](ui::Modal& m) {
        auto* f = dynamic_cast<Lib_FrmCons3*>(&m);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->SQL,
                  u"SELECT TOP 1000 DESCRIPCION,IDARTICULO FROM VT_MA_ARTICULOS WHERE SUSPENDIDO = 0 ORDER BY "
                  u"DESCRIPCION"_s);
        EXPECT_FALSE(f->OrdenarPorLwv);
        EXPECT_TRUE(f->CfgUsaConsultaLIKE);
        EXPECT_EQ(f->FiltroInicial, u"tor"_s);
        EXPECT_EQ(f->CampoBusqueda, u"DESCRIPCION"_s);
        EXPECT_EQ(f->gConnString, u"conexion"_s);
        EXPECT_EQ(f->CampoDevuelto, u"IDARTICULO"_s);
        EXPECT_EQ(f->StkNivel3, vb::Variant(u"255"_s));
        EXPECT_EQ(f->ValoresDefault, u"A01"_s);
        EXPECT_FALSE(f->CheckBoxes);
        EXPECT_EQ(f->CmpsDevueltos, delLlamador);
        EXPECT_FALSE(f->Valores);
        EXPECT_FALSE(f->Cantidades);
        // Form_Load runs the statement against the database. The key "tor" and the default A01
        // then select a row.
        f->Form_Load();
        EXPECT_EQ(f->ListView1.celda(f->filaSeleccionada(), 1), u"A01"_s);  // the key positioned the list
        f->CmdAceptar_Click();
    });
    s->ConsultaSearch(u"V_MA_ARTICULOS"_s, a);
    EXPECT_EQ(ops.pending(), 0u);
    // ValorDevuelto comes from the CampoDevuelto column, IDARTICULO, of the accepted row. Valores
    // holds that row's values for the columns the caller listed, which here is only DESCRIPCION.
    EXPECT_EQ(s->ValorDevuelto, vb::Variant(u"A01"_s));
    EXPECT_EQ(valores(s->Valores), QStringList{u"Tornillo 6 mm"_s});
    ASSERT_TRUE(s->Cantidades);
    EXPECT_EQ(s->Cantidades->Count(), 0);
    // The close-down: the caller's collection emptied and released, the one-lookup settings cleared.
    EXPECT_FALSE(a.CmpsDevueltos);
    EXPECT_EQ(delLlamador->Count(), 0);
    EXPECT_FALSE(s->Checks);
    EXPECT_TRUE(s->CampoDevuelto.isEmpty());
    EXPECT_EQ(a.CampoBusqueda, u"DESCRIPCION"_s);
}

// A caller can have the list window save its column widths.
TEST_F(Servicio, GrabarCfgPasaALaLista) {
    // false runs first, so the widths file cannot exist yet when the false pass checks that it is
    // absent.
    for (const bool grabar : {false, true}) {
        s->GrabarCfg = grabar;
        ops.queueModal([&](ui::Modal& m) {
            auto& f = dynamic_cast<Lib_FrmCons3&>(m);
            EXPECT_EQ(f.GrabarCfg, grabar);
            f.Form_Load();
            f.CmdAceptar_Click();
        });
        // The caller's statement is passed through as is, and the call uses the default arguments.
        s->ConsultaSearch(u"SELECT CODIGO, RAZON_SOCIAL FROM VT_CLIENTES"_s);
        EXPECT_EQ(QFile::exists(carpeta.filePath(u"CONSULTASLEN.VLM"_s)), grabar);
    }
}

// Checks is passed to the window as CheckBoxes. Cancelling after a row has been checked still
// returns nothing, and it clears the settings meant for a single lookup.
TEST_F(Servicio, ConsultaCanceladaEnLaLista) {
    s->Checks = true;
    s->CampoDevuelto = u"CODIGO"_s;
    ops.queueModal([&](ui::Modal& m) {
        auto& f = dynamic_cast<Lib_FrmCons3&>(m);
        EXPECT_TRUE(f.CheckBoxes);
        EXPECT_TRUE(f.OrdenarPorLwv);  // the caller's statement has no ORDER BY
        f.Form_Load();
        f.ListView1.setMarcada(0, true);
        f.CmdCancelar_Click();
    });
    s->ConsultaSearch(u"SELECT CODIGO, RAZON_SOCIAL FROM VT_CLIENTES"_s);
    EXPECT_FALSE(s->Valores);
    EXPECT_EQ(s->ValorDevuelto, vb::Variant(QString()));
    EXPECT_TRUE(s->Cantidades);  // the window's own, empty
    EXPECT_FALSE(s->Checks);
    EXPECT_TRUE(s->CampoDevuelto.isEmpty());
}

// TreeView in the arguments selects the tree window, and the caller's statement reaches that
// window unchanged.
TEST_F(Servicio, ConsultaEnElArbol) {
    const vb::CollectionRef cantidades = vb::NewCollection();
    // Cantidades is supplied by the caller here. The tree lookup leaves the same object in place,
    // whereas the list lookup puts the window's own collection there.
    s->Cantidades = cantidades;
    s->Checks = true;
    s->CampoDevuelto = u"IDFAMILIA"_s;
    ArgumentosConsulta a;
    a.TreeView = true;
    ops.queueModal([&](ui::Modal& m) {
        auto* f = dynamic_cast<Lib_FrmCons3Tree*>(&m);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->SQL, u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA"_s);
        EXPECT_EQ(f->CampoDevuelto, u"IDFAMILIA"_s);
        EXPECT_TRUE(f->CheckBoxes);
        // Valores stays unset while the window is open, because it is filled only after the window
        // closes.
        EXPECT_FALSE(s->Valores);
        f->Form_Load();
        // Checking the node with key A11 produces the two values 11 and 111, in that order.
        f->TreeV.setData(f->TreeV.indiceDe(f->TreeV.porClave(u"A11"_s)), Qt::Checked, Qt::CheckStateRole);
        f->CmdAceptar_Click();
    });
    s->ConsultaSearch(u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA"_s, a);
    EXPECT_EQ(valores(s->Valores), (QStringList{u"11"_s, u"111"_s}));
    EXPECT_EQ(s->Cantidades, cantidades);  // left as it was
    EXPECT_FALSE(s->Checks);
    EXPECT_TRUE(s->CampoDevuelto.isEmpty());

    // The second run cancels, which shows that the Valores from the first run do not carry over
    // into a lookup that is cancelled.
    ops.queueModal([](ui::Modal& m) {
        auto& f = dynamic_cast<Lib_FrmCons3Tree&>(m);
        f.Form_Load();
        f.CmdCancelar_Click();
    });
    s->ConsultaSearch(u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA"_s, a);
    EXPECT_FALSE(s->Valores);
    EXPECT_EQ(s->ValorDevuelto, vb::Variant(QString()));
}

TEST_F(Servicio, CadaConsultaEmpiezaConVentanasNuevas) {
    const ui::Modal* primera = nullptr;
    ops.queueModal([&](ui::Modal& m) {
        primera = &m;
        auto& f = dynamic_cast<Lib_FrmCons3&>(m);
        f.Form_Load();
        f.CmdAceptar_Click();
    });
    ops.queueModal([&](ui::Modal& m) {
        auto& f = dynamic_cast<Lib_FrmCons3&>(m);
        // The second window starts unloaded and has no original statement, so each lookup works
        // with a window of its own.
        EXPECT_FALSE(f.Cargada());
        EXPECT_TRUE(f.SQLOriginal().isEmpty());
        f.Form_Load();
        f.CmdAceptar_Click();
    });
    s->ConsultaSearch(u"VT_CLIENTES"_s);
    s->ConsultaSearch(u"V_MA_ARTICULOS"_s);
    EXPECT_NE(primera, nullptr);
    EXPECT_EQ(ops.pending(), 0u);
}

}  // namespace
