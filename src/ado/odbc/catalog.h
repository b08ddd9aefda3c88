#pragma once
// The driver's catalogue calls (SQLTables, SQLColumns, SQLPrimaryKeys, SQLSpecialColumns) as the
// object model's schema rowsets and as the names that identify a table's rows.
#include "ado/odbc/results.h"
#include "ado/odbc/session.h"
#include "ado/odbc/update.h"
#include "ado/provider.h"

#include <QStringList>

namespace ado::odbc {

class Catalog {
public:
    Catalog(const Session& session, const NameRules& names) : session_(session), names_(names) {}

    RowSet tables() const;
    RowSet columns(const QString& catalog, const QString& schema, const QString& table, const QString& column) const;
    // A table's primary key, and the driver's best row identifier, in key order.
    QStringList primaryKey(const QString& table) const;
    QStringList bestRowId(const QString& table) const;

private:
    template <typename Call>
    QStringList keyNames(const QString& table, Call&& call, std::size_t nameColumn, std::size_t orderColumn,
                         bool skipPseudo) const;

    const Session& session_;
    const NameRules& names_;
};

// Every row of a catalogue call, value by value (they are small).
RowSet readAll(Results& results);

// "[dbo].[T]", "dbo.T", "\"T\"" → the bare parts.
QStringList nameParts(const QString& table);

}  // namespace ado::odbc
