#pragma once
#include "lookup/control.h"
#include "lookup/lista_filas.h"
#include "ui/operador.h"
#include "vb/collection.h"
#include "vb/variant.h"

#include <QItemSelectionModel>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace ado {
class Recordset;
}

// The list lookup window "Consulta..." without its widgets. The lookup service sets the public
// members and shows it through the Operador; Form_Load fills the list from SQL; the handlers
// below are what the window's controls call; Accept and Cancel only hide it, and the service
// reads the members back and unloads it. Sizes and positions are twips.
class Lib_FrmCons3 : public ui::Modal {
public:
    Lib_FrmCons3();
    ~Lib_FrmCons3() override;
    Lib_FrmCons3(const Lib_FrmCons3&) = delete;
    Lib_FrmCons3& operator=(const Lib_FrmCons3&) = delete;

    QString title() const override;

    // ---- Public members, set by the service
    vb::Variant StkNivel1;
    vb::Variant StkNivel2;
    vb::Variant StkNivel3;
    vb::Variant StkNivel4;
    QString MuestraStock;
    QString SQL;
    QString CampoDevuelto;
    vb::CollectionRef CmpsDevueltos;
    bool CheckBoxes = false;
    QString gConnString;
    vb::Variant ValorDevuelto;
    QString FiltroInicial;
    QString CampoBusqueda;
    bool OrdenarPorLwv = false;
    vb::CollectionRef Valores;
    vb::CollectionRef Cantidades;
    bool UsaCantidades = false;
    QString ValoresDefault;
    bool CfgUsaConsultaLIKE = false;
    bool GrabarCfg = false;

    // ---- The controls' state, mirrored by the window
    // Outer size of the window. The classic layout counts the borders and the caption in it:
    // the client area is kBordesAncho and kBordesAlto smaller.
    double Width = 0;
    double Height = 0;
    static constexpr double kBordesAncho = 120;
    static constexpr double kBordesAlto = 405;
    bool Visible = false;
    Control picFields;
    std::vector<CajaBusqueda> CmbSearch;  // element i belongs to list column i + 1
    ListaFilas ListView1;
    BarraDesplazamiento HScroll1;
    Control Frame1;
    // Which control the logic asked to give the focus to; the window takes it.
    enum class Foco { Ninguno, Lista, Busqueda };
    Foco FocoPedido = Foco::Ninguno;
    int FocoIndice = 0;

    // ---- Loading and columns
    void Form_Load();
    // Places the search boxes over the columns and sizes the list, panel, scroll bar and window.
    void CalcularAncho();
    // The search boxes over their columns; returns the columns' total width.
    double ColocarCajas();
    // After the operator resizes a column: the boxes go back over their columns and the panel
    // holds every column; the window keeps its size.
    void SeguirColumnas();
    // One row per record of the open recordset; both arguments are accepted and unused.
    void Leer(int32_t& Cdesde, int16_t& Cuantas);
    // Set by the window: the load reads the first rows only, from a cursor that reads as it
    // moves, and the window asks for the rest (LeerMas) while it stays responsive. Whatever
    // needs every row (a search that finds none among those read, sorting, accepting checked
    // rows, F12) reads the rest first.
    bool LecturaGradual = false;
    static constexpr std::size_t kPrimerasFilas = 1000;
    bool LeyendoFilas() const { return leyendo_; }
    // Reads further rows for about that long; false once every row is read (the recordset is
    // then closed).
    bool LeerMas(int milisegundos);
    // Reads every row left now.
    void TerminarLectura();
    // A gradual load opens its statement in the background: until the engine gives the first
    // row (an ORDER BY sorts every row first) the list is empty and the window answers keys.
    // True while that lasts.
    bool EsperandoMotor() const { return primerasPendientes_; }
    // How long a gradual load waits for them before it ends without them: a statement the
    // engine answers soon shows its rows with the window.
    static constexpr int kEsperaPrimerasFilas = 50;
    // The list columns and search boxes from the fields of the open recordset.
    void Encolumnar();
    void Form_Resize();
    void HScroll1_Change();
    // Saves the column widths when GrabarCfg is set, then empties the list.
    void Form_Unload();

