#pragma once
// Lookup tables and views in a fresh SQLite file, connected as an administrator, with an
// application folder of its own (header only: tests that use it link lookup).
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "support/estado.h"
#include "support/temp_db.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class BaseConsultas : public ::testing::Test {
protected:
    void SetUp() override {
        ReiniciarConexion();
        modGlobal().reset();
        qputenv("RUBRO_CARPETA", carpeta.path().toUtf8());
        // One transaction: one write to disk for the whole schema.
        base.exec(QStringLiteral(
            "BEGIN;"
            "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(255) COLLATE NOCASE,"
            " VALORAUX VARCHAR(255));"
            "CREATE TABLE MA_ARTICULOS (IDARTICULO VARCHAR(25) COLLATE NOCASE PRIMARY KEY,"
            " DESCRIPCION VARCHAR(200) COLLATE NOCASE, PRECIO1 NUMERIC, Stock NUMERIC, PUNTOPEDIDO NUMERIC,"
            " SUSPENDIDO INTEGER);"
            "INSERT INTO MA_ARTICULOS VALUES"
            " ('A01', 'Tornillo 6 mm', 10.5, 5, 0, 0),"    // no reorder point, in stock: level 1
            " ('A02', 'tuerca 6 mm', 2, 50, 10, 0),"       // above the reorder point: level 2
            " ('A0', 'Arandela', 1, 3, 10, 0),"            // below it: level 3
            " ('B10', 'Llave ''inglesa''', 99, 0, 0, 0),"  // none: level 4
            " ('C20', 'Destornillador', 40, 10, 10, 1);"   // suspended
            "CREATE VIEW VT_MA_ARTICULOS AS SELECT * FROM MA_ARTICULOS;"
            "CREATE VIEW V_MA_ARTICULOS AS SELECT * FROM MA_ARTICULOS;"
            "CREATE VIEW STK_MA_ARTICULOS AS SELECT * FROM MA_ARTICULOS;"
            "CREATE TABLE V_MV_FALTANTES (FechaHora VARCHAR(30), IdArticulo VARCHAR(25), Descripcion VARCHAR(200),"
            " Usuario VARCHAR(30));"
            "CREATE TABLE VT_CLIENTES (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(10) COLLATE NOCASE,"
            " RAZON_SOCIAL VARCHAR(60) COLLATE NOCASE, CONTACTO VARCHAR(40), Zona INTEGER, Dada_De_Baja INTEGER,"
            " FECHAHORA_GRABACION VARCHAR(30));"
            "INSERT INTO VT_CLIENTES (CODIGO, RAZON_SOCIAL, CONTACTO, Zona, Dada_De_Baja) VALUES"
            " ('C1', 'Ñandú SRL', 'Inés', 3, 0), ('C2', 'Acme', 'Pedro', 1, 0), ('C3', 'Baja SA', 'Luis', 3, 1);"
            "CREATE TABLE V_TA_FAMILIAS (IDFAMILIA VARCHAR(10) COLLATE NOCASE, Descripcion VARCHAR(60) COLLATE NOCASE);"
            "INSERT INTO V_TA_FAMILIAS VALUES ('1', 'Ferretería'), ('11', 'Tornillos'), ('111', 'Tornillos de madera'),"
            " ('12', 'Tuercas'), ('2', 'Pinturería');"
            "CREATE TABLE MA_POSICIONES (IDPOSICION VARCHAR(10) COLLATE NOCASE, Descripcion VARCHAR(60));"
            "INSERT INTO MA_POSICIONES VALUES ('7', 'Posición siete'), ('71', 'Posición setenta y uno');"
            "CREATE TABLE TA_CCOSTO (CODIGO VARCHAR(10) COLLATE NOCASE, Descripcion VARCHAR(60));"
            "INSERT INTO TA_CCOSTO VALUES ('01', 'Administración'), ('011', 'Compras');"
            "COMMIT;"));
        DB_Dll& d = db();
        d.gConnString = base.connectionText(QStringLiteral("ana"));
        d.gUsuario = QStringLiteral("ana");
        d.Cnn().Open(d.gConnString);
        d.gOpenFlag = true;
        d.gEsAdmin = true;
    }
    void TearDown() override {
        ReiniciarConexion();
        modGlobal().reset();
        qunsetenv("RUBRO_CARPETA");
    }
    void configuracion(const QString& valores) {
        base.exec(QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, VALOR) VALUES ") + valores);
    }

    TempDb base;
    QTemporaryDir carpeta;
};
