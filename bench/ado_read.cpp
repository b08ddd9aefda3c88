// Reading 1,000,000 rows of 4 columns, each way in a child process of its own (so its peak
// memory is its own), against stepping the same query with the raw sqlite3 API in the same run,
// the ways taking turns with it:
//  - through ado::Recordset with its client cursor (every row read at Open; goals: at most 2.0
//    times raw, peak under 120 MiB and under half of QSqlQuery's caching mode);
//  - through ado::Recordset with a server cursor, forward only (rows read as it moves; goals:
//    at most 1.3 times raw, peak under twice QSqlQuery's forward-only one);
//  - through Qt's QSqlQuery, forward only and caching, for comparison.
// Then writing every row back through Recordset::Update in one transaction against a raw
// prepared UPDATE by rowid, taking turns the same way (goal: at most 1.8 times). Last, a search that folds case on every
// row (LIKE, upper and a COUNT(DISTINCT ... COLLATE NOCASE)): the embedded provider's
// Unicode-aware LIKE and upper against SQLite's own ASCII-only ones, for what the folding costs
// (NOCASE is SQLite's own on both sides: the provider never replaces a collation).
//
//   ado_read [rows [raw|client|server|update|rawupdate]]      (default 1000000 rows, every way)
#include "ado/connection.h"
#include "ado/recordset.h"

