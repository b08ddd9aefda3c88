#pragma once
// SQL Server's batches. Each is written here together with the reading of its results, since the
// reading relies on what the batch selects. Every count they give is the statement's own: neither
// a trigger's counts (DONEINPROC) or rows nor SET NOCOUNT ON can change it.
#include "ado/odbc/results.h"
#include "ado/odbc/session.h"

#include <QString>
#include <vector>

namespace ado::odbc::sqlserver {

// The column in which a batch selects a statement's own count.
QString countColumn();

// A text whose every statement that changes rows is followed by a SELECT of its @@ROWCOUNT. A text
// whose statements cannot be told apart (IF, BEGIN ... END, EXEC, statements without ";" between
// them) goes as written, `counted` false: its count is then the driver's.
struct CountedText {
    QString sql;
    bool counted = false;
};
CountedText countedText(const QString& sql);
// Every result of a counted text, to the end: the counts it selected, summed; -1 when no statement
// changes rows.
int64_t readCounts(Results& results);
// Runs a text with its parameters bound: the rows its statements changed.
int64_t execute(Session& session, const QString& sql, std::vector<Param>& params);

// One UPDATE in a batch that writes one row or nothing, inside the caller's transaction (behind a
// savepoint) or in one of its own, and ends by selecting the UPDATE's own count.
QString rowUpdateBatch(const QString& update);
// Every result of that batch, to the end: the count it selected, -1 when none came.
int64_t readRowUpdate(Results& results);
int64_t updateRow(Session& session, const QString& update, std::vector<Param>& params);

}  // namespace ado::odbc::sqlserver
