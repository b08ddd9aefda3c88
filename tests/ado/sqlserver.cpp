/*
 * Builds the SQL Server test database, a fresh SQLite file served by its own scripted TDS server.
 * It also provides a factory that explains why the server did not start, and the suite's table
 * scripts in SQL Server types.
 */
#include "ado/sqlserver.h"

using namespace Qt::StringLiterals;

SqlServerDatabase::SqlServerDatabase(const QStringList& guion) {
    db_.exec(u"PRAGMA user_version = 1"_s);  // the file exists before the server opens it
    server_ = std::make_unique<ServidorTds>(db_.path(), guion);
}

QString SqlServerDatabase::missingText() const {
    // Rewrites every "Database =<base>" in the connection text to "<base>_no_existe", so the
    // connection names a database the server lacks.
    return server_->textoConexion().replace(u"Database ="_s + ServidorTds::base(),
                                            u"Database ="_s + ServidorTds::base() + u"_no_existe"_s);
}

std::unique_ptr<TestDatabase> createSqlServerDatabase(QString* why) {
    auto db = std::make_unique<SqlServerDatabase>();
    // Writes the reason through why, which must not be null, records a test failure, and returns
    // null.
    if (!db->iniciado()) {
        *why = db->error();
        ADD_FAILURE() << "El servidor TDS de las pruebas no arrancó: " << why->toStdString();
        return nullptr;
    }
    return db;
}

// SQL Server's own types; text compares without case as under its default collation.
const EngineSql& sqlServerSql() {
    // A function-local static is built once on the first call, so the returned reference stays
    // valid afterwards.
    static const EngineSql sql{
        u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE PRIMARY KEY, NOMBRE VARCHAR(60) COLLATE NOCASE,"
        " NIVEL INT, SALDO FLOAT, GRUPO INT);"
        "INSERT INTO MA_CUENTAS VALUES ('1101', 'Caja', 1, 10.5, 1), ('1102', 'Bancos', 1, NULL, 1),"
        " ('2101', 'Proveedores', 2, -3.25, 2);"
        "CREATE TABLE MA_GRUPOS (GRUPO INT PRIMARY KEY, DESCRIPCION VARCHAR(40) COLLATE NOCASE);"
        "INSERT INTO MA_GRUPOS VALUES (1, 'Activo'), (2, 'Pasivo');"_s,
        u"CREATE TABLE T (I INT, G BIGINT, R FLOAT, S VARCHAR(10), N VARCHAR(10));"
        "INSERT INTO T VALUES (42, 5000000000, 2.5, 'hola', NULL);"_s,
        u"CREATE TABLE B (K INT, V VARBINARY(16));"_s, false};
    return sql;
}
