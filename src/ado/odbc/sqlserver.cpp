#include "ado/odbc/sqlserver.h"

#include "ado/odbc/sql.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace ado::odbc::sqlserver {

namespace {

// The value of the current result when it is one of the batch's own counts; nullopt otherwise.
std::optional<int64_t> selectedCount(Results& results) {
    SQLSMALLINT columns = 0;
    results.check(results.columnCount(&columns));
    if (columns != 1) return std::nullopt;
    Described d;
    results.check(results.describe(1, &d));
    if (d.name.compare(countColumn(), Qt::CaseInsensitive) != 0) return std::nullopt;
    const SQLRETURN rc = results.fetch();
    if (rc == SQL_NO_DATA) return -1;
    results.check(rc);
    SQLBIGINT n = -1;
    SQLLEN ind = 0;
    results.check(results.getData(1, SQL_C_SBIGINT, &n, sizeof n, &ind));
    return ind == SQL_NULL_DATA ? -1 : static_cast<int64_t>(n);
}

// Reads every result to the end: a batch stopped early is cancelled, and the rest of it (its
// COMMIT, say) would not run.
template <typename F>
void eachResult(Results& results, F&& f) {
    for (;;) {
        f();
        const SQLRETURN rc = results.moreResults();
        if (rc == SQL_NO_DATA) return;
        results.check(rc);
    }
}

}  // namespace

QString countColumn() { return u"rubro_filas"_s; }

CountedText countedText(const QString& sql) {
    const QList<Statement> statements = splitStatements(sql);
    const bool plain =
        std::none_of(statements.begin(), statements.end(), [](const Statement& s) { return s.compound; });
    const bool changes =
        std::any_of(statements.begin(), statements.end(), [](const Statement& s) { return s.changesRows; });
    if (!plain || !changes) return {sql, false};
    CountedText out{{}, true};
    for (const Statement& s : statements) {
        // On a line of its own: a statement may end in a "--" comment.
        out.sql += s.text + u"\n;\n"_s;
        if (s.changesRows) out.sql += u"SELECT @@ROWCOUNT AS "_s + countColumn() + u";\n"_s;
    }
    return out;
}

int64_t readCounts(Results& results) {
    int64_t total = -1;
    eachResult(results, [&] {
        const std::optional<int64_t> n = selectedCount(results);
        if (n && *n >= 0) total = (total < 0 ? 0 : total) + *n;
    });
    return total;
}

int64_t execute(Session& session, const QString& sql, std::vector<Param>& params) {
    const CountedText text = countedText(sql);
    Handle st = session.execute(text.sql, params);
    StatementResults results(st, session.diagnostics());
    return text.counted ? readCounts(results) : driverCounts(results);
}

// @@ROWCOUNT is read right after the UPDATE: a trigger's counts and rows come before it in the
// results and SET NOCOUNT ON hides the driver's count, but neither changes this one. Inside a
// transaction the batch rolls back to its savepoint only; a doomed transaction (XACT_STATE -1)
// can only be rolled back whole.
QString rowUpdateBatch(const QString& update) {
    return u"DECLARE @rubro_t int = @@TRANCOUNT, @rubro_n int;\n"
           "IF @rubro_t = 0 BEGIN TRANSACTION ELSE SAVE TRANSACTION rubro_fila;\n"
           "BEGIN TRY\n"_s +
           update +
           u";\n"
           "SET @rubro_n = @@ROWCOUNT;\n"
           "END TRY\n"
           "BEGIN CATCH\n"
           "IF @rubro_t = 0 OR XACT_STATE() = -1 ROLLBACK TRANSACTION ELSE ROLLBACK TRANSACTION rubro_fila;\n"
           "THROW;\n"
           "END CATCH;\n"
           "IF @rubro_n <> 1 BEGIN IF @rubro_t = 0 ROLLBACK TRANSACTION ELSE ROLLBACK TRANSACTION rubro_fila END\n"
           "ELSE IF @rubro_t = 0 COMMIT TRANSACTION;\n"
           "SELECT @rubro_n AS "_s +
           countColumn() + u';';
}

int64_t readRowUpdate(Results& results) {
    int64_t n = -1;
    eachResult(results, [&] {
        if (const std::optional<int64_t> selected = selectedCount(results)) n = *selected;
    });
    return n;
}

int64_t updateRow(Session& session, const QString& update, std::vector<Param>& params) {
    Handle st = session.execute(rowUpdateBatch(update), params);
    StatementResults results(st, session.diagnostics());
    return readRowUpdate(results);
}

}  // namespace ado::odbc::sqlserver
