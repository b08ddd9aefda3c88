#pragma once
// PostgreSQL through its ODBC driver: the client-server engine the ODBC provider is tried on.
// One throw-away cluster serves the whole test program; each test gets a database of its own.
#include "ado/backend.h"
#include "support/servidor_postgres.h"

// The cluster of this test program, started on first use; null when PostgreSQL is missing
// (the reason in *why). A cluster that was installed but did not start fails the test.
ServidorPostgres* sharedPostgres(QString* why);

// Runs SQL through the driver directly, not through the provider; fails the test on error.
void odbcExec(const QString& connectionText, const QString& sql);
// The first value of the first row as text: "<null>" for Null, "<none>" without rows.
QString odbcScalar(const QString& connectionText, const QString& sql);

// A fresh database of a server, dropped with the object.
class PostgresDatabase : public TestDatabase {
public:
    explicit PostgresDatabase(ServidorPostgres& server);
    ~PostgresDatabase() override;
    const QString& name() const { return name_; }
    QString connectionText() const override { return server_.textoOdbc(name_); }
    QString missingText() const override { return server_.textoOdbc(name_ + QStringLiteral("_no_existe")); }
    bool missingExists() const override;
    void exec(const QString& sql) const override { odbcExec(connectionText(), sql); }
    QString scalar(const QString& sql) const override { return odbcScalar(connectionText(), sql); }

private:
    ServidorPostgres& server_;
    QString name_;
};

// The backend of the shared suite on the shared cluster.
std::unique_ptr<TestDatabase> createPostgresDatabase(QString* why);
const EngineSql& postgresSql();
