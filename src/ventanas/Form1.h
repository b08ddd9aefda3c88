#pragma once
#include "app/arranque.h"
#include "migracion/migracion.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The main window: two labels that explain the migration, the line that names the connection,
// the buttons "Deshacer última modificación...", "Vista previa..." and "Ejecutar", and a status
// line.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // The window of a run on what main read from the command line.
    explicit Form1(Arranque arranque = {}, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* lbConexion;  // server (or SQLite file), database and user
    QPushButton* CmdDeshacer;
    QPushButton* CmdVistaPrevia;
    QPushButton* Command1;
    QLabel* lbEstado;  // counts and journal of the last run

    // Runs the start-up sequence and names the connection; throws FinDelPrograma when the
    // program must end.
    void Form_Load();
    // Runs the migration; throws FinDelPrograma when an untrapped failure ends the program.
    void Command1_Click();
    // Shows what a run would change, without writing.
    void CmdVistaPrevia_Click();
    // Undoes the last confirmed run on this database, after a confirmation that names its journal.
    void CmdDeshacer_Click();

    // Repeated notices the start-up left out (also said on the status line).
    int avisosOmitidos() const { return omitidos_; }

    // Set when an event handler ended the program (the window closes itself).
    bool terminado() const { return terminado_; }
    int codigoSalida() const { return codigo_; }

private:
    // The other places checked in the last preview, updated by the next run.
    QStringList referenciasElegidas_;
    void estado(const QString& texto);
    // The connection as the window names it: "archivo SQLite RUTA, usuario U".
    QString conexion() const;
    // The question before the first write: the database, how many codes change, the journal
    // and undo; a run repeated on a migrated database says so first.
    QString preguntaEjecutar(const PlanMigracion& plan, const std::optional<Antecedente>& repetida) const;
    // The smallest size at which no text is cut or overlaps: the buttons' row wide, and as tall
    // as the wrapped texts need at that width.
    void ajustarMinimo();
    // Runs a handler of the window: an untrapped failure ends the program, as for every event.
    void manejar(void (Form1::*manejador)());

    Arranque arranque_;
    bool terminado_ = false;
    int codigo_ = 0;
    int omitidos_ = 0;
};
