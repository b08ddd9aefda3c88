#include "ventanas/Form1.h"

#include "app/IniciarSistema.h"
#include "app/colisiones.h"
#include "app/deshacer.h"
#include "app/fin_programa.h"
#include "app/frmVistaPrevia.h"
#include "app/guardia.h"
#include "app/identidad_base.h"
#include "app/migracion.h"
#include "app/repeticion.h"
#include "db/DB_Dll.h"
#include "ui/operador.h"
#include "ui/twips.h"
#include "vb/error.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A modal progress window for long database work, shown after half a second.
class Progreso {
public:
    Progreso(QWidget* ventana, const QString& que) : que_(que), dialogo_(que, QString(), 0, 0, ventana) {
        dialogo_.setWindowModality(Qt::WindowModal);
        dialogo_.setMinimumDuration(500);
    }
    void operator()(long hechas, long total) {
        dialogo_.setMaximum(static_cast<int>(total));
        dialogo_.setValue(static_cast<int>(hechas));
        dialogo_.setLabelText(que_ + u' ' + QString::number(hechas) + u" de "_s + QString::number(total));
        QCoreApplication::processEvents();
    }
    void cerrar() { dialogo_.close(); }

private:
    QString que_;
    QProgressDialog dialogo_;
};

// The button stays disabled while its work runs, so it cannot be started twice meanwhile.
struct Desactivar {
    explicit Desactivar(std::initializer_list<QPushButton*> b) : botones(b) {
        for (QPushButton* x : botones) x->setEnabled(false);
    }
    ~Desactivar() {
        for (QPushButton* x : botones) x->setEnabled(true);
    }
    std::vector<QPushButton*> botones;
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
    CmdDeshacer = new QPushButton(u"Deshacer última modificación..."_s, this);
    CmdDeshacer->setObjectName(u"CmdDeshacer"_s);
    CmdVistaPrevia = new QPushButton(u"Vista previa..."_s, this);
    CmdVistaPrevia->setObjectName(u"CmdVistaPrevia"_s);
    Command1 = new QPushButton(u"Ejecutar"_s, this);
    Command1->setObjectName(u"Command1"_s);
    lbEstado = new QLabel(this);
    lbEstado->setObjectName(u"lbEstado"_s);
    lbEstado->setWordWrap(true);
    lbEstado->setFrameShape(QFrame::StyledPanel);
    lbEstado->setFrameShadow(QFrame::Sunken);
    lbEstado->setTextInteractionFlags(Qt::TextSelectableByMouse);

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
    resize(ui::twipsToPixelsX(4680), ui::twipsToPixelsY(3195));

    connect(Command1, &QPushButton::clicked, this, [this] { manejar(&Form1::Command1_Click); });
    connect(CmdVistaPrevia, &QPushButton::clicked, this, [this] { manejar(&Form1::CmdVistaPrevia_Click); });
    connect(CmdDeshacer, &QPushButton::clicked, this, [this] { manejar(&Form1::CmdDeshacer_Click); });
}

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
    QCoreApplication::processEvents();
}

void Form1::Form_Load() {
    ProtegerEvento([this] { IniciarSistema(arranque_); });
    // The operator checks here that this is the right database before running anything.
    lbConexion->setText(u"Conectado a "_s + IdentidadBase::actual().describir() + u", usuario "_s + db().gUsuario +
                        u'.');
}

