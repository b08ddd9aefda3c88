/*
 * Shows the preview form: a summary label, a read-only red box of collisions, a group with the
 * references' text and one check box per eligible place, and a table over the form's change model.
 * Ticking a box tells the form through elegir, then rereads the form's references text and resizes
 * both text boxes. cargar fills in the texts and hides the collisions box and the references group
 * when their text is empty. ajustarAlto gives each box the height of its wrapped lines, up to
 * eight, and runs again on every resize because wrapping depends on the width.
 */
#include "ventanas/VentanaVistaPrevia.h"

#include <QCheckBox>
#include <QGroupBox>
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
    // The lines wrap instead of scrolling sideways, so in ajustarAlto the box's width alone
    // decides how many lines there are.
    colisiones_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette aviso = colisiones_->palette();
    aviso.setColor(QPalette::Text, QColor(0xA0, 0x00, 0x00));
    colisiones_->setPalette(aviso);

    referencias_ = new QGroupBox(u"Referencias"_s, this);
    referencias_->setObjectName(u"grpReferencias"_s);
    textoReferencias_ = new QPlainTextEdit(referencias_);
    textoReferencias_->setObjectName(u"txtReferencias"_s);
    textoReferencias_->setReadOnly(true);
    textoReferencias_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textoReferencias_->setAccessibleName(u"Referencias"_s);
    textoReferencias_->setAccessibleDescription(u"Otras tablas que guardan códigos de cuenta que cambian"_s);
    auto* cajaReferencias = new QVBoxLayout(referencias_);
    cajaReferencias->addWidget(textoReferencias_);
    // One box per place that may be updated with MA_CUENTAS; unchecked, only MA_CUENTAS changes.
    int n = 0;
    for (const auto& [indice, texto] : form.elegibles()) {
        auto* caja = new QCheckBox(texto, referencias_);
        // The names are numbered from 1 in the order elegibles yields them, not by the index of
        // the reference.
        caja->setObjectName(u"chkReferencia"_s + QString::number(++n));
        // Each box starts from the form's current choice for that reference.
        caja->setChecked(form.resultado().referencias[indice].elegida);
        caja->setAccessibleDescription(
            u"Cambia también en este lugar los códigos que cambian, en la misma transacción; se deshace con la "
            u"modificación"_s);
        // The index is captured by value, so each box later reports its own reference.
        connect(caja, &QCheckBox::toggled, this, [this, i = indice](bool marcada) {
            form_.elegir(i, marcada);
            textoReferencias_->setPlainText(form_.referencias());
            ajustarCajas();
        });
        cajaReferencias->addWidget(caja);
    }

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
    // Every row is the font's height plus 6 pixels.
    cambios_->verticalHeader()->setDefaultSectionSize(cambios_->fontMetrics().height() + 6);
    // The columns share the table's width, so no horizontal scrolling is needed.
    cambios_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto* cerrar = new QPushButton(u"Cerrar"_s, this);
    cerrar->setObjectName(u"bcCerrar"_s);
    cerrar->setDefault(true);
    // Cerrar only accepts: the window changes nothing in the form apart from the check boxes.
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cerrar);
    auto* todo = new QVBoxLayout(this);
    todo->addWidget(resumen_);
    todo->addWidget(colisiones_);
    todo->addWidget(referencias_);
    // Stretch 1 gives the table all the height left over; the text boxes keep the fixed heights
    // from ajustarAlto.
    todo->addWidget(cambios_, 1);
    todo->addLayout(botones);
    resize(520, 480);
}

void VentanaVistaPrevia::cargar() {
    resumen_->setText(form_.resumen());
    const QString colisiones = form_.colisiones();
    colisiones_->setPlainText(colisiones);
    // With no collisions the box is hidden, and the table takes its room.
    colisiones_->setVisible(!colisiones.isEmpty());
    const QString referencias = form_.referencias();
    textoReferencias_->setPlainText(referencias);
    referencias_->setVisible(!referencias.isEmpty());
    ajustarCajas();
}

void VentanaVistaPrevia::ajustarCajas() {
    ajustarAlto(colisiones_);
    ajustarAlto(textoReferencias_);
}

void VentanaVistaPrevia::ajustarAlto(QPlainTextEdit* caja) {
    // As tall as its lines at the box's width, wrapped ones counted, up to eight; more scroll.
    const QFontMetrics medida(caja->font());
    const int margen = static_cast<int>(caja->document()->documentMargin());
    // The width used is the content width less the document margin on both sides, at least 1, so
    // the measuring rectangle is never empty.
    const int ancho = std::max(1, caja->contentsRect().width() - 2 * margen);
    int lineas = 0;
    for (const QString& linea : caja->toPlainText().split(u'\n')) {
        // A very tall rectangle, so the measured height is never clipped and shows every wrapped
        // line.
        const QRect caja = medida.boundingRect(QRect(0, 0, ancho, 1 << 20), Qt::TextWordWrap, linea);
        // A paragraph that wraps onto three lines measures 3 × lineSpacing and counts 3. An empty
        // line still counts 1.
        lineas += std::max(1, caja.height() / medida.lineSpacing());
        // Counting stops at eight, since no more lines are shown.
        if (lineas >= 8) break;
    }
    // With lineSpacing 16, three lines, a frame of 1 and a margin of 4, the height is 48 + 8 + 2 +
    // 8 = 66 pixels.
    caja->setFixedHeight(medida.lineSpacing() * std::min(lineas, 8) + medida.lineSpacing() / 2 +
                         2 * caja->frameWidth() + 2 * margen);
}

void VentanaVistaPrevia::resizeEvent(QResizeEvent* evento) {
    QDialog::resizeEvent(evento);
    // The base class handles the resize first; the heights are then measured again at the new
    // width.
    ajustarCajas();
}

void VentanaVistaPrevia::mostrarModal() {
    cargar();
    // The dialog's result is ignored: the window only shows the preview and records the choices in
    // the check boxes.
    exec();
}
