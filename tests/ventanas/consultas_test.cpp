// The real lookup windows, offscreen, driven through their widgets: typing, F5, the list's
// keys, header clicks, double clicks, Accept and Cancel, the layout in twips, and whole lookups
// through the service.
#include "lookup/Lib_ClsCons3.h"
#include "lookup/Lib_FrmCons3.h"
#include "lookup/Lib_FrmCons3Tree.h"
#include "lookup/key_codes.h"
#include "ado/recordset.h"
#include "support/base_consultas.h"
#include "support/compuerta.h"
#include "support/regional.h"
#include "support/scripted.h"
#include "ui/twips.h"
#include "ventanas/VentanaCons3.h"
#include "ventanas/VentanaCons3Tree.h"
#include "ventanas/teclas.h"
#include "ventanas/vistas.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Turns a 1-based collection into text values. A null reference gives an empty list, because the
// loop condition checks c before Count().
QStringList valores(const vb::CollectionRef& c) {
    QStringList r;
    for (int i = 1; c && i <= c->Count(); ++i) r << c->Item(i).toText();
    return r;
}

// ---------------------------------------------------------------- the key table

TEST(Teclas, CodigosClasicos) {
    struct Caso {
        Qt::Key tecla;
        Qt::KeyboardModifiers mods;
        int codigo;
    };
    // Each key with its modifiers maps to the classic key code. Keypad 7 and keypad minus get
    // their own codes (103 and 109), while main-row minus gives 189. A shifted '!' reports its key
    // '1', and Ñ has no code, so it gives 0.
    const Caso casos[] = {
        {Qt::Key_F5, Qt::NoModifier, 116},        {Qt::Key_F12, Qt::NoModifier, 123},
        {Qt::Key_Insert, Qt::ShiftModifier, 45},  {Qt::Key_Delete, Qt::NoModifier, 46},
        {Qt::Key_Return, Qt::NoModifier, 13},     {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Space, Qt::NoModifier, 32},      {Qt::Key_PageUp, Qt::NoModifier, 33},
        {Qt::Key_PageDown, Qt::NoModifier, 34},   {Qt::Key_Up, Qt::NoModifier, 38},
        {Qt::Key_Down, Qt::NoModifier, 40},       {Qt::Key_T, Qt::NoModifier, 'T'},
        {Qt::Key_7, Qt::NoModifier, '7'},         {Qt::Key_7, Qt::KeypadModifier, 103},
        {Qt::Key_Minus, Qt::KeypadModifier, 109}, {Qt::Key_Minus, Qt::NoModifier, 189},
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'}, {Qt::Key_Backspace, Qt::NoModifier, 8},
        {Qt::Key_Ntilde, Qt::NoModifier, 0},
    };
    for (const Caso& c : casos) {
        const QKeyEvent e(QEvent::KeyPress, c.tecla, c.mods);
        EXPECT_EQ(ventanas::codigoTecla(e), c.codigo) << c.tecla;
    }
    // Modifiers pack as Shift 1, Control 2 and Alt 4, so Shift+Alt gives 5; the keypad flag adds
    // nothing.
    EXPECT_EQ(ventanas::estadoShift(Qt::ShiftModifier | Qt::AltModifier), 5);
    EXPECT_EQ(ventanas::estadoShift(Qt::ControlModifier | Qt::KeypadModifier), 2);
}

// ---------------------------------------------------------------- the list window

class VentanaLista : public BaseConsultas {
protected:
    // The form is destroyed before the base fixture tears down the database it reads from.
    void TearDown() override {
        f.reset();
        BaseConsultas::TearDown();
    }
    // The form with its real window loaded and shown (not run modally: the test plays the user).
    VentanaCons3& abrir(const QString& sql) {
        // Each call replaces the previous form. preparar runs before the window is built, so
        // settings such as CheckBoxes are in place when cargar() reads them.
        f = std::make_unique<Lib_FrmCons3>();
        f->SQL = sql;
        preparar(*f);
        auto& v = dynamic_cast<VentanaCons3&>(ventanas::vistaDe(*f));
        v.cargar();
        v.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&v));
        return v;
    }
    // Tests assign this before abrir() to configure the form; by default the form is left as
    // built.
    std::function<void(Lib_FrmCons3&)> preparar = [](Lib_FrmCons3&) {};
    static QString celda(const Lib_FrmCons3& f, int fila, int c) { return f.ListView1.celda(fila, c); }

    ScriptedScope ops;
    std::unique_ptr<Lib_FrmCons3> f;
};

// The articles query that most list tests open, ordered by code.
const QString kArticulos = u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS ORDER BY IDARTICULO"_s;

