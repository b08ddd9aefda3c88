#pragma once
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

// A throw-away PostgreSQL cluster for tests against a real client-server engine: initdb in a
// temporary folder, the server on a free port of 127.0.0.1, stopped and removed with the
// object. PostgreSQL refuses to run as root, so as root both run as "nobody" in a folder it
// owns. The server dies with the test process even when the test crashes.
class ServidorPostgres {
public:
    // The folder of the newest installed initdb and postgres, empty when PostgreSQL is missing.
    static QString carpetaProgramas();

    ServidorPostgres();  // starts the cluster; iniciado() tells whether it did, error() why not
    ~ServidorPostgres();
    ServidorPostgres(const ServidorPostgres&) = delete;
    ServidorPostgres& operator=(const ServidorPostgres&) = delete;

    bool iniciado() const { return pid_ > 0; }
    const QString& error() const { return error_; }
    int puerto() const { return puerto_; }
    static QString usuario() { return QStringLiteral("rubro"); }
    static QString clave() { return QStringLiteral("Clave;{de}=prueba"); }

    // PostgreSQL's ANSI ODBC driver: text crosses as the UTF-8 of the connection's client encoding.
    static QString controladorOdbc();
    // An ODBC connection text for a database of this server.
    QString textoOdbc(const QString& base) const { return textoOdbc(base, clave()); }
    QString textoOdbc(const QString& base, const QString& clave) const;

    // Fast shutdown: every session is ended with an error, then the server exits.
    void detener();

private:
    QTemporaryDir carpeta_;
    QString error_;
    int puerto_ = 0;
    pid_t pid_ = 0;
};
