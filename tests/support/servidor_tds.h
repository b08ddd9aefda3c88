#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>

// The tests' scripted SQL Server (servidor_tds.py): the real FreeTDS driver logs in to it on a free
// port of 127.0.0.1 and it keeps its data in an SQLite file the test made. A test states in a few
// lines what the server does besides answering SQL (see the script in servidor_tds.py), e.g.
//
//   ServidorTds servidor(db.path(), {u"trigger MA_CUENTAS select SELECT 1"_s});
//
// When the test has failed (or RUBRO_TRAZA_TDS is set), the destructor prints the trace of the
// exchange.
class ServidorTds {
public:
    explicit ServidorTds(const QString& baseSqlite, const QStringList& guion = {});
    ~ServidorTds();
    ServidorTds(const ServidorTds&) = delete;
    ServidorTds& operator=(const ServidorTds&) = delete;

    bool iniciado() const { return pid_ > 0; }
    const QString& error() const { return error_; }
    int puerto() const { return puerto_; }

    static QString usuario() { return QStringLiteral("rubro"); }
    static QString clave() { return QStringLiteral("clave"); }
    static QString base() { return QStringLiteral("Contabilidad"); }

    // "127.0.0.1,PORT": the server as the program's parameters name it.
    QString servidor() const;
    // The program's connection text (PROVIDER=SQLOLEDB) for a login.
    QString textoConexion(const QString& usuario = ServidorTds::usuario(),
                          const QString& clave = ServidorTds::clave()) const;
    // The launcher's parameter string for rubro and rubro-consulta.
    QString parametros() const;

    // Every line of the exchange so far.
    QString traza() const;

    void detener();  // ends it (SIGTERM)
    void matar();    // ends it at once (SIGKILL): sessions cut, open transactions rolled back

private:
    QTemporaryDir carpeta_;
    QString trazaArchivo_;
    QString error_;
    int puerto_ = 0;
    pid_t pid_ = 0;
};
