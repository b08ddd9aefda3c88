#pragma once
#include <QString>

// Which database a run works on, as journals, lock files and the repeat guard name it.
struct IdentidadBase {
    QString servidor;  // "(sqlite)", the SQL Server host, the Oracle data source
    QString base;      // the database; an SQLite file by its absolute path

    // The shared connection's database.
    static IdentidadBase actual();
    // Built from a server and database as the connection state holds them.
    static IdentidadBase de(const QString& servidor, const QString& base);

    bool esSqlite() const;
    // The same database: server and database names compared without letter case, as SQL Server
    // and Oracle compare them; an SQLite file by its exact path.
    bool misma(const IdentidadBase& otra) const;
    // The database's name for file names: no folders, only safe characters.
    QString nombre() const;
    // nombre() and a short hash of the whole identity, so two databases never share a name.
    QString nombreUnico() const;
    // For the operator: "servidor / base", or the SQLite file.
    QString describir() const;
};
