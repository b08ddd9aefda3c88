/*
 * Builds the window for the account-plan code migration and routes its three buttons through
 * manejar, which turns a FinDelPrograma into closing the window and ending the event loop.
 * Form_Load starts the system and shows which database is connected. The preview button stores the
 * places the operator ticks in referenciasElegidas_, and the run button passes them to
 * MigrarCuentas, asking for confirmation once the plan is known. Undo reads the registered
 * migration and replays its journal through DeshacerMigracion. Each action disables the buttons
 * through Desactivar and reports through estado, which resizes the window to fit the status text.
 */
#include "ventanas/Form1.h"

#include "app/IniciarSistema.h"
#include "migracion/colisiones.h"
#include "migracion/deshacer.h"
#include "app/fin_programa.h"
#include "app/frmVistaPrevia.h"
#include "app/guardia.h"
#include "migracion/identidad_base.h"
#include "migracion/carpetas.h"
#include "migracion/migracion.h"
#include "migracion/repeticion.h"
#include "db/DB_Dll.h"
#include "ui/folding_operador.h"
#include "ui/operador.h"
#include "ui/twips.h"
#include "vb/error.h"
#include "ventanas/progreso.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The buttons stay disabled while their work runs, so nothing starts twice meanwhile. Afterwards
// the focus goes to `despues`, or back to where it was: never lost, never on a button that
// changes the books.
struct Desactivar {
    // The focus target is captured before the buttons are disabled, because disabling a focused
    // button moves the focus elsewhere.
    Desactivar(std::initializer_list<QPushButton*> b, QWidget* despues = nullptr)
        : botones(b), foco(despues ? despues : QApplication::focusWidget()) {
        for (QPushButton* x : botones) x->setEnabled(false);
    }
    // Runs on every exit from the enclosing scope, including an exception, so the buttons come
    // back even when the work raises.
    ~Desactivar() {
        for (QPushButton* x : botones) x->setEnabled(true);
        if (foco) foco->setFocus(Qt::OtherFocusReason);
    }
    std::vector<QPushButton*> botones;
    // QPointer becomes null if the widget is destroyed in the meantime, so the destructor then
    // skips setting the focus.
    QPointer<QWidget> foco;
};

QString titulo() { return QApplication::applicationName(); }

}  // namespace

