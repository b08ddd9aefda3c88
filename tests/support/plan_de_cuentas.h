/*
 * A GoogleTest fixture. SetUp clears the connection and global state, points RUBRO_CARPETA at the
 * fixture's folder and creates the accounts, users and configuration tables with one
 * administrator. Tests add rows with cuentas, run start-up with conectar and read the codes back
 * with codigos.
 */
#pragma once
// A chart of accounts in a fresh SQLite file, an application folder of its own, and the start-up
// sequence run on them (header only: tests that use it link app).
#include "app/IniciarSistema.h"
#include "app/parametros.h"
#include "config/ModGlobal.h"
#include "support/estado.h"
#include "support/temp_db.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class PlanDeCuentas : public ::testing::Test {
protected:
    void SetUp() override {
        ReiniciarConexion();
        modGlobal().reset();
        qputenv("RUBRO_CARPETA", carpeta.path().toUtf8());
        base.exec(QStringLiteral(
            "CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE, "
            "NOMBRE VARCHAR(40));"
            "CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4), Administrador INTEGER);"
            "INSERT INTO ta_usuarios VALUES ('admin', '7', 1);"
            "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(99), VALORAUX VARCHAR(99));"
            "INSERT INTO TA_CONFIGURACION VALUES ('TituloClientes', ' Clientes ', '');"));
    }
    void TearDown() override {
        ReiniciarConexion();
        qunsetenv("RUBRO_CARPETA");
    }
    // valores is SQL pasted after VALUES, for example "('1', 'Caja'), ('2', 'Bancos')"; SQLite
    // assigns the IDs.
    void cuentas(const QString& valores) {
        base.exec(QStringLiteral("INSERT INTO MA_CUENTAS (CODIGO, NOMBRE) VALUES ") + valores);
    }
    QString parametros() const {
        return QStringLiteral("@Server=(sqlite);@DbName=") + base.path() + QStringLiteral(";@Usuario=admin;");
    }
    // A failed ASSERT_TRUE returns only from this helper, not from the calling test.
    void conectar() {
        IniciarSistema(Arranque::conCadena(parametros()));
        ASSERT_TRUE(db().gOpenFlag);
    }
    // The codes in ID order, joined by commas, with a null shown as <null>: rows 1, NULL, 2 give
    // "1,<null>,2".
    QString codigos() const {
        return base.scalar(QStringLiteral(
            "SELECT group_concat(ifnull(CODIGO, '<null>'), ',') FROM (SELECT CODIGO FROM MA_CUENTAS ORDER BY ID)"));
    }

    TempDb base;
    QTemporaryDir carpeta;
};
