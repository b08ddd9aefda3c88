#include "ventanas/Form1.h"

#include "app/IniciarSistema.h"
#include "app/fin_programa.h"
#include "app/guardia.h"
#include "app/migracion.h"
#include "ui/operador.h"
#include "ui/twips.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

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
    Command1 = new QPushButton(u"Ejecutar"_s, this);
    Command1->setObjectName(u"Command1"_s);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(Command1);
    auto* todo = new QVBoxLayout(this);
    todo->addWidget(Label1);
    todo->addWidget(Label2);
    todo->addStretch();
    todo->addLayout(botones);
    resize(ui::twipsToPixelsX(4680), ui::twipsToPixelsY(3195));

    connect(Command1, &QPushButton::clicked, this, [this] {
        try {
            Command1_Click();
        } catch (const FinDelPrograma& fin) {
            terminado_ = true;
            codigo_ = fin.codigo;
            close();
            // Only a running event loop can be told to end; outside one the request would linger
            // and end the next modal window's loop at once.
            if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(fin.codigo);
        }
    });
}

void Form1::Form_Load() {
    ProtegerEvento([this] { IniciarSistema(arranque_); });
}

void Form1::Command1_Click() {
    ProtegerEvento([this] {
        // A long run keeps the window painted and cannot be started twice meanwhile.
        Command1->setEnabled(false);
        QProgressDialog progreso(u"Modificando cuentas..."_s, QString(), 0, 0, this);
        progreso.setWindowModality(Qt::WindowModal);
        progreso.setMinimumDuration(500);
        OpcionesMigracion opciones;
        opciones.progreso = [&](long hechas, long total) {
            progreso.setMaximum(static_cast<int>(total));
            progreso.setValue(static_cast<int>(hechas));
            progreso.setLabelText(u"Modificando cuentas... "_s + QString::number(hechas) + u" de "_s +
                                  QString::number(total));
            QCoreApplication::processEvents();
        };
        struct Reactivar {
            QPushButton* b;
            ~Reactivar() { b->setEnabled(true); }
        } reactivar{Command1};
        MigrarCuentas(opciones);
        progreso.close();
        ui::operador().MsgBox(u"Proceso Finalizado!"_s, ui::vbOKOnly, QApplication::applicationName());
    });
}
