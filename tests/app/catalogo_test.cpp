// The lookup catalogue writer, and the shared lookup service whose path it writes to.
#include "app/catalogo.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_ClsCons3.h"
#include "support/limite_de_tamano.h"
#include "support/scripted.h"
#include "support/temp_db.h"
#include "vb/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Reads the whole file; a file that cannot be opened gives an empty array, so a missing catalogue
// shows up as size 0 in the comparisons instead of as an exception.
QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Builds the exact bytes of a fixed-width field: `texto` padded with blanks to `largo` and,
// because the third argument is true, cut to it, so campo("ab", 4) is "ab  ".
QByteArray campo(const QByteArray& texto, int largo) { return texto.leftJustified(largo, ' ', true); }

// ---------------------------------------------------------------- records

TEST(RegistroCatalogo, CamposEnSuLugarYRellenos) {
    // A record is the title at 0, the table at 100, the columns at 200 and the condition at 700,
    // then CR LF: 100 + 100 + 500 + 500 + 2 = 1202 bytes. The expectations show title, columns and
    // condition losing their outer blanks while the table keeps its own.
    const QByteArray r = RegistroCatalogo(u"  Artículos  "_s, u" V_X "_s, u" |A|B| "_s, u" ACTIVO = 1 "_s);
    ASSERT_EQ(r.size(), 1202);
    EXPECT_EQ(r.mid(0, 100), campo("Art\xED"
                                   "culos",
                                   100));             // title trimmed, "í" as one byte
    EXPECT_EQ(r.mid(100, 100), campo(" V_X ", 100));  // table kept as given
    EXPECT_EQ(r.mid(200, 500), campo("|A|B|", 500));
    EXPECT_EQ(r.mid(700, 500), campo("ACTIVO = 1", 500));
    EXPECT_EQ(r.mid(1200), QByteArray("\r\n"));
}

// Every character becomes one byte and one the code page lacks becomes '?', so a field's width
// counts characters and bytes alike; here the table and columns are empty and the condition is
// left at its default.
TEST(RegistroCatalogo, UnByteWindows1252PorCaracterYCortePorCampo) {
    struct Caso {
        QString texto;
        QByteArray bytes;
    };
    const Caso casos[] = {
        {u"Año Ñandú"_s, "A\xF1o \xD1\x61nd\xFA"},
        {u"€ – “x” …"_s, "\x80 \x96 \x93x\x94 \x85"},
        {u"Ωmega"_s, "?mega"},  // not in the code page
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(RegistroCatalogo(c.texto, {}, {}).left(100), campo(c.bytes, 100));
    }

    // A text longer than its field is cut to it; the next field still starts at its offset.
    const QString largo = QString(120, u'T');
    // Title and table of 120 characters are each cut to 100, so the first 200 bytes are all T; the
    // 600 columns keep 500, and the 502-character condition loses its final '!' with everything
    // past 500.
    const QByteArray r = RegistroCatalogo(largo, largo, QString(600, u'C'), QString(501, u'F') + u'!');
    ASSERT_EQ(r.size(), 1202);
    EXPECT_EQ(r.mid(0, 200), QByteArray(200, 'T'));
    EXPECT_EQ(r.mid(200, 500), QByteArray(500, 'C'));
    EXPECT_EQ(r.mid(700, 500), QByteArray(500, 'F'));
    EXPECT_EQ(r.mid(1200), QByteArray("\r\n"));
}

// ---------------------------------------------------------------- the file

