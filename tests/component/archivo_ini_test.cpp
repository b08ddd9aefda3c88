/*
 * Exercises ArchivoIni::LeerValor against files in two temporary folders: RUBRO_CARPETA points at
 * the application folder, and XDG_CONFIG_HOME points at a folder whose "rubro" subfolder serves as
 * the user's configuration folder. Each test writes raw bytes with write, then reads one key of
 * one section and compares the result with the default passed in. Members are built in declaration
 * order, so both folders exist before the EnvVar members read their paths and before ini is
 * constructed. The EnvVar members restore both variables when the fixture is destroyed.
 */
#include "component/archivo_ini.h"
#include "env_var.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The application folder and the user's configuration folder, both temporary.
class ArchivoIniTest : public ::testing::Test {
protected:
    QTemporaryDir app, home;
    EnvVar carpeta{"RUBRO_CARPETA", app.path().toUtf8()};
    EnvVar config{"XDG_CONFIG_HOME", home.path().toUtf8()};
    ArchivoIni ini;

    static void write(const QString& path, const QByteArray& bytes) {
        // inConfig names a file under a "rubro" subfolder that does not exist yet, so the missing
        // parent folders are created first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A fatal assertion inside this void helper only returns from write; the calling test
        // carries on and then fails on the read.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString inApp(const QString& name) const { return app.filePath(name); }
    // Configuration files are placed under "<XDG_CONFIG_HOME>/rubro/".
    QString inConfig(const QString& name) const { return home.filePath(u"rubro/"_s + name); }
};

}  // namespace

TEST_F(ArchivoIniTest, ReadsKeysOfTheSectionWithoutCase) {
    // The section header with blanks and mixed case matches "PC-01|JUAN". Inside it, the "#" line
    // is skipped and "sin igual", which has no "=", gives no key. The first "flattoolbars" (value
    // 0) wins over the later FlatToolbars=5. Ruta loses its quotes but keeps its inner blanks,
    // Vacio gives empty text rather than the default, and only the first "=" of Clave=a=b splits
    // the key from the value.
    write(inApp(u"CN000pr.INI"_s),
          "; comentario\r\n"
          "[OTRO|USUARIO]\r\n"
          "FlatToolbars=7\r\n"
          "\r\n"
          "  [ Pc-01|Juan ]  \r\n"
          "# FlatToolbars=9\r\n"
          "sin igual\r\n"
          "  flattoolbars   =   0  \r\n"
          "Ruta=\"  C:\\datos  \"\r\n"
          "Vacio=\r\n"
          "Clave=a=b\r\n"
          "FlatToolbars=5\r\n");
    const QString section = u"PC-01|JUAN"_s;
    struct Case {
        QString key, want;
    };
    for (const Case& c :
         {Case{u"FlatToolbars"_s, u"0"_s}, Case{u"FLATTOOLBARS"_s, u"0"_s}, Case{u"Ruta"_s, u"  C:\\datos  "_s},
          Case{u"Vacio"_s, {}}, Case{u"clave"_s, u"a=b"_s}, Case{u"sin igual"_s, u"def"_s}, Case{u"Falta"_s, u"def"_s}})
        EXPECT_EQ(ini.LeerValor(u"CN000pr.INI"_s, section, c.key, u"def"_s), c.want) << c.key.toStdString();
    // The section name matches without case, and the earlier section's 7 never leaks into
    // PC-01|JUAN; a section that does not exist gives the default.
    EXPECT_EQ(ini.LeerValor(u"CN000pr.INI"_s, u"otro|usuario"_s, u"FlatToolbars"_s, u"1"_s), u"7"_s);
    EXPECT_EQ(ini.LeerValor(u"CN000pr.INI"_s, u"NADIE|NADIE"_s, u"FlatToolbars"_s, u"1"_s), u"1"_s);
}

TEST_F(ArchivoIniTest, MissingFileGivesTheDefault) {
    EXPECT_EQ(ini.LeerValor(u"CN000pr.INI"_s, u"A|B"_s, u"FlatToolbars"_s, u"1"_s), u"1"_s);
}

TEST_F(ArchivoIniTest, LooksInTheApplicationFolderFirstThenTheConfigurationFolder) {
    write(inConfig(u"CN000pr.INI"_s), "[A|B]\nFlatToolbars=config\nSolo=config\n");
    EXPECT_EQ(ini.LeerValor(u"CN000pr.INI"_s, u"A|B"_s, u"FlatToolbars"_s, u"1"_s), u"config"_s);

    // The configuration-folder file was read while no application file existed; once the
    // application file is written, it takes over.
    write(inApp(u"CN000pr.INI"_s), "[A|B]\nFlatToolbars=app\n");
    EXPECT_EQ(ini.LeerValor(u"CN000pr.INI"_s, u"A|B"_s, u"FlatToolbars"_s, u"1"_s), u"app"_s);
    // The first file found is the settings file; keys are not merged across folders.
    EXPECT_EQ(ini.LeerValor(u"CN000pr.INI"_s, u"A|B"_s, u"Solo"_s, u"-"_s), u"-"_s);
}

TEST_F(ArchivoIniTest, FileNameMatchesWithoutCase) {
    // The file on disk is lower case but is found by an upper-case name.
    write(inConfig(u"cn000pr.ini"_s), "[A|B]\nK=v\n");
    EXPECT_EQ(ini.LeerValor(u"CN000pr.INI"_s, u"A|B"_s, u"K"_s, {}), u"v"_s);
}

TEST_F(ArchivoIniTest, ReadsUtf8WithBomAndFallsBackToLatin1) {
    // The BOM is skipped, and "Señor" in the file matches "SEÑOR" without case.
    write(inApp(u"utf8.ini"_s), "\xEF\xBB\xBF[Se\xC3\xB1or|A]\nNombre=Jos\xC3\xA9\n");
    EXPECT_EQ(ini.LeerValor(u"utf8.ini"_s, u"SEÑOR|A"_s, u"nombre"_s, {}), u"José"_s);
    // These bytes are not valid UTF-8, so the file is read as Latin-1. The literal is split after
    // \xF1 so that the "a" is not taken as part of the hex escape.
    write(inApp(u"latin1.ini"_s),
          "[A]\nNombre=Jos\xE9 Pe\xF1"
          "a\n");
    EXPECT_EQ(ini.LeerValor(u"latin1.ini"_s, u"A"_s, u"Nombre"_s, {}), u"José Peña"_s);
}

TEST_F(ArchivoIniTest, NameWithAFolderIsReadAsGiven) {
    QTemporaryDir other;
    write(other.filePath(u"x.ini"_s), "[S]\nK=otro\n");
    // A name that contains a folder is opened as given, bypassing both the application and
    // configuration folders.
    EXPECT_EQ(ini.LeerValor(other.filePath(u"x.ini"_s), u"S"_s, u"K"_s, {}), u"otro"_s);
}
