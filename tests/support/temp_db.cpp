/*
 * Gives each test its own SQLite file. exec writes to it and scalar reads one value, and each call
 * opens and closes its own connection, so no handle stays open between calls. exec fails the test
 * through gtest assertions, while scalar reports problems as marker strings.
 */
#include "support/temp_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

// dir_ is declared before path_, so the folder exists by the time its file path is taken.
TempDb::TempDb() : path_(dir_.filePath(u"prueba.db"_s)) {}

void TempDb::exec(const QString& sql) const {
    sqlite3* h = nullptr;
    // sqlite3_open creates the file on first use; a failed ASSERT returns from exec at once.
    ASSERT_EQ(sqlite3_open(path_.toUtf8().constData(), &h), SQLITE_OK);
    char* msg = nullptr;
    const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    const QString text = msg ? QString::fromUtf8(msg) : QString();
    sqlite3_free(msg);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << text.toStdString() << "\nSQL: " << sql.toStdString();
}

QString TempDb::scalar(const QString& sql) const {
    sqlite3* h = nullptr;
    // Read-only mode never creates the file, so scalar on a missing database gives "<error>".
    if (sqlite3_open_v2(path_.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return u"<error>"_s;
    }
    // A server process closing its connection on the file (and checkpointing its WAL) holds it
    // for a moment: wait for it rather than read "<error>".
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    // "<error>" stays the answer when prepare fails or the step reports an error; only the first
    // row is looked at.
    QString out = u"<error>"_s;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            out = sqlite3_column_type(st, 0) == SQLITE_NULL
                      ? u"<null>"_s
                      : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        else if (rc == SQLITE_DONE)
            out = u"<none>"_s;
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

QString TempDb::connectionText(const QString& user) const {
    return u"PROVIDER=SQLOLEDB;Server=(sqlite);Database ="_s + path_ + u";UId="_s + user + u";Pwd=;"_s;
}