void Form1::Command1_Click() {
    ProtegerEvento([this] {
        Desactivar desactivar{Command1, CmdVistaPrevia, CmdDeshacer};
        Progreso progreso(this, u"Modificando cuentas..."_s);
        OpcionesMigracion opciones;
        opciones.progreso = std::ref(progreso);
        opciones.aviso = [this](const QString& t) { estado(t); };
        opciones.confirmarRepeticion = [](const Antecedente& a) {
            return ui::operador().MsgBox(PreguntaRepeticion(a), ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2,
                                         titulo()) == ui::vbYes;
        };
        estado(u"Leyendo el plan de cuentas..."_s);
        const ResultadoMigracion r = MigrarCuentas(opciones);
        progreso.cerrar();
        switch (r.desenlace) {
        case Desenlace::YaMigrada: estado(u"No se modificó ninguna cuenta: "_s + YaMigrada(*r.antecedente)); return;
        case Desenlace::Colisiones: {
            const QString cuantas = CuantasRepetidas(r.plan.colisiones.size());
            estado(u"No se modificó ninguna cuenta: "_s + cuantas + u'.');
            ui::operador().MsgBox(u"No se modificó ninguna cuenta: "_s + cuantas +
                                      u". Cada línea muestra el código nuevo y los códigos de los que saldría:\r\r"_s +
                                      DescribirColisiones(r.plan.colisiones) +
                                      u"\r\rCorrija esos códigos y vuelva a ejecutar el proceso."_s,
                                  ui::vbOKOnly | ui::vbExclamation, titulo());
            return;
        }
        case Desenlace::Simulada:
        case Desenlace::Hecha: break;
        }
        QString texto = u"Cuentas leídas: "_s + QString::number(r.leidas) + u"; modificadas: "_s +
                        QString::number(r.cambiadas) + u'.';
        if (!r.diario.isEmpty()) texto += u" Diario: "_s + r.diario;
        estado(texto);
        ui::operador().MsgBox(u"Proceso Finalizado!"_s, ui::vbOKOnly, titulo());
    });
}

void Form1::CmdVistaPrevia_Click() {
    // Reading only: a failure is shown and the window stays.
    try {
        Desactivar desactivar{Command1, CmdVistaPrevia, CmdDeshacer};
        estado(u"Leyendo el plan de cuentas..."_s);
        frmVistaPrevia forma(PrevisualizarMigracion());
        estado({});
        ui::operador().ShowModal(forma);
    } catch (const vb::Error& e) {
        estado({});
        ui::operador().MsgBox(e.description(), ui::vbOKOnly | ui::vbCritical, titulo());
    }
}

void Form1::CmdDeshacer_Click() {
    try {
        Desactivar desactivar{Command1, CmdVistaPrevia, CmdDeshacer};
        const std::optional<Antecedente> a = UltimaMigracion(CarpetaDiarios(), IdentidadBase::actual());
        if (!a) {
            ui::operador().MsgBox(u"No hay en este equipo ninguna modificación de esta base de datos que deshacer."_s,
                                  ui::vbOKOnly | ui::vbInformation, titulo());
            return;
        }
        const QString pregunta = u"¿Desea deshacer la modificación del "_s +
                                 a->fecha.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s) + u" por "_s + a->usuario +
                                 u" ("_s + QString::number(a->cambiadas) + u" cuentas modificadas)?\r\rDiario: "_s +
                                 a->diario +
                                 u"\r\rCada cuenta recuperará su código anterior, si ninguna cambió desde entonces."_s;
        if (ui::operador().MsgBox(pregunta, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, titulo()) != ui::vbYes)
            return;
        Progreso progreso(this, u"Restaurando códigos..."_s);
        OpcionesDeshacer opciones;
        opciones.progreso = std::ref(progreso);
        opciones.aviso = [this](const QString& t) { estado(t); };
        const ResultadoDeshacer r = DeshacerMigracion(a->diario, opciones);
        progreso.cerrar();
        if (r.desenlace == ResultadoDeshacer::Desenlace::Restaurado) {
            const QString texto = u"Se restauraron los códigos anteriores de "_s + QString::number(r.restauradas) +
                                  u" cuentas. Diario: "_s + a->diario;
            estado(texto);
            ui::operador().MsgBox(texto, ui::vbOKOnly | ui::vbInformation, titulo());
            return;
        }
        QString texto = r.motivo;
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
