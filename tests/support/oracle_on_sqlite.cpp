#include "support/oracle_on_sqlite.h"

#include "ado/sqlite/dialect.h"
#include "ado/sqlite/types.h"

#include <QDateTime>
#include <algorithm>
#include <sqlite3.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using ado::sqlite::Edit;
using ado::sqlite::Token;
using ado::sqlite::Tokens;

// One query level (the statement, or what a pair of parentheses holds): where a TOP goes, behind
// its first SELECT [DISTINCT|ALL], and whether it already has one.
struct Query {
    qsizetype topAt = -1;
    bool limited = false;
};

}  // namespace

QString oracleToSqlite(const QString& sql) {
    const Tokens t(sql);
    std::vector<Edit> edits;
    std::vector<Query> levels(1);
    auto limit = [&](qlonglong rows) {
        Query& q = levels.back();
        if (q.topAt < 0 || q.limited) return false;
        q.limited = true;
        edits.push_back({q.topAt, 0, u" TOP "_s + QString::number(rows)});
        return true;
    };

    for (qsizetype i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (t.isSymbol(i, u'(')) {
            levels.emplace_back();
        } else if (t.isSymbol(i, u')')) {
            if (levels.size() > 1) levels.pop_back();
        } else if (t.isSymbol(i, u';')) {
            levels.assign(1, Query{});
        } else if (t.isWord(i, u"SELECT")) {
            if (levels.back().topAt < 0)
                levels.back().topAt = t.isWord(i + 1, u"DISTINCT") || t.isWord(i + 1, u"ALL") ? t[i + 1].end : tok.end;
        } else if (t.isWord(i, u"ROWNUM") && t.isSymbol(i + 1, u'<')) {
            // "ROWNUM <= n" or "ROWNUM < n", the "<=" possibly split by a blank.
            const bool orEqual = t.isSymbol(i + 2, u'=') && t.adjacentOrBlank(i + 1);
            const qsizetype k = i + (orEqual ? 3 : 2);
            const qlonglong n = t.number(k);
            if (n < 0 || !limit(orEqual ? n : std::max<qlonglong>(n - 1, 0))) continue;
            if (t.isWord(i - 1, u"AND")) {
                edits.push_back({t[i - 1].start, t[k].end - t[i - 1].start, QString()});
            } else if (t.isWord(i - 1, u"WHERE") && t.isWord(k + 1, u"AND")) {
                edits.push_back({tok.start, t[k + 1].end - tok.start, QString()});
            } else if (t.isWord(i - 1, u"WHERE")) {
                edits.push_back({t[i - 1].start, t[k].end - t[i - 1].start, QString()});
            } else {
                edits.push_back({tok.start, t[k].end - tok.start, u"1"_s});
            }
            i = k;
        } else if (t.isWord(i, u"FETCH") && (t.isWord(i + 1, u"FIRST") || t.isWord(i + 1, u"NEXT")) &&
                   (t.isWord(i + 3, u"ROWS") || t.isWord(i + 3, u"ROW")) && t.isWord(i + 4, u"ONLY")) {
            const qlonglong n = t.number(i + 2);
            if (n < 0 || !limit(n)) continue;
            edits.push_back({tok.start, t[i + 4].end - tok.start, QString()});
            i += 4;
        } else if ((t.isSymbol(i, u'<') || t.isSymbol(i, u'>') || t.isSymbol(i, u'!')) && i + 1 < t.size() &&
                   (t.isSymbol(i + 1, u'=') || (t.isSymbol(i, u'<') && t.isSymbol(i + 1, u'>'))) &&
                   t[i + 1].start > tok.end && t.adjacentOrBlank(i)) {
            edits.push_back({tok.end, t[i + 1].start - tok.end, QString()});
            ++i;
        } else if (t.isWord(i, u"SYSDATE") && !t.isSymbol(i + 1, u'(')) {
            edits.push_back({tok.start, tok.end - tok.start, u"GETDATE()"_s});
        }
    }
    return ado::sqlite::applyEdits(sql, std::move(edits));
}