TEST_F(VentanaLista, ControlesCargadosYColocados) {
    VentanaCons3& v = abrir(kArticulos);
    EXPECT_EQ(v.windowTitle(), u"Consulta..."_s);
    QTreeView* lista = v.lista();
    EXPECT_EQ(lista->objectName(), u"ListView1"_s);
    EXPECT_EQ(lista->model()->rowCount(), 5);
    EXPECT_EQ(lista->model()->headerData(1, Qt::Horizontal).toString(), u"DESCRIPCION"_s);
    // There is one search box per column, so two columns give boxes 0 and 1 and caja(2) is null.
    ASSERT_TRUE(v.caja(0) && v.caja(1));
    EXPECT_FALSE(v.caja(2));
    // The box tooltip tells the user that F5 runs a new search.
    EXPECT_EQ(v.caja(1)->toolTip(), u"F5 realiza nueva busqueda"_s);
    EXPECT_TRUE(v.caja(1)->isEditable());
    // Each box over its column, as wide as the column less 50 twips.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(v.caja(i)->x(), lista->header()->sectionPosition(i), 1) << i;
        // Column widths are in twips and the form's columns count from 1, so box i is measured
        // against column i + 1.
        EXPECT_NEAR(v.caja(i)->width(), ui::twipsToPixelsX(f->ListView1.columna(i + 1).Width - 50), 1) << i;
    }
    EXPECT_EQ(v.findChild<QScrollBar*>(u"HScroll1"_s)->maximum(), f->HScroll1.Max);
    // The window's width is the form's Width less the border allowance kBordesAncho, converted to
    // pixels.
    EXPECT_EQ(v.width(), ui::twipsToPixelsX(f->Width - Lib_FrmCons3::kBordesAncho));
    for (const char* nombre : {"CmdNueva", "CmdCancelar", "CmdAceptar"})
        EXPECT_TRUE(v.findChild<QPushButton*>(QString::fromLatin1(nombre))) << nombre;
    EXPECT_EQ(v.findChild<QPushButton*>(u"CmdAceptar"_s)->text(), u"&Aceptar"_s);
    // CmdAceptar is the default button, so Return anywhere in the window accepts.
    EXPECT_TRUE(v.findChild<QPushButton*>(u"CmdAceptar"_s)->isDefault());
    EXPECT_TRUE(lista->selectionModel()->isRowSelected(0, {}));
    v.hide();
}

// 2500 rows, matching the recursive insert below, so the result is larger than the first slice.
constexpr int kTotal = 2500;

// A result larger than the first slice: the window shows its first rows before the rest are
// read, answers keys meanwhile and reads the rest between events. Whatever needs every row
// (a search that finds none among those read, sorting, accepting pre-checked rows, a new
// search, closing) reads the rest first or lets the read go.
TEST_F(VentanaLista, UnResultadoGrandeLlegaMientrasLaVentanaResponde) {
    // Codes M0001 to M2500 sort in numeric order thanks to the zero padding. Every seventh
    // CANTIDAD is NULL, so row index 6 (i = 7) shows an empty cell.
    base.exec(
        u"CREATE TABLE MUCHAS (CODIGO VARCHAR(10), NOMBRE VARCHAR(30), CANTIDAD INTEGER);"
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)"
        u" INSERT INTO MUCHAS SELECT printf('M%04d', i), ' Nombre ' || i, CASE WHEN i % 7 = 0 THEN NULL ELSE i END"
        u" FROM n;"_s);
    // If the first slice were not smaller than the total, no rows would be left to read between
    // events.
    const int kPrimeras = static_cast<int>(Lib_FrmCons3::kPrimerasFilas);
    ASSERT_LT(kPrimeras, kTotal);
    struct Caso {
        const char* nombre;
        std::function<void(Lib_FrmCons3&)> preparar;
        std::function<void(VentanaCons3&, Lib_FrmCons3&)> hacer;
        std::function<void(VentanaCons3&, Lib_FrmCons3&)> comprobar;
    };
    const auto nada = [](Lib_FrmCons3&) {};
    // Each case prepares the form, acts on the window, then checks both; all cases share the
    // 2500-row table.
    const Caso casos[] = {
        {"una flecha, luego el resto llega", nada,
         [](VentanaCons3& v, Lib_FrmCons3&) {
             v.lista()->setFocus();
             QTest::keyClick(v.lista(), Qt::Key_Down);
             // Waits up to 20 s for the reads between events to bring every row into the model.
             QTRY_COMPARE_WITH_TIMEOUT(v.lista()->model()->rowCount(), kTotal, 20000);
         },
         [](VentanaCons3&, Lib_FrmCons3& g) {
             // The Down key pressed during the read moved the selection to row 1, and the rows
             // read afterwards did not reset it.
             EXPECT_EQ(g.filaSeleccionada(), 1);
             EXPECT_EQ(g.ListView1.celda(kTotal - 1, 0), u"M2500"_s);
             EXPECT_EQ(g.ListView1.celda(kTotal - 1, 1), u"Nombre 2500"_s);
             EXPECT_EQ(g.ListView1.celda(6, 2), QString());  // NULL
             // Index 7 holds i = 8, which is not a multiple of 7, so its quantity is present.
             EXPECT_EQ(g.ListView1.celda(7, 2), u"8"_s);
         }},
        {"buscar una fila aún no leída", nada,
         [](VentanaCons3& v, Lib_FrmCons3&) {
             v.caja(0)->setFocus();
             // No row read so far starts with "m24", so the rest is read before searching; M2400
             // is the first code that matches, regardless of case.
             QTest::keyClicks(v.caja(0), u"m24"_s);
         },
         [](VentanaCons3&, Lib_FrmCons3& g) {
             EXPECT_EQ(g.ListView1.cantidadFilas(), kTotal);
             EXPECT_EQ(g.ListView1.celda(g.filaSeleccionada(), 0), u"M2400"_s);
         }},
        {"ordenar por el encabezado", nada,
         [](VentanaCons3& v, Lib_FrmCons3&) {
             QHeaderView* h = v.lista()->header();
             // Clicking column 0's header sorts by CODIGO. Here the click gives descending order,
             // so M2500 can only come first once every row has been read.
             QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                               QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));
         },
         [](VentanaCons3&, Lib_FrmCons3& g) {
             EXPECT_EQ(g.ListView1.cantidadFilas(), kTotal);
             EXPECT_EQ(g.ListView1.celda(0, 0), u"M2500"_s);
         }},
        {"aceptar las filas marcadas de antemano",
         [](Lib_FrmCons3& g) {
             g.CheckBoxes = true;
             g.CampoDevuelto = u"CODIGO"_s;
             // M2300 lies past the first slice, so accepting must read the rest to find both
             // pre-checked codes.
             g.ValoresDefault = u"M0002,M2300"_s;
         },
         [](VentanaCons3& v, Lib_FrmCons3&) {
             QTest::mouseClick(v.findChild<QPushButton*>(u"CmdAceptar"_s), Qt::LeftButton);
         },
         [](VentanaCons3& v, Lib_FrmCons3& g) {
             EXPECT_TRUE(v.isHidden());
             EXPECT_EQ(valores(g.Valores), (QStringList{u"M0002"_s, u"M2300"_s}));
         }},
        {"una nueva búsqueda deja la lectura anterior", nada,
         [](VentanaCons3& v, Lib_FrmCons3&) {
             v.caja(0)->setFocus();
             QTest::keyClicks(v.caja(0), u"m12"_s);
             // F5 with "m12" in the code box runs a new filtered query and drops the unfinished
             // read; the result is the 100 codes M1200 to M1299.
             QTest::keyClick(v.caja(0), Qt::Key_F5);
         },
         [](VentanaCons3&, Lib_FrmCons3& g) {
             EXPECT_EQ(g.ListView1.cantidadFilas(), 100);  // M1200 to M1299
             EXPECT_EQ(g.ListView1.celda(99, 0), u"M1299"_s);
             // The filtered result leaves no read pending.
             EXPECT_FALSE(g.LeyendoFilas());
         }},
        {"cancelar y descargar a mitad de la lectura", nada,
         [](VentanaCons3& v, Lib_FrmCons3& g) {
             QTest::keyClick(v.caja(0), Qt::Key_Escape);
             // Unloading during the read must stop it and empty the list.
             g.Form_Unload();
         },
         [](VentanaCons3& v, Lib_FrmCons3& g) {
             EXPECT_TRUE(v.isHidden());
             EXPECT_FALSE(g.LeyendoFilas());
             EXPECT_EQ(g.ListView1.cantidadFilas(), 0);
             QCoreApplication::processEvents();  // the pending slice finds nothing left to read
         }},
    };
    // Each case builds a fresh form over the same table, and f is reset at the end, so the next
    // case starts with no read pending.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        f = std::make_unique<Lib_FrmCons3>();
        f->SQL = u"SELECT CODIGO, NOMBRE, CANTIDAD FROM MUCHAS ORDER BY CODIGO"_s;
        c.preparar(*f);
        auto& v = dynamic_cast<VentanaCons3&>(ventanas::vistaDe(*f));
        // cargar() has already placed the first slice in the model before any event is processed.
        v.cargar();
        // The first rows are there before any event ran.
        EXPECT_EQ(v.lista()->model()->rowCount(), kPrimeras);
        EXPECT_TRUE(f->LeyendoFilas());
        EXPECT_EQ(f->filaSeleccionada(), 0);
        v.show();
        c.hacer(v, *f);
        c.comprobar(v, *f);
        // Any message box raised during a case counts as a failure; the recorded prompts are
        // cleared for the next case.
        for (const auto& p : ops.prompts) ADD_FAILURE() << p.title.toStdString() << ": " << p.text.toStdString();
        ops.prompts.clear();
        f.reset();
    }
}

