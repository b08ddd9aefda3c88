// Reading 1,000,000 rows through ado::Recordset against stepping the same query with the raw
// sqlite3 API, in the same run; then writing every row back through Recordset::Update in one
// transaction against a raw prepared UPDATE by rowid. Prints both times, their ratio (target for
// reading: at most 3.0) and the peak memory. Last, a search that folds case on every row (LIKE,
// upper and a COUNT(DISTINCT ... COLLATE NOCASE)): the embedded provider's Unicode-aware LIKE and
// upper against SQLite's own ASCII-only ones, for what the folding costs (NOCASE is SQLite's own
// on both sides: the provider never replaces a collation).
//
//   ado_read [rows]      (default 1000000)
#include "ado/connection.h"
#include "ado/recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

void createTable(const QString& file, long rows) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db, "CREATE TABLE B (ID INTEGER, NOMBRE TEXT, SALDO REAL, NOTA TEXT); BEGIN", nullptr, nullptr,
                       nullptr),
          db, "create");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO B VALUES (?, ?, ?, ?)", -1, &st, nullptr), db, "prepare");
    for (long i = 0; i < rows; ++i) {
        const QByteArray name = "Cuenta numero " + QByteArray::number(static_cast<qlonglong>(i));
        const QByteArray note = i % 3 ? QByteArray("nota corta") : QByteArray("una nota algo mas larga que las otras");
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_text(st, 2, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, i * 0.25);
        sqlite3_bind_text(st, 4, note.constData(), static_cast<int>(note.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

const char* kQuery = "SELECT ID, NOMBRE, SALDO, NOTA FROM B";

// The baseline: step the query and read each column's value.
double rawRead(const QString& file, long long& checksum) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr), db, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) {
        checksum += sqlite3_column_int64(st, 0);
        checksum += sqlite3_column_bytes(st, 1) + (sqlite3_column_text(st, 1) ? 1 : 0);
        checksum += static_cast<long long>(sqlite3_column_double(st, 2));
        checksum += sqlite3_column_bytes(st, 3) + (sqlite3_column_text(st, 3) ? 1 : 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e9;
}

// Through the object model: Open + MoveNext loop reading every field's Value.
double adoRead(const QString& connection, long long& checksum) {
    QElapsedTimer t;
    t.start();
    auto cnn = std::make_shared<ado::Connection>();
    cnn->Open(connection);
    ado::Recordset rs;
    rs.Open(QString::fromLatin1(kQuery), cnn);
    const int n = rs.FieldCount();
    while (!rs.Eof()) {
        for (int i = 0; i < n; ++i) {
            const vb::Variant v = rs.Fields(i).Value();
            switch (v.type()) {
            case vb::Variant::Type::Integer: checksum += v.toInt(); break;
            case vb::Variant::Type::Double: checksum += static_cast<long long>(v.toDouble()); break;
            case vb::Variant::Type::Text: checksum += v.text()->size() + 1; break;
            default: break;
            }
        }
        rs.MoveNext();
    }
    rs.Close();
    return t.nsecsElapsed() / 1e9;
}

// One row: the rows matter little, the folding on every row does.
const char* kSearch =
    "SELECT COUNT(*), COUNT(DISTINCT NOMBRE COLLATE NOCASE) FROM B "
    "WHERE NOMBRE LIKE '%NUMERO 9%' OR upper(NOTA) = 'NOTA CORTA'";

// The search with SQLite's own LIKE and NOCASE.
double rawSearch(const QString& file, long long& rows) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, kSearch, -1, &st, nullptr), db, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) rows += sqlite3_column_int64(st, 0) * 1000000 + sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e9;
}