namespace {

QString argText(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& text) {
    const QByteArray t = text.toUtf8();
    sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// NVL(a, b): Oracle's ISNULL.
void fnNvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// An Oracle date pattern (DD, MM, YYYY, HH24, MI, SS) as a Qt one.
QString qtDatePattern(const QString& oracle) {
    QString f = oracle.toUpper();
    f.replace(u"HH24"_s, u"HH"_s).replace(u"MI"_s, u"mm"_s).replace(u"SS"_s, u"ss"_s).replace(u"DD"_s, u"dd"_s);
    f.replace(u"YYYY"_s, u"yyyy"_s).replace(u"YY"_s, u"yy"_s);
    return f;
}

// TO_DATE(text, pattern): the date as SQLite keeps dates ("yyyy-MM-dd", with the time if the
// pattern has one), so it compares with stored dates; a text that does not match is an error.
void fnToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const QString pattern = qtDatePattern(argText(argv[1]));
    const QDateTime d = QDateTime::fromString(argText(argv[0]).trimmed(), pattern);
    if (!d.isValid()) return sqlite3_result_error(ctx, "TO_DATE: la fecha no corresponde al formato", -1);
    const bool time = pattern.contains(u'H') || pattern.contains(u'h') || pattern.contains(u"mm"_s);
    resultText(ctx, ado::sqlite::dateText(d, !time));
}

// TO_CHAR(value[, pattern]): a stored date in the pattern; any other value as text.
void fnToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    QString out = argText(argv[0]);
    if (argc > 1) {
        const QDateTime d = ado::sqlite::parseIsoDate(out);
        if (d.isValid()) out = d.toString(qtDatePattern(argText(argv[1])));
    }
    resultText(ctx, out);
}

void registerOracleFunctions(sqlite3* db) {
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "NVL", 2, det, nullptr, fnNvl, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "TO_DATE", 2, det, nullptr, fnToDate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "TO_CHAR", 1, det, nullptr, fnToChar, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "TO_CHAR", 2, det, nullptr, fnToChar, nullptr, nullptr, nullptr);
}

// The embedded provider behind an Oracle face: the Oracle form of the connection text, no catalog,
// the user as the owner, and every statement turned back from the Oracle dialect first.
class OracleProvider final : public ado::Provider {
public:
    OracleProvider(std::unique_ptr<ado::Provider> file, const QString& path, const QString& user)
        : file_(std::move(file)), path_(path), user_(user) {}

    QString connectionString() const override {
        QString s = u"Provider=OraOLEDB.Oracle.1;Persist Security Info=False;"_s;
        if (!user_.isEmpty()) s += u"User ID="_s + user_ + u';';
        return s + u"Data Source="_s + path_;
    }
    // The engine behind the dialect is the embedded one, and says so.
    QString dbmsName() const override { return file_->dbmsName(); }
    QString defaultDatabase() const override { return {}; }
    void setDefaultDatabase(const QString&) override {}  // Oracle has no catalogs to switch between
    void setCommandTimeout(int seconds) override { file_->setCommandTimeout(seconds); }
    int64_t execute(const QString& sql) override { return file_->execute(oracleToSqlite(sql)); }
    int64_t execute(const QString& sql, const QList<ado::Parameter>& params) override {
        return file_->execute(oracleToSqlite(sql), params);
    }
    ado::RowSet query(const QString& sql, bool updatable) override {
        return file_->query(oracleToSqlite(sql), updatable);
    }
    int64_t update(const ado::RowUpdate& row) override { return file_->update(row); }
    void beginTrans() override { file_->beginTrans(); }
    void commitTrans() override { file_->commitTrans(); }
    void rollbackTrans() override { file_->rollbackTrans(); }
    ado::RowSet schemaTables() override { return owned(file_->schemaTables()); }
    ado::RowSet schemaColumns(const QString& catalog, const QString& schema, const QString& table,
                              const QString& column) override {
        return owned(file_->schemaColumns(catalog, schema, table, column));
    }

private:
    // TABLE_CATALOG and TABLE_SCHEMA (the first two columns of both rowsets) as Oracle fills them.
    ado::RowSet owned(ado::RowSet rs) const {
        const vb::Variant owner = user_.isEmpty() ? vb::Variant::null() : vb::Variant(user_.toUpper());
        for (std::size_t r = 0; r < rs.rowCount(); ++r) {
            rs.cells.set(r, 0, vb::Variant::null());
            rs.cells.set(r, 1, owner);
        }
        return rs;
    }

    std::unique_ptr<ado::Provider> file_;
    QString path_;
    QString user_;
};

}  // namespace

OracleOnSqlite::OracleOnSqlite()
    : previous_(ado::setProviderFactory(
          ado::Family::Oracle,
          [](const ado::ConnectionText& text, int timeoutSeconds) -> std::unique_ptr<ado::Provider> {
              const QString path = text.value(u"Data Source"_s).trimmed();
              auto file = ado::openSqliteProvider(path, text, timeoutSeconds, registerOracleFunctions);
              return std::make_unique<OracleProvider>(std::move(file), path,
                                                      text.valueOf({u"User ID"_s, u"UId"_s, u"User"_s}));
          })) {}

OracleOnSqlite::~OracleOnSqlite() { ado::setProviderFactory(ado::Family::Oracle, std::move(previous_)); }