// A statement the engine is slow to answer (a sort of many rows): the window shows at once with
// its columns and an empty, busy list, answers keys and clicks, and the rows come when the engine
// gives them; what the operator did meanwhile (a header clicked, a search typed) then takes
// effect. Closing it meanwhile stops the statement.
TEST_F(VentanaLista, UnaConsultaLentaNoDetieneLaVentana) {
    // The Compuerta over the test database keeps the statement from finishing until
    // compuerta.abrir() is called.
    Compuerta compuerta(base.path());
    DB_Dll& d = db();
    d.Cnn().Close();
    d.Cnn().Open(u"PROVIDER=SQLOLEDB;Server=otro;Database=x;UId=ana;"_s);
    VentanaCons3& v = abrir(
        u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS WHERE pasar(IDARTICULO) IS NOT NULL ORDER BY DESCRIPCION"_s);
    // The window opened without waiting for the rows: the list is empty but has its headers, the
    // cursor is busy and the Espera label shows.
    EXPECT_TRUE(f->EsperandoMotor());
    EXPECT_EQ(v.lista()->model()->rowCount(), 0);
    EXPECT_EQ(v.lista()->model()->headerData(1, Qt::Horizontal).toString(), u"DESCRIPCION"_s);
    EXPECT_EQ(v.lista()->viewport()->cursor().shape(), Qt::BusyCursor);
    auto* espera = v.findChild<QLabel*>(u"Espera"_s);
    ASSERT_TRUE(espera);
    EXPECT_TRUE(espera->isVisible());
    v.lista()->setFocus();
    // The key, the header click and the typed search are all taken while the engine works; their
    // effects must apply once the rows arrive.
    QTest::keyClick(v.lista(), Qt::Key_Down);
    QHeaderView* h = v.lista()->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));
    v.caja(1)->setFocus();
    QTest::keyClicks(v.caja(1), u"tu"_s);
    EXPECT_TRUE(v.isVisible());
    EXPECT_TRUE(f->EsperandoMotor());

    compuerta.abrir();
    // Waits up to 500 × 10 ms after the gate opens for the rows to arrive.
    for (int i = 0; i < 500 && f->EsperandoMotor(); ++i) QTest::qWait(10);
    EXPECT_FALSE(f->EsperandoMotor());
    ASSERT_EQ(v.lista()->model()->rowCount(), 5);
    EXPECT_EQ(celda(*f, 0, 0), u"C20"_s);  // sorted by the header clicked, its order flipped
    ASSERT_GE(f->filaSeleccionada(), 0);
    // The "tu" typed in the description box selects its first match once rows exist.
    EXPECT_EQ(celda(*f, f->filaSeleccionada(), 1), u"tuerca 6 mm"_s);
    EXPECT_NE(v.lista()->viewport()->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(espera->isVisible());
    v.hide();
}