TEST(EscribirCatalogo, SieteRegistrosEstandarByteAByte) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"consultas.vlm"_s);
    EscribirCatalogo(ruta);

    const QByteArray datos = leer(ruta);
    // Seven records of 1202 bytes: 7 × 1202 = 8414.
    ASSERT_EQ(datos.size(), 8414);
    const struct {
        const char* tabla;
        const char* titulo;
        const char* columnas;
    } esperados[] = {
        {"V_MA_ARTICULOS", "ARTICULOS", "|DESCRIPCION|IDARTICULO|"},
        {"VT_CLIENTES", "CLIENTES", "|RAZON_SOCIAL|CODIGO|CONTACTO|"},
        {"VT_PROVEEDORES", "PROVEEDORES", "|RAZON_SOCIAL|CODIGO|"},
        {"MA_CONTACTOS", "CONTACTOS", "|Nombre_y_Apellido|Domicilio|Localidad|Telefono|"},
        {"V_TA_VENDEDORES", "VENDEDORES", "|NOMBRE|IDVENDEDOR|"},
        {"V_TA_TECNICOS", "TECNICOS", "|NOMBRE|IDTECNICO|"},
        {"V_MA_MANTENIMIENTOS", "MANTENIMIENTOS", "|DESCRIPCION|CODIGO|"},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i + 1);
        const QByteArray r = datos.mid(i * 1202, 1202);
        EXPECT_EQ(r.mid(0, 100), campo(esperados[i].titulo, 100));
        EXPECT_EQ(r.mid(100, 100), campo(esperados[i].tabla, 100));
        EXPECT_EQ(r.mid(200, 500), campo(esperados[i].columnas, 500));
        EXPECT_EQ(r.mid(700, 500), QByteArray(500, ' '));
        EXPECT_EQ(r.mid(1200, 2), QByteArray("\r\n"));
    }

    // Read as text: seven lines of 1200 characters.
    const QList<QByteArray> lineas = datos.split('\n');
    // Splitting on LF gives one piece per record plus an empty one after the final LF, and each
    // piece keeps its CR: 1200 + 1 = 1201.
    ASSERT_EQ(lineas.size(), 8);
    EXPECT_TRUE(lineas.last().isEmpty());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lineas[i].size(), 1201) << i;  // 1200 + CR
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"consultas.vlm"_s});
}

TEST(EscribirCatalogo, CarpetaInexistenteOSinPermisoDaError) {
    QTemporaryDir dir;
    struct Caso {
        QString ruta;
        int numero;
    };
    // A path under folders that do not exist must give error 76, and a folder where no file can be
    // created 75; either way the message names the path, no file appears and the missing folder is
    // not made along the way.
    const Caso casos[] = {
        {dir.filePath(u"no/hay/consultas.vlm"_s), 76},
        {u"/proc/consultas.vlm"_s, 75},  // a folder no one can create files in, root included
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ruta.toStdString());
        try {
            EscribirCatalogo(c.ruta);
            ADD_FAILURE() << "se esperaba un error";
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), c.numero);
            EXPECT_TRUE(e.description().contains(c.ruta)) << e.description().toStdString();
        }
        EXPECT_FALSE(QFile::exists(c.ruta));
    }
    EXPECT_FALSE(QDir(dir.filePath(u"no"_s)).exists());
}

TEST(EscribirCatalogo, EscrituraInterrumpidaNoDejaArchivoAMedias) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"consultas.vlm"_s);
    std::optional<vb::Error> error;
    {
        // While this limit is in scope the 8414-byte catalogue cannot be written whole; the write
        // must fail with 75 and leave the folder empty, hidden files included. The block ends the
        // limit before the second write.
        LimiteDeTamano limite(4000);
        try {
            EscribirCatalogo(ruta);
        } catch (const vb::Error& e) { error = e; }
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), 75);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Once the disk has room again the next start writes the whole file.
    EscribirCatalogo(ruta);
    EXPECT_EQ(leer(ruta).size(), 8414);
}

// ---------------------------------------------------------------- the lookup service

class ServicioDeConsultas : public ::testing::Test {
protected:
    // Each test starts from reset globals, the admin flag forced on and the shared connection
    // opened on a fresh database holding TA_CONFIGURACION; TearDown drops that connection,
    // restores the saved flag and resets the globals, so nothing crosses into the next test.
    void SetUp() override {
        modGlobal().reset();
        adminPrevio_ = db().gEsAdmin;
        db().gEsAdmin = true;
        base.exec(
            u"CREATE TABLE TA_CONFIGURACION (CLAVE TEXT COLLATE NOCASE, VALOR TEXT COLLATE NOCASE,"
            u" VALORAUX TEXT COLLATE NOCASE);"_s);
        db().Cnn().Open(base.connectionText());
    }
    void TearDown() override {
        db().gCnn.reset();
        db().gEsAdmin = adminPrevio_;
        modGlobal().reset();
    }

    TempDb base;
    ScriptedScope ops;

private:
    bool adminPrevio_ = false;
};

// With no path the writer takes the shared service's gRutaMascaraConsultas; the old value is put
// back before the check so the service does not keep a path into a folder the test deletes.
TEST_F(ServicioDeConsultas, ElCatalogoVaALaRutaDelServicioCompartido) {
    QTemporaryDir dir;
    Lib_ClsCons3& servicio = clsCons3();
    const QString previa = servicio.gRutaMascaraConsultas;
    servicio.gRutaMascaraConsultas = dir.filePath(u"consultas.vlm"_s);
    EscribirCatalogo();
    servicio.gRutaMascaraConsultas = previa;
    EXPECT_EQ(leer(dir.filePath(u"consultas.vlm"_s)).size(), 8414);
}

}  // namespace