    // ---- Search and keyboard
    // 1-based list position of the first row whose cell starts with QueValor (trimmed, case
    // ignored): Clave < 1 the row's text, Clave = c the sub-item c; 0 when none.
    int32_t Busqueda(int32_t& Clave, QString& QueValor);
    // 1-based index of the first column whose trimmed header equals Columna trimmed; 0 when none.
    int16_t IndiceColumna(QString& Columna);
    void CmbSearch_GotFocus(int Index);
    void CmbSearch_LostFocus(int Index);
    void CmbSearch_Change(int Index);
    void CmbSearch_Click(int Index);
    // F5 runs a new search; the arrow and page keys send the focus to the list. A key the
    // handler consumed comes back as 0.
    void CmbSearch_KeyDown(int Index, int& KeyCode, int Shift);
    void CmdNueva_Click();
    void ListView1_KeyDown(int& KeyCode, int Shift);
    void ListView1_DblClick();
    // ColumnHeader is the clicked column's 1-based index.
    void ListView1_ColumnClick(int ColumnHeader);
    void Form_KeyDown(int& KeyCode, int Shift);

    // ---- Accepting and returning values
    void CmdAceptar_Click();
    void CmdCancelar_Click();
    void Hide() { Visible = false; }

    // ---- For the window, the tools and the tests
    // Sets a search box's text as typing would, running its change handling.
    void setTextoBusqueda(int Index, const QString& texto);
    // The selected row's 0-based list position, -1 when no row is selected.
    int filaSeleccionada() const;
    // Selects the row at a 0-based list position (-1 clears the selection).
    void seleccionarFila(int fila);
    QItemSelectionModel& seleccion() { return seleccion_; }

    bool EsArticulos() const { return EsArticulos_; }
    const QString& SQLActual() const { return SQLActual_; }
    const QString& SQLOriginal() const { return SQLOriginal_; }
    const QString& OrdenSQL() const { return OrdenSQL_; }
    const QString& TablaConsulta() const { return TablaConsulta_; }
    int IndiceBusqueda() const { return IndiceBusqueda_; }
    bool Cargada() const { return cargada_; }

    // The folder of the column-width file (the application folder, ending in a separator).
    static QString CarpetaAnchos();
    // The header of the quantity column.
    static QString EncabezadoCantidad();

private:
    // Reads up to `maximo` records (0: no limit) or for about that many milliseconds (0: no
    // limit); false once the recordset is at its end.
    bool LeerRegistros(std::size_t maximo, int milisegundos);
    // The first rows of the open recordset (all of them unless the load is gradual).
    void LeerPrimeras();
    // Those of a statement the engine gave after the load ended, the first one then selected.
    void LeerPendientes();
    void CerrarLectura();
    // The statement's columns PRECIO1..8 are captioned with the price classes' names.
    bool EsDePrecios() const;
    void LeerAnchosColumnas();
    void GrabarAnchosColumnas();
    void NuevaBusqueda(int Index);
    // Appends what a key typed on the list means to the search box that had the focus last.
    void TeclearEnBusqueda(int KeyCode);
    // The value of a row in a 1-based column: its text for column 1, else its sub-item.
    QString ValorColumna(int fila, int k) const;
    // The selected row, or error 91 when there is none.
    int FilaElegida() const;
    void CantidadesDeTeclado(int KeyCode, int Shift);

    bool EsArticulos_ = false;
    std::unique_ptr<ado::Recordset> RsConsulta_;
    int16_t IndiceBusqueda_ = 0;
    QString SQLActual_;
    QString SQLOriginal_;
    QString OrdenSQL_;
    QString TablaConsulta_;
    bool cargada_ = false;
    bool leyendo_ = false;        // rows left in RsConsulta_ to read
    bool primerasPendientes_ = false;  // opened in the background, not one row read yet
    int ordenPendiente_ = 0;           // the column header clicked meanwhile, 1-based
    std::chrono::steady_clock::time_point inicioCarga_;
    QStringList nombresPrecios_;  // read before a gradual load opens its cursor
    QItemSelectionModel seleccion_;
};