TEST_F(VentanaLista, CerrarMientrasElMotorTrabajaDetieneLaConsulta) {
    db().gCnn->setCommandTimeout(0);  // nothing but the window can stop it
    // The recursive CTE has no end condition, so the cross join never finishes unless the window
    // stops it.
    VentanaCons3& v = abrir(
        u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS,"
        " (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n) ORDER BY DESCRIPCION"_s);
    EXPECT_TRUE(f->EsperandoMotor());
    QTest::keyClick(v.caja(0), Qt::Key_Escape);
    EXPECT_TRUE(v.isHidden());
    {
        // Form_Unload runs under a Vigia with a 10-second limit.
        const Vigia vigia("descargar la ventana", std::chrono::seconds(10));
        f->Form_Unload();
    }
    EXPECT_FALSE(f->LeyendoFilas());
    // A fresh count over the same connection shows it is usable again after the endless statement
    // was stopped.
    ado::Recordset rs;
    rs.Open(u"SELECT COUNT(*) FROM MA_ARTICULOS"_s, db().gCnn);
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 5);
}

TEST_F(VentanaLista, RedimensionarSigueLasReglas) {
    VentanaCons3& v = abrir(kArticulos);
    // 9000 × 6000 twips. The form's Width then includes the border allowance again, within 15
    // twips, which is one pixel at 96 DPI.
    v.resize(ui::twipsToPixelsX(9000), ui::twipsToPixelsY(6000));
    QCoreApplication::processEvents();
    EXPECT_NEAR(f->Width, 9000 + Lib_FrmCons3::kBordesAncho, 15);
    // The resize rules: picFields is 120 twips narrower than the form, and Frame1 is centred.
    EXPECT_NEAR(f->picFields.Width, f->Width - 120, 0.001);
    EXPECT_NEAR(f->Frame1.Left, f->Width / 2 - f->Frame1.Width / 2, 0.001);
    auto* marco = v.findChild<QWidget*>(u"Frame1"_s);
    // Frame1's position in twips maps to the widget's position within one pixel.
    EXPECT_NEAR(marco->x(), ui::twipsToPixelsX(f->Frame1.Left), 1);
    EXPECT_NEAR(marco->y(), ui::twipsToPixelsY(f->Frame1.Top), 1);
    auto* barra = v.findChild<QScrollBar*>(u"HScroll1"_s);
    // Moving HScroll1 to 300 moves picFields 300 twips to the left.
    barra->setValue(300);
    EXPECT_EQ(f->picFields.Left, -300);
    EXPECT_EQ(v.findChild<QWidget*>(u"picFields"_s)->x(), ui::twipsToPixelsX(-300));
    v.hide();
}