Form1::Form1(Arranque arranque, QWidget* parent) : QWidget(parent), arranque_(std::move(arranque)) {
    setObjectName(u"Form1"_s);
    setWindowTitle(u"Rubro - Plan de Cuentas"_s);
    Label1 = new QLabel(
        u"Modifica la Cantidad de Digitos del Plan de Cuentas, La cuenta Rubro, pasa de 3 digitos a 1."_s, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setWordWrap(true);
    Label2 = new QLabel(
        u"IMPORTANTE!, Este proceso no debe ser ejecutado mas de 1 vez, asegurese de utilizar la base de datos correcta."_s,
        this);
    Label2->setObjectName(u"Label2"_s);
    Label2->setWordWrap(true);
    lbConexion = new QLabel(this);
    lbConexion->setObjectName(u"lbConexion"_s);
    lbConexion->setWordWrap(true);
    lbConexion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont negrita = lbConexion->font();
    negrita.setBold(true);
    lbConexion->setFont(negrita);
    // Every button has a mnemonic, and Enter presses the one that has the focus (autoDefault).
    const auto boton = [this](const QString& nombre, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(nombre);
        b->setAutoDefault(true);
        return b;
    };
    CmdDeshacer = boton(u"CmdDeshacer"_s, u"&Deshacer última modificación..."_s);
    CmdVistaPrevia = boton(u"CmdVistaPrevia"_s, u"&Vista previa..."_s);
    Command1 = boton(u"Command1"_s, u"&Ejecutar"_s);
    lbEstado = new QLabel(this);
    lbEstado->setObjectName(u"lbEstado"_s);
    lbEstado->setAccessibleName(u"Estado"_s);
    lbEstado->setWordWrap(true);
    lbEstado->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbEstado->setFrameShape(QFrame::StyledPanel);
    lbEstado->setFrameShadow(QFrame::Sunken);
    lbEstado->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for three lines from the start: the status of a run does not push the buttons away.
    lbEstado->setMinimumHeight(3 * lbEstado->fontMetrics().lineSpacing() + 2 * lbEstado->frameWidth() +
                               lbEstado->margin() * 2 + 4);

    auto* botones = new QHBoxLayout;
    botones->addWidget(CmdDeshacer);
    botones->addStretch();
    botones->addWidget(CmdVistaPrevia);
    botones->addWidget(Command1);
    auto* todo = new QVBoxLayout(this);
    todo->addWidget(Label1);
    todo->addWidget(Label2);
    todo->addWidget(lbConexion);
    todo->addStretch();
    todo->addLayout(botones);
    todo->addWidget(lbEstado);
    setTabOrder(CmdDeshacer, CmdVistaPrevia);
    setTabOrder(CmdVistaPrevia, Command1);
    CmdVistaPrevia->setFocus();  // the window opens on the button that changes nothing
    // The minimum size has to be known before resize, which takes the larger of it and the 4680 by
    // 3195 twip design size.
    ajustarMinimo();
    resize(std::max(minimumWidth(), ui::twipsToPixelsX(4680)), std::max(minimumHeight(), ui::twipsToPixelsY(3195)));

    // Each handler goes through manejar, so a program-end request raised inside any of them closes
    // the window in the same way.
    connect(Command1, &QPushButton::clicked, this, [this] { manejar(&Form1::Command1_Click); });
    connect(CmdVistaPrevia, &QPushButton::clicked, this, [this] { manejar(&Form1::CmdVistaPrevia_Click); });
    connect(CmdDeshacer, &QPushButton::clicked, this, [this] { manejar(&Form1::CmdDeshacer_Click); });
}

// Activating the layout first makes its size hints current. The height is then taken for the
// chosen width, so word-wrapped labels get the lines they need at that width.
void Form1::ajustarMinimo() {
    QLayout* l = layout();
    l->activate();
    const int ancho = std::max(l->totalMinimumSize().width(), ui::twipsToPixelsX(4680));
    setMinimumSize(ancho, l->totalHeightForWidth(ancho));
}

// Only FinDelPrograma is caught here; any other exception propagates to the caller of manejar.
void Form1::manejar(void (Form1::*manejador)()) {
    try {
        (this->*manejador)();
    } catch (const FinDelPrograma& fin) {
        terminado_ = true;
        codigo_ = fin.codigo;
        close();
        // Only a running event loop can be told to end; outside one the request would linger
        // and end the next modal window's loop at once.
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(fin.codigo);
    }
}

void Form1::estado(const QString& texto) {
    lbEstado->setText(texto);
    ajustarMinimo();
    // processEvents lets the label repaint during long synchronous work that otherwise blocks the
    // event loop between status updates.
    QCoreApplication::processEvents();
}

QString Form1::conexion() const { return IdentidadBase::actual().describir() + u", usuario "_s + db().gUsuario; }

void Form1::Form_Load() {
    {
        // A failure that every step of the start-up meets again is asked once.
        ui::FoldingOperador plegado;
        arranque_.comprobarTablas = true;
        ProtegerEvento([this] { IniciarSistema(arranque_); });
        // The count of repeated failures is read while the folding operator is still in scope; the
        // operator ends at the closing brace.
        omitidos_ = plegado.repeated();
    }
    // The operator checks here that this is the right database before running anything.
    lbConexion->setText(u"Conectado a "_s + conexion() + u'.');
    // An empty text clears the status when nothing was folded.
    estado(omitidos_ > 0 ? ui::omittedNotice(omitidos_) : QString());
}

QString Form1::preguntaEjecutar(const PlanMigracion& plan, const std::optional<Antecedente>& repetida) const {
    QString t;
    if (repetida)
        t = YaMigrada(*repetida) +
            u" Si ejecuta el proceso otra vez, cada código de cinco o más caracteres se acortará de nuevo.\r\r"_s;
    const auto n = static_cast<long>(plan.cambiadas());
    // Example: 40 changed of 40 read gives "los códigos de las 40 cuentas"; 1 changed of 40 gives
    // "el código de 1 de las 40 cuentas".
    const QString cuantas = n == plan.leidas
                                ? (n == 1 ? u"el código de la única cuenta"_s
                                          : u"los códigos de las "_s + QString::number(n) + u" cuentas"_s)
                                : (n == 1 ? u"el código de 1"_s : u"los códigos de "_s + QString::number(n)) +
                                      u" de las "_s + QString::number(plan.leidas) + u" cuentas"_s;
    t += (n == 1 ? u"Se modificará "_s : u"Se modificarán "_s) + cuantas + u" de:\r"_s + conexion() + u".\r\r"_s +
         u"Antes de escribir se guarda un diario con cada cambio, y la modificación se puede deshacer después con "
         u"«Deshacer última modificación...»."_s;
    // The extra places come only from an earlier preview. Before one, the list is empty and this
    // paragraph is left out.
    if (!referenciasElegidas_.isEmpty())
        t += u"\r\rTambién se actualizarán, en la misma transacción, los códigos de: "_s +
             referenciasElegidas_.join(u", "_s) + u'.';
    t += repetida ? u"\r\r¿Desea ejecutar el proceso otra vez?"_s : u"\r\r¿Desea modificar las cuentas?"_s;
    return t;
}

void Form1::Command1_Click() {
    ProtegerEvento([this] {
        // Afterwards the focus goes to the preview button, so the run button never keeps it.
        Desactivar desactivar({Command1, CmdVistaPrevia, CmdDeshacer}, CmdVistaPrevia);
        ventanas::Progreso progreso(this, u"Modificando cuentas..."_s);
        std::optional<Antecedente> repetida;
        OpcionesMigracion opciones;
        // std::ref passes this dialog by reference, so the run reports into it; it lives until the
        // lambda ends.
        opciones.progreso = std::ref(progreso);
        opciones.elegidas = referenciasElegidas_;
        // What the run notices before it asks (a journal it cannot read, an interrupted run marked)
        // opens its one question: the status line alone would be overwritten at once.
        QStringList avisos;
        opciones.aviso = [this, &avisos](const QString& t) {
            avisos << t;
            estado(t);
        };
        // A repeated run is said in the run's one question, once the plan tells what would change.
        opciones.confirmarRepeticion = [&repetida](const Antecedente& a) {
            repetida = a;
            return true;
        };
        opciones.confirmarEscritura = [&](const PlanMigracion& plan) {
            estado({});
            // No is the default button, so Enter alone never writes. A repeated run shows the
            // exclamation icon instead of the question icon.
            const int estilo = ui::vbYesNo | ui::vbDefaultButton2 | (repetida ? ui::vbExclamation : ui::vbQuestion);
            const QString pregunta =
                (avisos.isEmpty() ? QString() : avisos.join(u'\r') + u"\r\r"_s) + preguntaEjecutar(plan, repetida);
            // Any answer other than Yes returns false, so the run does not write.
            if (ui::operador().MsgBox(pregunta, estilo, titulo()) != ui::vbYes) return false;
            estado(u"Modificando cuentas..."_s);
            return true;
        };
        estado(u"Leyendo el plan de cuentas..."_s);
        const ResultadoMigracion r = MigrarCuentas(opciones);
        // The progress dialog closes before any message box, so it does not stay over them.
        progreso.cerrar();
        switch (r.desenlace) {
        case Desenlace::YaMigrada: estado(u"No se modificó ninguna cuenta: "_s + YaMigrada(*r.antecedente)); return;
        case Desenlace::Cancelada:
            // A cancel after a repeated-run notice still names the earlier migration, so the
            // operator sees why the question was asked.
            estado(repetida ? u"No se modificó ninguna cuenta: "_s + YaMigrada(*repetida)
                            : u"No se modificó ninguna cuenta."_s);
            return;
        case Desenlace::Colisiones: {
            const QString cuantas = CuantasRepetidas(r.plan.colisiones.size());
            estado(u"No se modificó ninguna cuenta: "_s + cuantas + u'.');
            // The status holds only the count. The full list, each new code with its source codes,
            // goes in the message box.
            ui::operador().MsgBox(u"No se modificó ninguna cuenta: "_s + cuantas +
                                      u". Cada línea muestra el código nuevo y los códigos de los que saldría:\r\r"_s +
                                      DescribirColisiones(r.plan.colisiones) +
                                      u"\r\rCorrija esos códigos y vuelva a ejecutar el proceso."_s,
                                  ui::vbOKOnly | ui::vbExclamation, titulo());
            return;
        }
        case Desenlace::Simulada:
        // A simulated run and a completed run both fall through to the same summary.
        case Desenlace::Hecha: break;
        }
        QString texto = u"Cuentas leídas: "_s + QString::number(r.leidas) + u"; modificadas: "_s +
                        QString::number(r.cambiadas) + u'.';
        if (!r.diario.isEmpty()) texto += u" Diario: "_s + r.diario;
        estado(texto);
        ui::operador().MsgBox(u"Proceso Finalizado!"_s, ui::vbOKOnly, titulo());
        // A run can succeed yet fail to mark its journal as confirmed; that is reported
        // separately, after the success message.
        if (!r.sinMarca.isEmpty())
            ui::operador().MsgBox(
                u"Las cuentas se modificaron y la base de datos registra la migración, pero no se "
                u"pudo marcar el diario como confirmado:\r\r"_s +
                    r.sinMarca,
                ui::vbOKOnly | ui::vbExclamation, titulo());
    });
}

void Form1::CmdVistaPrevia_Click() {
    // Reading only: a failure is shown and the window stays.
    try {
        // Desactivar lives inside the try, so its destructor re-enables the buttons before the
        // catch shows the error.
        Desactivar desactivar({Command1, CmdVistaPrevia, CmdDeshacer});
        estado(u"Leyendo el plan de cuentas..."_s);
        // The preview starts from the previously chosen places, so reopening it keeps the earlier
        // ticks.
        frmVistaPrevia forma(PrevisualizarMigracion(), referenciasElegidas_);
        estado({});
        ui::operador().ShowModal(forma);
        // The places checked there are updated by the next run (nothing else chooses them).
        referenciasElegidas_ = forma.elegidas();
    } catch (const vb::Error& e) {
        estado({});
        ui::operador().MsgBox(e.description(), ui::vbOKOnly | ui::vbCritical, titulo());
    }
}

void Form1::CmdDeshacer_Click() {
    try {
        Desactivar desactivar({Command1, CmdVistaPrevia, CmdDeshacer}, CmdVistaPrevia);
        const std::optional<Antecedente> a = MigracionRegistrada();
        if (!a) {
            ui::operador().MsgBox(u"La base de datos no registra ninguna modificación que deshacer."_s,
                                  ui::vbOKOnly | ui::vbInformation, titulo());
            return;
        }
        // Without a journal path the migration is known but cannot be undone here; the message
        // names the folder that CarpetaDiarios reports.
        if (a->diario.isEmpty()) {
            ui::operador().MsgBox(YaMigrada(*a) + u"\r\rSu diario no está en este equipo ("_s + CarpetaDiarios() +
                                      u"): la modificación solo se deshace con él."_s,
                                  ui::vbOKOnly | ui::vbInformation, titulo());
            return;
        }
        // The registered time is shown in local time, with the user and the count, so the operator
        // can recognise the run.
        const QString pregunta = u"¿Desea deshacer la modificación del "_s +
                                 a->fecha.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s) + u" por "_s + a->usuario +
                                 u" ("_s + QString::number(a->cambiadas) + u" cuentas modificadas)?\r\rDiario: "_s +
                                 a->diario +
                                 u"\r\rCada cuenta recuperará su código anterior, si ninguna cambió desde entonces."_s;
        // No is the default, so the undo needs an explicit Yes.
        if (ui::operador().MsgBox(pregunta, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, titulo()) != ui::vbYes)
            return;
        ventanas::Progreso progreso(this, u"Restaurando códigos..."_s);
        OpcionesDeshacer opciones;
        opciones.progreso = std::ref(progreso);
        opciones.aviso = [this](const QString& t) { estado(t); };
        const ResultadoDeshacer r = DeshacerMigracion(a->diario, opciones);
        progreso.cerrar();
        // Only Restaurado counts as success. Any other outcome falls through to the reason and
        // differences below, and the status says that no account was restored.
        if (r.desenlace == ResultadoDeshacer::Desenlace::Restaurado) {
            QString texto = u"Se restauraron los códigos anteriores de "_s + QString::number(r.restauradas) +
                            u" cuentas. Diario: "_s + a->diario;
            if (!r.sinMarca.isEmpty())
                texto +=
                    u"\r\rLa base de datos ya no registra la migración, pero no se pudo marcar el diario como "
                    u"deshecho: "_s +
                    r.sinMarca;
            estado(texto);
            ui::operador().MsgBox(texto, ui::vbOKOnly | ui::vbInformation, titulo());
            return;
        }
        QString texto = r.motivo;
        // At most 20 differences are listed: with 25, the box shows 20 lines and then "y 5 más".
        const qsizetype mostradas = std::min<qsizetype>(r.diferencias.size(), 20);
        if (mostradas > 0) texto += u"\r\r"_s + r.diferencias.mid(0, mostradas).join(u'\r');
        if (r.diferencias.size() > mostradas)
            texto += u"\ry "_s + QString::number(r.diferencias.size() - mostradas) + u" más"_s;
        estado(u"No se restauró ninguna cuenta."_s);
        ui::operador().MsgBox(texto, ui::vbOKOnly | ui::vbExclamation, titulo());
    } catch (const vb::Error& e) {
        estado(u"No se restauró ninguna cuenta."_s);
        ui::operador().MsgBox(e.description() + u"\r\rNo se restauró ninguna cuenta."_s, ui::vbOKOnly | ui::vbCritical,
                              titulo());
    }
}
