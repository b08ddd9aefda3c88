#include "ventanas/VentanaVistaPrevia.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

VentanaVistaPrevia::VentanaVistaPrevia(frmVistaPrevia& form) : form_(form) {
    setObjectName(u"frmVistaPrevia"_s);
    setWindowTitle(form.title());
    resumen_ = new QLabel(this);
    resumen_->setObjectName(u"lbResumen"_s);
    resumen_->setWordWrap(true);
    colisiones_ = new QPlainTextEdit(this);
    colisiones_->setObjectName(u"txtColisiones"_s);
    colisiones_->setReadOnly(true);
    colisiones_->setAccessibleName(u"Códigos repetidos"_s);
    colisiones_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette aviso = colisiones_->palette();
    aviso.setColor(QPalette::Text, QColor(0xA0, 0x00, 0x00));
    colisiones_->setPalette(aviso);

    cambios_ = new QTableView(this);
    cambios_->setObjectName(u"grdCambios"_s);
    cambios_->setModel(&form.modelo());
    cambios_->setAccessibleName(u"Cambios"_s);
    cambios_->setAccessibleDescription(u"El código anterior y el código nuevo de cada cuenta que cambia"_s);
    cambios_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cambios_->setSelectionBehavior(QAbstractItemView::SelectRows);
    cambios_->setAlternatingRowColors(true);
    // Fixed row heights: the view never measures a million rows.
    cambios_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cambios_->verticalHeader()->setDefaultSectionSize(cambios_->fontMetrics().height() + 6);
    cambios_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto* cerrar = new QPushButton(u"Cerrar"_s, this);
    cerrar->setObjectName(u"bcCerrar"_s);
    cerrar->setDefault(true);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cerrar);
    auto* todo = new QVBoxLayout(this);
    todo->addWidget(resumen_);
    todo->addWidget(colisiones_);
    todo->addWidget(cambios_, 1);
    todo->addLayout(botones);
    resize(520, 480);
}

void VentanaVistaPrevia::cargar() {
    resumen_->setText(form_.resumen());
    const QString colisiones = form_.colisiones();
    colisiones_->setPlainText(colisiones);
    colisiones_->setVisible(!colisiones.isEmpty());
    // As tall as its lines, up to eight; more scroll.
    const auto lineas = std::min<qsizetype>(colisiones.count(u'\n') + 3, 8);
    colisiones_->setFixedHeight(colisiones_->fontMetrics().lineSpacing() * static_cast<int>(lineas) +
                                2 * colisiones_->frameWidth() + 8);
}

void VentanaVistaPrevia::mostrarModal() {
    cargar();
    exec();
}
