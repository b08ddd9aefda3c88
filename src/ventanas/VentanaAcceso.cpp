/*
 * Builds the access dialog's controls and moves the user, password, database, server and platform
 * index between them and the owner form. mostrarModal calls cargar, which copies the form's
 * members in, centres the window on the primary screen and focuses the user field, then runs the
 * dialog modally. Aceptar, Cancelar and the close box each copy the controls back out, set
 * form_.Aceptar and end the run. Choosing the SQLite entry enables the browse button, whose
 * chooser is the replaceable elegirArchivo member, by default elegirArchivoSQLite.
 */
#include "ventanas/VentanaAcceso.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VentanaAcceso::VentanaAcceso(frmAcceso& form) : form_(form) {
    setWindowTitle(form.title());
    setObjectName(u"frmAcceso"_s);
    QFont courier(u"Courier"_s);
    courier.setStyleHint(QFont::TypeWriter);
    QFont sans(u"MS Sans Serif"_s);
    sans.setStyleHint(QFont::SansSerif);

    auto* marco = new QGroupBox(this);
    marco->setObjectName(u"framAcceso"_s);
    auto* grid = new QGridLayout(marco);
    // Each row puts a Courier caption in column 0 and its field in column 1. The browse button
    // takes column 2 of the database row, and the platform list sits alone in row 4.
    auto fila = [&](int row, const QString& nombreEtiqueta, const QString& caption, QWidget* campo) {
        auto* etiqueta = new QLabel(caption, marco);
        etiqueta->setObjectName(nombreEtiqueta);
        etiqueta->setFont(courier);
        etiqueta->setBuddy(campo);  // "&U" moves the focus to the field
        grid->addWidget(etiqueta, row, 0);
        grid->addWidget(campo, row, 1);
    };
    user_ = campo(u"TxtUserId"_s, sans, marco);
    password_ = campo(u"TxtUserPassword"_s, sans, marco);
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(u"lineedit-password-character: 42;"_s);  // shown as "*"
    db_ = campo(u"TxtDbName"_s, sans, marco);
    server_ = campo(u"TxtServidor"_s, sans, marco);
    platform_ = new QComboBox(marco);
    platform_->setObjectName(u"CboPlataformaDB"_s);
    platform_->addItems({u"SQL Server"_s, u"ORACLE"_s, u"SQLite (archivo)"_s});
    platform_->setAccessibleName(u"Plataforma"_s);
    // The database of the SQLite platform is a file: this button chooses it.
    examinar_ = new QPushButton(u"..."_s, marco);
    examinar_->setObjectName(u"bcExaminar"_s);
    examinar_->setToolTip(u"Elegir el archivo SQLite"_s);
    examinar_->setAccessibleName(examinar_->toolTip());
    // Stays disabled until the SQLite entry is chosen. CboPlataformaDB_Click enables and disables
    // it.
    examinar_->setEnabled(false);
    // The text's width plus 24 pixels of margin, so the button stays narrow beside the database
    // field.
    examinar_->setFixedWidth(examinar_->fontMetrics().horizontalAdvance(u"..."_s) + 24);
    fila(0, u"lbUsuario"_s, u"&Usuario"_s, user_);
    fila(1, u"lbcontrasena"_s, u"&Contraseña"_s, password_);
    fila(2, u"Label1"_s, u"&Base de Datos"_s, db_);
    grid->addWidget(examinar_, 2, 2);
    fila(3, u"Label2"_s, u"&Servidor"_s, server_);
    grid->addWidget(platform_, 4, 1);

    auto* aceptar = new QPushButton(u"Aceptar"_s, this);
    aceptar->setObjectName(u"bcAceptar"_s);
    aceptar->setDefault(true);
    auto* cancelar = new QPushButton(u"Cancelar"_s, this);
    cancelar->setObjectName(u"bcCancelar"_s);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* todo = new QVBoxLayout(this);
    todo->addWidget(marco);
    todo->addLayout(botones);

    // Focus moves down the rows in order, reaches the browse button after the platform list, then
    // goes to the two buttons.
    setTabOrder(user_, password_);
    setTabOrder(password_, db_);
    setTabOrder(db_, server_);
    setTabOrder(server_, platform_);
    setTabOrder(platform_, examinar_);
    setTabOrder(examinar_, aceptar);
    setTabOrder(aceptar, cancelar);

    connect(aceptar, &QPushButton::clicked, this, [this] { bcAceptar_Click(); });
    connect(cancelar, &QPushButton::clicked, this, [this] { bcCancelar_Click(); });
    connect(platform_, &QComboBox::currentIndexChanged, this, [this] { CboPlataformaDB_Click(); });
    connect(examinar_, &QPushButton::clicked, this, [this] { bcExaminar_Click(); });
    // The field is read at click time, so the chooser opens on whatever file the field names then.
    elegirArchivo = [this](QWidget* padre) { return elegirArchivoSQLite(padre, db_->text()); };
}