#include "medida.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
double adoRead(const QString& connection, long long& checksum, int32_t cursorLocation) {
    QElapsedTimer t;
    t.start();
    auto cnn = std::make_shared<ado::Connection>();
    cnn->Open(connection);
    ado::Recordset rs;
    rs.setCursorLocation(cursorLocation);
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

// Qt's own way, with its SQLite driver: forward only, or caching every row as it goes.
double qtRead(const QString& file, long long& checksum, bool forwardOnly) {
    QElapsedTimer t;
    t.start();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench"_s);
        db.setDatabaseName(file);
        if (!db.open()) {
            std::fprintf(stderr, "QSqlDatabase: no se puede abrir (¿falta libqt6sql6-sqlite?)\n");
            std::exit(1);
        }
        QSqlQuery q(db);
        q.setForwardOnly(forwardOnly);
        q.exec(QString::fromLatin1(kQuery));
        while (q.next()) {
            for (int i = 0; i < 4; ++i) {
                const QVariant v = q.value(i);
                switch (v.typeId()) {
                case QMetaType::LongLong: checksum += v.toLongLong(); break;
                case QMetaType::Double: checksum += static_cast<long long>(v.toDouble()); break;
                case QMetaType::QString: checksum += v.toString().size() + 1; break;
                default: break;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(u"bench"_s);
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

long peakKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// What one way of reading measured, in a child process of its own: the median time of three
// runs, the process's peak memory and the checksum of what it read.
struct Reading {
    double seconds = 0;
    double peakMiB = 0;
    long long checksum = 0;
    double ratio = 0;  // against the first way (the baseline), for alternating()
};

Reading inChild(const std::function<double(long long&)>& way, int runs = 3) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Reading r;
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            r.checksum = 0;
            times.push_back(way(r.checksum));
        }
        r.seconds = medida::mediana(times);
        r.peakMiB = peakKb() / 1024.0;
        if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Reading r;
    const bool ok = read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a child failed\n");
        std::exit(1);
    }
    return r;
}

constexpr int kRounds = 5;

// Each way once a round, in turn, each run in a child of its own: the median time, the highest
// peak, and the median of the rounds' ratios to the first way.
std::vector<Reading> alternating(const std::vector<std::function<double(long long&)>>& ways) {
    std::vector<std::vector<double>> times(ways.size()), ratios(ways.size());
    std::vector<Reading> out(ways.size());
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t w = 0; w < ways.size(); ++w) {
            const Reading r = inChild(ways[w], 1);
            times[w].push_back(r.seconds);
            ratios[w].push_back(r.seconds / times[0].back());
            out[w].peakMiB = std::max(out[w].peakMiB, r.peakMiB);
            out[w].checksum = r.checksum;
        }
    for (std::size_t w = 0; w < ways.size(); ++w) {
        out[w].seconds = medida::mediana(times[w]);
        out[w].ratio = medida::mediana(ratios[w]);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString file = dir.filePath(u"bench.db"_s);
    createTable(file, rows);
    const QString connection = u"PROVIDER=SQLOLEDB;Server=(sqlite);Database="_s + file + u";UId=bench;Pwd=;"_s;

    long long warm = 0;
    rawRead(file, warm);  // the page cache, for every child alike
    // "ado_read ROWS client" (or server, raw, update, rawupdate): that way alone, in this process,
    // for a profiler.
    if (argc > 2) {
        const bool server = std::strcmp(argv[2], "server") == 0;
        const double t = std::strcmp(argv[2], "raw") == 0      ? rawRead(file, warm)
                         : std::strcmp(argv[2], "update") == 0 ? adoUpdate(connection)
                         : std::strcmp(argv[2], "rawupdate") == 0
                             ? rawUpdate(file)
                             : adoRead(connection, warm, server ? ado::adUseServer : ado::adUseClient);
        std::printf("%s: %.3f s, peak %.1f MiB\n", argv[2], t, peakKb() / 1024.0);
        return 0;
    }
    // The reads take turns with the baseline, one run a child: a change in the machine's load
    // (other builds on the same cores) then falls on both sides of each ratio.
    std::vector<Reading> reads = alternating({
        [&](long long& sum) { return rawRead(file, sum); },
        [&](long long& sum) { return adoRead(connection, sum, ado::adUseClient); },
        [&](long long& sum) { return adoRead(connection, sum, ado::adUseServer); },
        [&](long long& sum) { return qtRead(file, sum, true); },
        [&](long long& sum) { return qtRead(file, sum, false); },
    });
    const Reading &raw = reads[0], &client = reads[1], &server = reads[2], &qtForward = reads[3], &qtCaching = reads[4];
    for (const Reading* r : {&client, &server, &qtForward, &qtCaching})
        if (r->checksum != raw.checksum) {
            std::fprintf(stderr, "checksums differ: %lld vs %lld\n", r->checksum, raw.checksum);
            return 1;
        }
    // The writes take turns with their baseline too (each rolls back, so every run starts alike).
    const std::vector<Reading> updates = alternating({
        [&](long long&) { return rawUpdate(file); },
        [&](long long&) { return adoUpdate(connection); },
    });
    const Reading &update = updates[0], &adoUpd = updates[1];

    long long rawRows = 0, adoRows = 0;
    const double rawFind = rawSearch(file, rawRows);
    const double adoFind = adoSearch(connection, adoRows);
    if (rawRows != adoRows) {
        std::fprintf(stderr, "search rows differ: %lld vs %lld\n", rawRows, adoRows);
        return 1;
    }

    auto line = [&](const char* what, const Reading& r, const char* goal) {
        std::printf("  %-34s %.3f s, ratio %.2f; peak %.1f MiB%s\n", what, r.seconds, r.ratio, r.peakMiB, goal);
    };
    std::printf(
        "ado_read: %ld rows x 4 columns (medians of %d rounds, each way a process of its own taking turns with the "
        "raw loop; a ratio is the median of each round's)\n",
        rows, kRounds);
    std::printf("  %-34s %.3f s;              peak %.1f MiB\n", "read, raw sqlite3", raw.seconds, raw.peakMiB);
    line("read, ado client cursor", client, " (goals: ratio <= 2.0, peak <= 120 MiB)");
    line("read, ado server cursor", server, " (goals: ratio <= 1.3)");
    line("read, QSqlQuery forward only", qtForward, "");
    line("read, QSqlQuery caching", qtCaching, "");
    std::printf("  client cursor against QSqlQuery caching: time %.2f, peak %.2f (goals: < 1, <= 0.5)\n",
                client.seconds / qtCaching.seconds, client.peakMiB / qtCaching.peakMiB);
    std::printf("  server cursor against QSqlQuery forward only: peak %.2f (goal: < 2)\n",
                server.peakMiB / qtForward.peakMiB);
    std::printf("  update raw sqlite3 %.3f s, ado::Recordset %.3f s, ratio %.2f (goal: <= 1.8)\n", update.seconds,
                adoUpd.seconds, adoUpd.ratio);
    std::printf(
        "  search raw sqlite3 %.3f s, ado::Recordset %.3f s, ratio %.2f (LIKE, upper and NOCASE on every row; %lld found)\n",
        rawFind, adoFind, adoFind / rawFind, adoRows / 1000000);
    return 0;
}
