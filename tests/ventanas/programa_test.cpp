// The window program as a process: Qt's own options, a launcher's unknown options, and the
// password kept out of the process list.
#include "support/temp_db.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a scratch database holding just the tables the program reads at start-up, a
// temporary folder for the files it writes, and one process handle that TearDown kills.
class Programa : public ::testing::Test {
protected:
    void SetUp() override {
        // The single row for user 'u' is the one that @Usuario=u in parametros refers to.
        base.exec(
            u"CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20));"
            "CREATE TABLE ta_usuarios (nombre VARCHAR(30), UNegocio VARCHAR(4), Administrador INTEGER);"
            "INSERT INTO ta_usuarios VALUES ('u', '1', 1);"
            "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60), VALOR VARCHAR(99), VALORAUX VARCHAR(99));"_s);
    }

    // Starts the window program, lets it reach its window, and returns what /proc showed of its
    // command line while it ran (empty if it had ended).
    QString correr(const QStringList& argumentos) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // RUBRO_CARPETA sends the program's files into the temporary folder, which is where the
        // wait loop below looks for consultas.vlm.
        env.insert(u"RUBRO_CARPETA"_s, carpeta.path());
        // The offscreen platform lets the window open with no display attached.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("RUBRO_BIN_DIR") + u"/rubro"_s, argumentos);
        // The loop allows at most 300 waits of about 50 ms, so roughly 15 s. It leaves early once
        // the catalogue exists, or once the process has ended. A waitForFinished timeout on a
        // running process just goes round again.
        EXPECT_TRUE(p.waitForStarted(10000));
        // Start-up (connection, catalogue) has run once the catalogue file exists.
        for (int i = 0; i < 300 && !QFile::exists(carpeta.filePath(u"consultas.vlm"_s)); ++i)
            if (!p.waitForFinished(50) && p.state() == QProcess::NotRunning) break;
        // Reading /proc ties this to Linux. The NUL separators between arguments become spaces so
        // tests can search one string.
        QFile cmdline(u"/proc/"_s + QString::number(p.processId()) + u"/cmdline"_s);
        QString visto;
        // The command line is read only while the process still runs, so a process that has ended
        // gives an empty string.
        if (p.state() == QProcess::Running && cmdline.open(QIODevice::ReadOnly))
            visto = QString::fromUtf8(cmdline.readAll().replace('\0', ' '));
        return visto;
    }
    void TearDown() override {
        p.kill();
        p.waitForFinished(10000);
    }
    // The default password is a distinctive string that the tests then look for in the visible
    // command line.
    QString parametros(const QString& clave = u"se=cr"_s) const {
        return u"@Server=(sqlite);@DbName="_s + base.path() + u";@Usuario=u;@Password="_s + clave + u";"_s;
    }

    TempDb base;
    QTemporaryDir carpeta;
    QProcess p;
};

TEST_F(Programa, LasOpcionesDeQtNoRompenElArranque) {
    for (const QStringList& qt : {QStringList{u"-platform"_s, u"offscreen"_s}, QStringList{u"-style"_s, u"fusion"_s},
                                  QStringList{u"-reverse"_s}}) {
        SCOPED_TRACE(qt.join(u' ').toStdString());
        // Removing the catalogue first means its presence afterwards proves this run created it.
        QFile::remove(carpeta.filePath(u"consultas.vlm"_s));
        const QString visto = correr(qt + QStringList{parametros()});
        EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(carpeta.filePath(u"consultas.vlm"_s)));
        // The password must appear masked as asterisks, and its real text must not appear
        // anywhere.
        EXPECT_TRUE(visto.contains(u"@Password=*****;"_s)) << visto.toStdString();
        EXPECT_FALSE(visto.contains(u"se=cr"_s));
        // Killing the process here frees p for the next option. The fixture's own TearDown then
        // runs again on a process that has already ended.
        TearDown();
    }
}

TEST_F(Programa, UnaOpcionDesconocidaSoloAvisa) {
    correr({u"--opcion-del-lanzador"_s, parametros()});
    EXPECT_EQ(p.state(), QProcess::Running);
    TearDown();
    // Standard error is read after the kill and wait, so everything the program printed is
    // available.
    const QString errores = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(errores.contains(u"se ignora la opción desconocida --opcion-del-lanzador"_s)) << errores.toStdString();
}

}  // namespace