// The look around the twips rules. When every column fits: no HScroll1, the list down to the
// bottom of the panel, and nothing slides it away. When they do not: HScroll1 is the one
// horizontal bar and the list reaches down to it. Every header and search box readable, and the
// button frame whole at the smallest size the window takes.
TEST_F(VentanaLista, LaDisposicionSeVeEntera) {
    base.exec(
        u"CREATE TABLE ANGOSTA (CODIGO_DE_DEPOSITO VARCHAR(2), N VARCHAR(1));"
        "INSERT INTO ANGOSTA VALUES ('01', 'a'), ('02', 'b');"_s);
    struct Caso {
        QString sql;
        bool achicar;  // the window made as narrow as it goes
        bool barra;    // HScroll1 shows
    };
    // The narrow two-column table and the articles at design size fit without the bar; the
    // articles at the smallest size do not.
    const Caso casos[] = {
        {u"SELECT CODIGO_DE_DEPOSITO, N FROM ANGOSTA"_s, false, false},
        {kArticulos, false, false},
        {kArticulos, true, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql.toStdString() + (c.achicar ? " achicada" : ""));
        VentanaCons3& v = abrir(c.sql);
        // resize(1, 1) is held at the window's minimum size, so this is the narrowest the window
        // goes.
        if (c.achicar) v.resize(1, 1);
        QCoreApplication::processEvents();
        auto* barra = v.findChild<QScrollBar*>(u"HScroll1"_s);
        auto* panel = v.findChild<QWidget*>(u"picFields"_s);
        auto* marco = v.findChild<QWidget*>(u"Frame1"_s);
        QTreeView* lista = v.lista();
        QHeaderView* encabezado = lista->header();
        EXPECT_EQ(barra->isVisible(), c.barra);
        // The list's own horizontal bar never shows; HScroll1 is the only one.
        EXPECT_FALSE(lista->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(v.rect().contains(marco->geometry())) << marco->geometry().x() << " " << v.width();
        // No band: the list ends where HScroll1 starts, or where the panel ends.
        const int fondo = c.barra ? barra->y() : panel->height();
        // bottomLeft() is the list's last pixel row, hence the + 1 to compare it with where the
        // next widget starts.
        EXPECT_EQ(panel->mapTo(&v, lista->geometry().bottomLeft()).y() + 1, fondo);
        // The panel holds every column.
        EXPECT_GE(panel->width(), encabezado->length());
        for (int i = 0; i < encabezado->count(); ++i) {
            EXPECT_GE(encabezado->sectionSize(i), encabezado->sectionSizeHint(i)) << i;
            // Every search box must be at least as wide as "XXX" plus 20 px.
            EXPECT_GE(v.caja(i)->width(), v.caja(i)->fontMetrics().horizontalAdvance(u"XXX"_s) + 20) << i;
        }
        if (c.barra) {
            barra->setValue(barra->maximum() / 2);
            // With the bar present, scrolling halfway moves the panel to a negative x.
            EXPECT_LT(panel->x(), 0);
        } else {
            // Moved anyhow, the scroll bar brings the list back.
            barra->setValue(500);
            QCoreApplication::processEvents();
            EXPECT_EQ(panel->x(), 0);
            EXPECT_EQ(f->HScroll1.Value, 0);
        }
        v.hide();
    }
}

// The height comes from the screen: a long result gets more rows than the design's window holds,
// up to three quarters of the screen; a short one keeps the design's height.
TEST_F(VentanaLista, LaAlturaUsaLaPantalla) {
    QString filas;
    for (int i = 0; i < 300; ++i)
        filas += (i ? u","_s : QString()) + u"('L"_s + QString::number(i) + u"', 'Cuenta número "_s +
                 QString::number(i) + u"')"_s;
    base.exec(u"CREATE TABLE LARGA (CODIGO VARCHAR(10), DESCRIPCION VARCHAR(200)); INSERT INTO LARGA VALUES "_s +
              filas + u';');
    const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
    // 4530 twips is the design height of the window.
    const int diseno = ui::twipsToPixelsY(4530);
    VentanaCons3& larga = abrir(u"SELECT CODIGO, DESCRIPCION FROM LARGA"_s);
    EXPECT_GT(larga.height(), diseno + 40);
    // Capped at three quarters of the available screen height, with + 1 for rounding.
    EXPECT_LE(larga.height(), pantalla.height() * 3 / 4 + 1);
    // Narrowed until the columns overflow: the rows' scroll bar still stands inside the window.
    larga.resize(1, larga.height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(larga.findChild<QScrollBar*>(u"HScroll1"_s)->isVisible());
    auto* vertical = larga.findChild<QScrollBar*>(u"VScroll"_s);
    ASSERT_TRUE(vertical);
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_TRUE(larga.rect().contains(vertical->geometry()));
    // VScroll drives the list's own vertical scroll bar, so moving it to its end moves the list to
    // its end.
    vertical->setValue(vertical->maximum());
    EXPECT_EQ(larga.lista()->verticalScrollBar()->value(), larga.lista()->verticalScrollBar()->maximum());
    larga.hide();
    VentanaCons3& corta = abrir(kArticulos);
    // Five rows keep the design height.
    EXPECT_NEAR(corta.height(), diseno, 1);
    corta.hide();
}

TEST_F(VentanaLista, TeclearBuscaYF5FiltraYEnterAcepta) {
    // CampoDevuelto picks the column whose value is returned on accept.
    preparar = [](Lib_FrmCons3& g) { g.CampoDevuelto = u"IDARTICULO"_s; };
    VentanaCons3& v = abrir(kArticulos);
    QComboBox* caja = v.caja(1);
    caja->setFocus();
    QTest::keyClicks(caja, u"tu"_s);
    // Typing in box 1 searches column 1 and selects the first description starting with "tu",
    // which belongs to A02; the list's current row follows the selection.
    EXPECT_EQ(f->IndiceBusqueda(), 1);
    EXPECT_EQ(celda(*f, f->filaSeleccionada(), 0), u"A02"_s);
    EXPECT_EQ(v.lista()->currentIndex().row(), f->filaSeleccionada());

    QTest::keyClick(caja, Qt::Key_Backspace);
    QTest::keyClick(caja, Qt::Key_F5);  // "t": a new search on DESCRIPCION
    // F5 rebuilds SQL with a LIKE on the box's column and clears the box, which leaves two
    // descriptions starting with "t".
    EXPECT_TRUE(f->SQL.contains(u"DESCRIPCION like 't%'"_s));
    EXPECT_EQ(caja->currentText(), QString());
    EXPECT_EQ(v.lista()->model()->rowCount(), 2);

    QTest::keyClick(caja, Qt::Key_Down);  // to the list, without moving it
    EXPECT_TRUE(v.lista()->hasFocus());
    QTest::keyClick(v.lista(), Qt::Key_Down);
    EXPECT_EQ(f->filaSeleccionada(), 1);
    // Return accepts the selected row, hides the window and sets ValorDevuelto to its IDARTICULO.
    QTest::keyClick(v.lista(), Qt::Key_Return);
    EXPECT_TRUE(v.isHidden());
    EXPECT_EQ(f->ValorDevuelto, vb::Variant(u"A02"_s));
}

TEST_F(VentanaLista, LoTecleadoEnLaListaVaALaCaja) {
    VentanaCons3& v = abrir(kArticulos);
    // Box 1 is focused before the list, which makes it the box that receives keys typed in the
    // list.
    v.caja(1)->setFocus();
    v.lista()->setFocus();
    // The T typed in the list goes to box 1, moves focus there, and the search selects "Tornillo 6
    // mm".
    QTest::keyClick(v.lista(), Qt::Key_T);
    EXPECT_EQ(v.caja(1)->currentText(), u"T"_s);
    EXPECT_TRUE(v.caja(1)->hasFocus());
    EXPECT_EQ(celda(*f, f->filaSeleccionada(), 1), u"Tornillo 6 mm"_s);
    v.lista()->setFocus();
    // Keypad 6 then Backspace adds and removes a character, leaving "T", so U makes "TU".
    QTest::keyClick(v.lista(), Qt::Key_6, Qt::KeypadModifier);
    QTest::keyClick(v.lista(), Qt::Key_Backspace);
    QTest::keyClick(v.lista(), Qt::Key_U);
    EXPECT_EQ(v.caja(1)->currentText(), u"TU"_s);
    EXPECT_EQ(celda(*f, f->filaSeleccionada(), 1), u"tuerca 6 mm"_s);
    v.hide();
}

TEST_F(VentanaLista, CasillasYCantidadesDesdeElTeclado) {
    const Regional punto(QLocale::c());  // quantities are written with the regional decimal sign
    preparar = [](Lib_FrmCons3& g) {
        g.CheckBoxes = true;
        g.UsaCantidades = true;
    };
    VentanaCons3& v =
        abrir(u"SELECT IDARTICULO, DESCRIPCION, '2.00' AS \"**Cantidad**\" FROM MA_ARTICULOS ORDER BY IDARTICULO"_s);
    QTreeView* lista = v.lista();
    lista->setFocus();
    QTest::keyClick(lista, Qt::Key_Space);  // the view toggles the check box
    EXPECT_TRUE(f->ListView1.marcada(0));
    EXPECT_EQ(lista->model()->data(lista->model()->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    QTest::keyClick(lista, Qt::Key_Space);
    EXPECT_FALSE(f->ListView1.marcada(0));

    // Insert raises the quantity from 2.00 to 3.0 and checks the row; Delete brings it back to
    // 2.0.
    QTest::keyClick(lista, Qt::Key_Insert);
    EXPECT_EQ(celda(*f, 0, 2), u"3.0"_s);
    EXPECT_TRUE(f->ListView1.marcada(0));
    QTest::keyClick(lista, Qt::Key_Delete);
    EXPECT_EQ(celda(*f, 0, 2), u"2.0"_s);
    ops.queueInput(u"12"_s);
    // Shift+Insert asks for a quantity; the queued input answers 12, which is stored as 12.00.
    QTest::keyClick(lista, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(celda(*f, 0, 2), u"12.00"_s);
    EXPECT_EQ(lista->model()->data(lista->model()->index(0, 2)).toString(), u"12.00"_s);

    QTest::mouseClick(v.findChild<QPushButton*>(u"CmdAceptar"_s), Qt::LeftButton);
    EXPECT_TRUE(v.isHidden());
    // Row 0 is the only checked row, so A0 is the only value returned.
    EXPECT_EQ(valores(f->Valores), QStringList{u"A0"_s});
}

TEST_F(VentanaLista, ElEncabezadoOrdenaYElDobleClicAcepta) {
    preparar = [](Lib_FrmCons3& g) {
        // OrdenarPorLwv lets header clicks sort: the first click on DESCRIPCION sorts it
        // descending, the second ascending.
        g.OrdenarPorLwv = true;
        g.CampoDevuelto = u"DESCRIPCION"_s;
    };
    VentanaCons3& v = abrir(u"SELECT IDARTICULO, DESCRIPCION FROM MA_ARTICULOS"_s);
    QHeaderView* h = v.lista()->header();
    const QPoint enDescripcion(h->sectionViewportPosition(1) + 5, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, enDescripcion);
    EXPECT_EQ(f->ListView1.SortKey(), 1);
    EXPECT_EQ(f->ListView1.SortOrder(), ListaFilas::lvwDescending);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(celda(*f, 0, 1), u"tuerca 6 mm"_s);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, enDescripcion);
    // After the second click the order is ascending, with Arandela first.
    EXPECT_EQ(celda(*f, 0, 1), u"Arandela"_s);

    const QRect fila = v.lista()->visualRect(v.lista()->model()->index(2, 1));
    // A single click selects row 2, then the double click accepts it and returns its DESCRIPCION,
    // quotes included.
    QTest::mouseClick(v.lista()->viewport(), Qt::LeftButton, {}, fila.center());
    QTest::mouseDClick(v.lista()->viewport(), Qt::LeftButton, {}, fila.center());
    EXPECT_TRUE(v.isHidden());
    EXPECT_EQ(f->ValorDevuelto, vb::Variant(u"Llave 'inglesa'"_s));
}

TEST_F(VentanaLista, EscapeCancela) {
    VentanaCons3& v = abrir(kArticulos);
    v.caja(0)->setFocus();
    QTest::keyClick(v.caja(0), Qt::Key_Escape);
    EXPECT_TRUE(v.isHidden());
    // Cancel leaves Valores null and ValorDevuelto an empty string.
    EXPECT_FALSE(f->Valores);
    EXPECT_EQ(f->ValorDevuelto, vb::Variant(QString()));
}

TEST_F(VentanaLista, F12EnLaVentanaInformaElFaltante) {
    VentanaCons3& v = abrir(u"SELECT IDARTICULO, DESCRIPCION FROM VT_MA_ARTICULOS ORDER BY IDARTICULO"_s);
    // The first row, A0, is selected on load, so the F12 prompt answered Yes records A0 in
    // V_MV_FALTANTES.
    ops.queueAnswer(ui::vbYes);
    v.lista()->setFocus();
    QTest::keyClick(v.lista(), Qt::Key_F12);
    ASSERT_EQ(ops.prompts.size(), 1u);
    EXPECT_EQ(base.scalar(u"SELECT trim(IdArticulo) FROM V_MV_FALTANTES"_s), u"A0"_s);
    v.hide();
}

TEST_F(VentanaLista, LosAnchosDelUsuarioSeGuardan) {
    // With GrabarCfg set, Form_Unload writes the column widths to CONSULTASLEN.VLM.
    preparar = [](Lib_FrmCons3& g) { g.GrabarCfg = true; };
    VentanaCons3& v = abrir(kArticulos);
    const int anchoVentana = v.width();
    v.lista()->header()->resizeSection(0, 100);
    // View column 0 is the form's column 1, and its width is kept in twips.
    EXPECT_EQ(f->ListView1.columna(1).Width, ui::pixelsToTwipsX(100));
    // The boxes follow their columns at once; the window keeps its size.
    for (const int ancho : {100, 900}) {
        v.lista()->header()->resizeSection(0, ancho);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(v.caja(i)->x(), v.lista()->header()->sectionPosition(i), 1) << ancho << " " << i;
            EXPECT_NEAR(v.caja(i)->width(), v.lista()->header()->sectionSize(i) - ui::twipsToPixelsX(50), 1);
        }
        // Whatever the first column's width, the list stays wide enough for every column.
        EXPECT_GE(v.lista()->width(), v.lista()->header()->length()) << ancho;
        EXPECT_EQ(v.width(), anchoVentana);
    }
    v.lista()->header()->resizeSection(0, 100);
    f->Form_Unload();
    QFile archivo(carpeta.filePath(u"CONSULTASLEN.VLM"_s));
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    // The file starts with the quoted table name, then the first column's width in twips followed
    // by '|'.
    EXPECT_TRUE(
        archivo.readAll().startsWith("\"MA_ARTICULOS\",\"" + QByteArray::number(ui::pixelsToTwipsX(100)) + "|"));
    v.hide();
}

TEST_F(VentanaLista, UnaConsultaEnteraConLaVentanaReal) {
    Lib_ClsCons3 servicio;
    // Checks makes the service open the list with check boxes; Space on rows 0 and 2 then checks
    // C1 and C3.
    servicio.CampoDevuelto = u"CODIGO"_s;
    servicio.Checks = true;
    ops.queueModal([](ui::Modal& m) {
        auto& v = dynamic_cast<VentanaCons3&>(ventanas::vistaDe(m));
        v.cargar();
        v.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
        QTreeView* lista = v.lista();
        lista->setFocus();
        QTest::keyClick(lista, Qt::Key_Space);
        QTest::keyClick(lista, Qt::Key_Down);
        QTest::keyClick(lista, Qt::Key_Down);
        QTest::keyClick(lista, Qt::Key_Space);
        QTest::mouseClick(v.findChild<QPushButton*>(u"CmdAceptar"_s), Qt::LeftButton);
        EXPECT_TRUE(v.isHidden());
    });
    // ConsultaSearch opens the list modally, and the queued script plays the user.
    servicio.ConsultaSearch(u"SELECT CODIGO, RAZON_SOCIAL FROM VT_CLIENTES ORDER BY CODIGO"_s);
    EXPECT_EQ(valores(servicio.Valores), (QStringList{u"C1"_s, u"C3"_s}));
    // The service resets Checks after the lookup.
    EXPECT_FALSE(servicio.Checks);
}

// ---------------------------------------------------------------- the tree window

class VentanaArbol : public BaseConsultas {
protected:
    void TearDown() override {
        f.reset();
        BaseConsultas::TearDown();
    }
    // Builds the tree form with its query, check boxes and returned field, then loads and shows
    // its window.
    VentanaCons3Tree& abrir(const QString& sql, bool casillas, const QString& campo) {
        f = std::make_unique<Lib_FrmCons3Tree>();
        f->SQL = sql;
        f->CheckBoxes = casillas;
        f->CampoDevuelto = campo;
        auto& v = dynamic_cast<VentanaCons3Tree&>(ventanas::vistaDe(*f));
        v.cargar();
        v.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&v));
        return v;
    }
    // Node keys are "A" followed by the code, so the empty code gives the root's key "A".
    QModelIndex indice(const QString& codigo) const { return f->TreeV.indiceDe(f->TreeV.porClave(u"A"_s + codigo)); }

    ScriptedScope ops;
    std::unique_ptr<Lib_FrmCons3Tree> f;
};

const QString kFamilias = u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA"_s;

TEST_F(VentanaArbol, ElTextoEncuentraElNodoYAbreSusAncestros) {
    VentanaCons3Tree& v = abrir(kFamilias, false, u"IDFAMILIA"_s);
    EXPECT_EQ(v.windowTitle(), u"Consulta..."_s);
    QTreeView* arbol = v.arbol();
    // Only the root starts expanded.
    EXPECT_TRUE(arbol->isExpanded(indice(QString())));  // the root
    EXPECT_FALSE(arbol->isExpanded(indice(u"11"_s)));
    // Typing searches the descriptions, selects node 111 and expands its ancestors 11 and 1.
    QTest::keyClicks(v.caja(), u"tornillos de"_s);
    EXPECT_EQ(arbol->currentIndex(), indice(u"111"_s));
    EXPECT_TRUE(arbol->isExpanded(indice(u"11"_s)));
    EXPECT_TRUE(arbol->isExpanded(indice(u"1"_s)));

    QTest::keyClick(v.caja(), Qt::Key_Down);
    EXPECT_TRUE(arbol->hasFocus());
    QTest::mouseClick(v.findChild<QPushButton*>(u"CmdAceptar"_s), Qt::LeftButton);
    EXPECT_TRUE(v.isHidden());
    EXPECT_EQ(f->ValorDevuelto, vb::Variant(u"111"_s));
}

// A node found again after its parent was collapsed is shown again, its ancestors expanded.
TEST_F(VentanaArbol, UnNodoHalladoOtraVezSeMuestra) {
    VentanaCons3Tree& v = abrir(kFamilias, false, u"IDFAMILIA"_s);
    QTreeView* arbol = v.arbol();
    QTest::keyClicks(v.caja(), u"tornillos d"_s);
    EXPECT_EQ(arbol->currentIndex(), indice(u"111"_s));
    // Collapsing 1 hides 111, so the next keystroke's search must expand both ancestors and bring
    // the node into view.
    arbol->collapse(indice(u"1"_s));
    ASSERT_FALSE(arbol->isExpanded(indice(u"1"_s)));
    QTest::keyClicks(v.caja(), u"e"_s);  // "tornillos de" finds 111 again
    EXPECT_EQ(arbol->currentIndex(), indice(u"111"_s));
    EXPECT_TRUE(arbol->isExpanded(indice(u"1"_s)));
    EXPECT_TRUE(arbol->isExpanded(indice(u"11"_s)));
    EXPECT_TRUE(arbol->viewport()->rect().intersects(arbol->visualRect(indice(u"111"_s))));
}

// Enter (the default button) with no node selected does nothing: no error, the window stays.
TEST_F(VentanaArbol, EnterSinNodoElegidoNoHaceNada) {
    VentanaCons3Tree& v = abrir(kFamilias, false, u"IDFAMILIA"_s);
    // With the selection cleared, Return has no node to accept.
    f->seleccion().clear();
    v.arbol()->setFocus();
    QTest::keyClick(v.arbol(), Qt::Key_Return);
    EXPECT_TRUE(ops.prompts.empty());
    EXPECT_TRUE(v.isVisible());
    v.arbol()->setCurrentIndex(indice(u"12"_s));
    // Once a node is current, Return accepts it.
    QTest::keyClick(v.arbol(), Qt::Key_Return);
    EXPECT_TRUE(v.isHidden());
    EXPECT_EQ(f->ValorDevuelto, vb::Variant(u"12"_s));
}

TEST_F(VentanaArbol, F5ReconstruyeYLasMarcasBajan) {
    VentanaCons3Tree& v = abrir(kFamilias, true, u"IDFAMILIA"_s);
    QTest::keyClicks(v.caja(), u"T"_s);
    QTest::keyClick(v.caja(), Qt::Key_F5);
    // The tree's F5 filter matches '%T%' anywhere in Descripcion, where the list's filter matches
    // a prefix.
    EXPECT_EQ(f->SQL,
              u"SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS  where Descripcion like '%T%' ORDER BY "
              u"IDFAMILIA"_s);
    EXPECT_EQ(v.caja()->currentText(), QString());
    EXPECT_EQ(f->TreeV.cantidad(), 6);  // the root and the five families with a "t"
    EXPECT_TRUE(v.arbol()->isExpanded(indice(QString())));

    v.arbol()->setFocus();
    v.arbol()->setCurrentIndex(indice(u"1"_s));
    QTest::keyClick(v.arbol(), Qt::Key_Space);  // checks "1" and what hangs from it
    EXPECT_TRUE(f->TreeV.porClave(u"A111"_s)->Checked);
    QTest::mouseClick(v.findChild<QPushButton*>(u"CmdAceptar"_s), Qt::LeftButton);
    // Checking 1 also checks 11, 111 and 12, the filtered nodes under it, and all four codes are
    // returned.
    EXPECT_EQ(valores(f->Valores), (QStringList{u"1"_s, u"11"_s, u"111"_s, u"12"_s}));
}

TEST_F(VentanaArbol, DobleClicAceptaYEscapeCancela) {
    VentanaCons3Tree& v = abrir(u"SELECT CODIGO, Descripcion FROM TA_CCOSTO ORDER BY CODIGO"_s, false, u"CODIGO"_s);
    const QRect r = v.arbol()->visualRect(indice(u"01"_s));
    // A click and then a double click on node 01 accept it.
    QTest::mouseClick(v.arbol()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(v.arbol()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(v.isHidden());
    EXPECT_EQ(f->ValorDevuelto, vb::Variant(u"01"_s));

    // This second abrir() replaces f, so Valores belongs to the form that is cancelled here.
    VentanaCons3Tree& otra = abrir(kFamilias, false, u"IDFAMILIA"_s);
    QTest::keyClick(otra.caja(), Qt::Key_Escape);
    EXPECT_TRUE(otra.isHidden());
    EXPECT_FALSE(f->Valores);
}

}  // namespace
