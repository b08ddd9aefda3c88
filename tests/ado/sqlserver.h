#pragma once
// SQL Server through the real FreeTDS driver, against the tests' scripted server (a TDS server that
// keeps its data in an SQLite file): a database of the shared suite, and the tables its own tests use.
#include "ado/backend.h"
#include "support/servidor_tds.h"

#include <memory>

// A fresh SQLite file served by a scripted server of its own; exec and scalar reach the file directly.
class SqlServerDatabase : public TestDatabase {
public:
    explicit SqlServerDatabase(const QStringList& guion = {});
    bool iniciado() const { return server_->iniciado(); }
    const QString& error() const { return server_->error(); }
    ServidorTds& servidor() { return *server_; }
    const TempDb& archivo() const { return db_; }
    QString connectionText() const override { return server_->textoConexion(); }
    QString missingText() const override;
    bool missingExists() const override { return false; }
    void exec(const QString& sql) const override { db_.exec(sql); }
    QString scalar(const QString& sql) const override { return db_.scalar(sql); }

private:
    TempDb db_;
    std::unique_ptr<ServidorTds> server_;
};

std::unique_ptr<TestDatabase> createSqlServerDatabase(QString* why);
const EngineSql& sqlServerSql();
