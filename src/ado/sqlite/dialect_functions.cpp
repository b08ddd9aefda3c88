// Functions the library's statements call with their SQL Server meaning.
#include "ado/sqlite/provider.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace ado::sqlite {

namespace {

QString argText(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// LEN(s): the length without trailing blanks (SQL Server ignores them); NULL stays NULL.
void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const QString s = argText(argv[0]);
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    sqlite3_result_int64(ctx, n);
}

// CHARINDEX(find, s[, start]): 1-based position of find in s from start, 0 when absent; the
// comparison ignores case, as SQL Server's default collation does. An empty find gives 0.
void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const QString find = argText(argv[0]);
    const QString s = argText(argv[1]);
    qsizetype start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
    if (start < 1) start = 1;
    if (find.isEmpty() || start > s.size()) return sqlite3_result_int(ctx, 0);
    const qsizetype at = s.indexOf(find, start - 1, Qt::CaseInsensitive);
    sqlite3_result_int64(ctx, at < 0 ? 0 : at + 1);
}

// GETDATE(): the local date and time, as SQLite keeps dates ("yyyy-MM-dd HH:mm:ss.zzz").
void fnGetDate(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray t = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s).toUtf8();
    sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

}  // namespace

void registerDialectFunctions(sqlite3* db) {
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "LEN", 1, det, nullptr, fnLen, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "CHARINDEX", 2, det, nullptr, fnCharIndex, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "CHARINDEX", 3, det, nullptr, fnCharIndex, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "GETDATE", 0, SQLITE_UTF8, nullptr, fnGetDate, nullptr, nullptr, nullptr);
    // ISNULL(a, b) is rewritten to the built-in IFNULL (see dialect.h): SQLite's parser
    // takes ISNULL as an operator, so a function of that name could never be called.
}

}  // namespace ado::sqlite