QString VentanaAcceso::elegirArchivoSQLite(QWidget* padre, const QString& actual) {
    // Opens in the folder of the file already named, if any.
    const QFileInfo previo(actual);
    // With no current file the start folder is an empty string, and Qt chooses where to open.
    QFileDialog dialogo(padre, u"Base de datos SQLite"_s, actual.isEmpty() ? QString() : previo.absolutePath(),
                        u"Bases de datos SQLite (*.db *.sqlite *.sqlite3);;Todos los archivos (*)"_s);
    dialogo.setObjectName(u"dlgArchivoSQLite"_s);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setViewMode(QFileDialog::Detail);
    // Qt's own chooser (where the desktop offers none) opens too small for its columns: the size,
    // type and date are as wide as their texts, the name takes the rest.
    if (auto* vista = dialogo.findChild<QTreeView*>(u"treeView"_s)) {
        QHeaderView* encabezado = vista->header();
        encabezado->setStretchLastSection(false);
        encabezado->setSectionResizeMode(QHeaderView::ResizeToContents);
        encabezado->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    const QFontMetrics medida = dialogo.fontMetrics();
    // At least 110 average characters wide and 28 lines tall, and never smaller than the size the
    // dialog already has.
    dialogo.resize(std::max(dialogo.width(), medida.averageCharWidth() * 110),
                   std::max(dialogo.height(), medida.lineSpacing() * 28));
    if (!actual.isEmpty() && previo.exists()) dialogo.selectFile(previo.absoluteFilePath());
    // A cancelled dialog gives an empty string. ExistingFile mode lets the user pick only one
    // file, so the first entry is the choice.
    if (dialogo.exec() != QDialog::Accepted) return {};
    return dialogo.selectedFiles().value(0);
}

void VentanaAcceso::mostrarModal() {
    cargar();
    exec();
}

void VentanaAcceso::cargar() {
    user_->setText(form_.TxtUserId);
    password_->setText(form_.TxtUserPassword);
    db_->setText(form_.TxtDbName);
    server_->setText(form_.TxtServidor);
    // The signal fires only when the index changes from the list's current entry. For example, a
    // form holding 2 (SQLite) moves it from 0, so the handler enables browse and overwrites the
    // server just set with "(sqlite)".
    platform_->setCurrentIndex(form_.CboPlataformaDB);
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Uses the size adjustSize just gave. On a 1920-pixel-wide screen at x 0, a 400-pixel
        // dialog lands at x 760.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    user_->setFocus();
}

// The close box and Escape take the cancel path, so the typed fields still reach the form.
void VentanaAcceso::reject() { bcCancelar_Click(); }

QLineEdit* VentanaAcceso::campo(const QString& name, const QFont& font, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(font);
    // Room for a file's path or a server's name.
    e->setMinimumWidth(QFontMetrics(font).averageCharWidth() * 36);
    return e;
}

void VentanaAcceso::copiar() {
    form_.TxtUserId = user_->text();
    form_.TxtUserPassword = password_->text();
    form_.TxtDbName = db_->text();
    form_.TxtServidor = server_->text();
    form_.CboPlataformaDB = platform_->currentIndex();
}

void VentanaAcceso::CboPlataformaDB_Click() {
    // Index 2 is "SQLite (archivo)". Choosing another platform disables browse but leaves the
    // server text as it was.
    const bool sqlite = platform_->currentIndex() == 2;
    examinar_->setEnabled(sqlite);
    if (sqlite) server_->setText(u"(sqlite)"_s);
}

void VentanaAcceso::bcExaminar_Click() {
    const QString archivo = elegirArchivo ? elegirArchivo(this) : QString();
    // If the chooser is cancelled, or none is set, both fields stay untouched.
    if (archivo.isEmpty()) return;
    db_->setText(archivo);
    server_->setText(u"(sqlite)"_s);
}

void VentanaAcceso::bcAceptar_Click() {
    // The fields are copied even on cancel, so the form keeps what was typed. Only Aceptar tells
    // the two apart.
    copiar();
    form_.Aceptar = true;
    hide();
    done(Accepted);
}

void VentanaAcceso::bcCancelar_Click() {
    copiar();
    form_.Aceptar = false;
    hide();
    done(Rejected);
}