// The same search through the object model.
double adoSearch(const QString& connection, long long& rows) {
    QElapsedTimer t;
    t.start();
    auto cnn = std::make_shared<ado::Connection>();
    cnn->Open(connection);
    ado::Recordset rs;
    rs.Open(QString::fromLatin1(kSearch), cnn);
    for (; !rs.Eof(); rs.MoveNext()) rows += rs.Fields(0).Value().toInt() * 1000000LL + rs.Fields(1).Value().toInt();
    return t.nsecsElapsed() / 1e9;
}

// The baseline for writing: one prepared UPDATE by rowid per row, in one transaction.
double rawUpdate(const QString& file) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* upd = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT rowid, NOTA FROM B", -1, &sel, nullptr), db, "prepare");
    check(sqlite3_prepare_v2(db, "UPDATE B SET NOTA = ?1 WHERE rowid = ?2 AND NOTA IS ?3", -1, &upd, nullptr), db,
          "prepare");
    std::vector<std::pair<sqlite3_int64, QByteArray>> rows;
    while (sqlite3_step(sel) == SQLITE_ROW)
        rows.emplace_back(sqlite3_column_int64(sel, 0),
                          QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(sel, 1))));
    sqlite3_finalize(sel);
    for (const auto& [rowid, note] : rows) {
        const QByteArray changed = note.left(5);
        sqlite3_bind_text(upd, 1, changed.constData(), static_cast<int>(changed.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(upd, 2, rowid);
        sqlite3_bind_text(upd, 3, note.constData(), static_cast<int>(note.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(upd), db, "update");
        sqlite3_reset(upd);
    }
    sqlite3_finalize(upd);
    check(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), db, "rollback");
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e9;
}

// As the migration does it: an optimistic recordset, each row's field shortened and updated at once.
double adoUpdate(const QString& connection) {
    QElapsedTimer t;
    t.start();
    auto cnn = std::make_shared<ado::Connection>();
    cnn->Open(connection);
    cnn->BeginTrans();
    ado::Recordset rs;
    rs.Open(u"SELECT * FROM B"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    while (!rs.Eof()) {
        ado::Field f = rs.Fields(u"NOTA"_s);
        f.setValue(vb::Variant(f.Value().toText().left(5)));
        rs.Update();
        rs.MoveNext();
    }
    cnn->RollbackTrans();
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString file = dir.filePath(u"bench.db"_s);
    createTable(file, rows);
    const QString connection = u"PROVIDER=SQLOLEDB;Server=(sqlite);Database="_s + file + u";UId=bench;Pwd=;"_s;

    long long rawSum = 0, adoSum = 0;
    rawRead(file, rawSum);  // warm the page cache for both
    rawSum = 0;
    const double raw = rawRead(file, rawSum);
    const double viaAdo = adoRead(connection, adoSum);
    if (rawSum != adoSum) {
        std::fprintf(stderr, "checksums differ: %lld vs %lld\n", rawSum, adoSum);
        return 1;
    }
    const double rawUpd = rawUpdate(file);
    const double adoUpd = adoUpdate(connection);

    long long rawRows = 0, adoRows = 0;
    const double rawFind = rawSearch(file, rawRows);
    const double adoFind = adoSearch(connection, adoRows);
    if (rawRows != adoRows) {
        std::fprintf(stderr, "search rows differ: %lld vs %lld\n", rawRows, adoRows);
        return 1;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("ado_read: %ld rows x 4 columns\n", rows);
    std::printf("  read   raw sqlite3 %.3f s, ado::Recordset %.3f s, ratio %.2f (target <= 3.0)\n", raw, viaAdo,
                viaAdo / raw);
    std::printf("  update raw sqlite3 %.3f s, ado::Recordset %.3f s, ratio %.2f\n", rawUpd, adoUpd, adoUpd / rawUpd);
    std::printf(
        "  search raw sqlite3 %.3f s, ado::Recordset %.3f s, ratio %.2f (LIKE, upper and NOCASE on every row; %lld found)\n",
        rawFind, adoFind, adoFind / rawFind, adoRows / 1000000);
    std::printf("  peak memory %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
