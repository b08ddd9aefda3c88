#pragma once
#include "lookup/arbol_nodos.h"
#include "lookup/control.h"
#include "ui/operador.h"
#include "vb/collection.h"
#include "vb/variant.h"

#include <QItemSelectionModel>
#include <QString>
#include <vector>

// The tree lookup window "Consulta..." without its widgets: the rows of SQL as a tree whose
// levels come from the lengths of the row codes, a search box (F5 narrows the statement on
// "Descripcion", typing finds a node), and Accept by the kind of code in CampoDevuelto. The
// service sets the members, shows it through the Operador and reads ValorDevuelto and Valores.
class Lib_FrmCons3Tree : public ui::Modal {
public:
    Lib_FrmCons3Tree();
    ~Lib_FrmCons3Tree() override;
    Lib_FrmCons3Tree(const Lib_FrmCons3Tree&) = delete;
    Lib_FrmCons3Tree& operator=(const Lib_FrmCons3Tree&) = delete;

    QString title() const override;

    // ---- Public members (the list window's names; the ones marked unused are never read)
    QString SQL;
    QString CampoDevuelto;  // "IDFAMILIA", "IDPOSICION" or "CODIGO"
    vb::CollectionRef CmpsDevueltos;
    bool CheckBoxes = false;
    QString gConnString;  // unused
    vb::Variant ValorDevuelto;
    QString FiltroInicial;       // unused
    QString CampoBusqueda;       // unused
    bool OrdenarPorLwv = false;  // unused
    vb::CollectionRef Valores;
    vb::CollectionRef Cantidades;  // unused
    bool UsaCantidades = false;    // unused

    // ---- The controls' state, mirrored by the window
    bool Visible = false;
    std::vector<CajaBusqueda> CmbSearch;  // one element
    ArbolNodos TreeV;
    enum class Foco { Ninguno, Arbol };
    Foco FocoPedido = Foco::Ninguno;
    // The key of the node the logic asks the window to scroll into view, its ancestors expanded
    // (a key, so a tree rebuilt meanwhile leaves nothing dangling).
    QString ClavePorMostrar;

    void Form_Load();
    // Fills the tree from SQL: a longer code is a child of the shorter code before it.
    void ArmarTreeVAutomatico();
    void CmbSearch_KeyDown(int Index, int& KeyCode, int Shift);
    // Selects the first node, in the order added, whose code or description starts with the text,
    // and asks the window to show it.
    void CmbSearch_Change(int Index);
    void CmdNueva_Click();
    // With check boxes, the codes of the checked nodes; without, the selected node's (nothing
    // happens when no node is selected).
    void CmdAceptar_Click();
    void TreeV_DblClick() { CmdAceptar_Click(); }
    void CmdCancelar_Click();
    // Gives the node's check state to its descendants, three levels down.
    void TreeV_NodeCheck(ArbolNodos::Nodo* Node);
    void Form_Unload();
    void Hide() { Visible = false; }

    // ---- For the window, the tools and the tests
    void setTextoBusqueda(int Index, const QString& texto);
    ArbolNodos::Nodo* nodoSeleccionado() const;
    void seleccionarNodo(ArbolNodos::Nodo* nodo);
    QItemSelectionModel& seleccion() { return seleccion_; }
    const QString& SQLActual() const { return SQLActual_; }
    const QString& OrdenSQL() const { return OrdenSQL_; }
    bool Cargada() const { return cargada_; }

private:
    void NuevaBusqueda(int Index);

    QString SQLActual_;
    QString OrdenSQL_;
    bool cargada_ = false;
    QItemSelectionModel seleccion_;
};
