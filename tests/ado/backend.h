#pragma once
// The behaviour every engine behind the object model shares, as one value-parameterised suite.
//
// A backend says how a test gets a fresh database: an SQLite file reached by a connection text
// (the embedded provider, or an ODBC driver for SQLite), or a database of a client-server engine
// (PostgreSQL through its ODBC driver). The SQL that differs between engines is the backend's;
// the suite's tests (TEST_P(AdoBackendTest, ...)) live in backend_suite.cpp and each backend adds
// one line in its own test file:
//
//   INSTANTIATE_TEST_SUITE_P(Odbc, AdoBackendTest, ::testing::Values(Backend{"odbc", &odbcText}), backendName);
#include "ado/connection.h"
#include "ado/recordset.h"
#include "support/temp_db.h"
#include "vb/error.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// One database a test works on. exec and scalar reach it behind the provider's back.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    virtual QString connectionText() const = 0;
    // A connection text naming a database that does not exist, and whether it exists now.
    virtual QString missingText() const = 0;
    virtual bool missingExists() const = 0;
    virtual void exec(const QString& sql) const = 0;       // fails the test on error
    virtual QString scalar(const QString& sql) const = 0;  // first value as text, "<null>", "<none>"
};

// The SQL and the names that differ between engines.
struct EngineSql {
    QString accounts;  // MA_CUENTAS (text key) and MA_GRUPOS, with their rows
    QString values;    // table T (I, G, R, S, N) with one row: 42, 5000000000, 2.5, 'hola', NULL
    QString binary;    // table B (K integer, V binary), empty
    bool lowerNames;   // the engine reports unquoted names in lower case
};

const EngineSql& sqliteSql();

struct Backend {
    const char* name;
    QString (*connectionText)(const QString& file) = nullptr;  // an SQLite file reached by this text
    // Or a database of another engine; null with *why set when the engine is not installed.
    std::unique_ptr<TestDatabase> (*create)(QString* why) = nullptr;
    const EngineSql* sql = nullptr;  // null: SQLite's
};

inline std::ostream& operator<<(std::ostream& os, const Backend& b) { return os << b.name; }
inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

// The error a call raises, or nothing when it raises none.
inline std::optional<vb::Error> errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::Error& e) { return e; }
    return std::nullopt;
}

// An SQLite file in a temporary folder, reached by the backend's connection text.
class SqliteTestDatabase : public TestDatabase {
public:
    explicit SqliteTestDatabase(QString (*text)(const QString& file)) : text_(text) {}
    QString connectionText() const override { return text_(db_.path()); }
    QString missingText() const override { return text_(missing()); }
    bool missingExists() const override;
    void exec(const QString& sql) const override { db_.exec(sql); }
    QString scalar(const QString& sql) const override { return db_.scalar(sql); }

private:
    QString missing() const { return db_.folder() + QStringLiteral("/no_existe.db"); }
    TempDb db_;
    QString (*text_)(const QString& file);
};

class AdoBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    std::unique_ptr<TestDatabase> db;

    void SetUp() override {
        if (GetParam().create) {
            QString why;
            db = GetParam().create(&why);
            if (!db) GTEST_SKIP() << why.toStdString();
        } else {
            db = std::make_unique<SqliteTestDatabase>(GetParam().connectionText);
        }
    }

    const EngineSql& sql() const { return GetParam().sql ? *GetParam().sql : sqliteSql(); }
    // A name as the engine reports it when it was written unquoted.
    QString name(const QString& written) const { return sql().lowerNames ? written.toLower() : written; }
    QString connectionText() const { return db->connectionText(); }

    ado::ConnectionPtr connect() const {
        auto cnn = std::make_shared<ado::Connection>();
        cnn->Open(connectionText());
        return cnn;
    }

    // The chart of accounts the suite works on: a text key, a join partner.
    void createAccounts() const { db->exec(sql().accounts); }
};
