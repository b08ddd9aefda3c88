#pragma once
// The behaviour every engine behind the object model shares, as one value-parameterised suite.
//
// A backend says, for a fresh SQLite database file, which connection text reaches it: the embedded
// provider ("PROVIDER=SQLOLEDB;Server=(sqlite);Database=FILE;...") or an ODBC driver for SQLite.
// The suite's tests (TEST_P(AdoBackendTest, ...)) live in backend_suite.cpp; each backend adds
// one line in its own test file:
//
//   INSTANTIATE_TEST_SUITE_P(Odbc, AdoBackendTest, ::testing::Values(Backend{"odbc", &odbcText}), backendName);
#include "ado/connection.h"
#include "ado/recordset.h"
#include "support/temp_db.h"
#include "vb/error.h"

#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

struct Backend {
    const char* name;
    QString (*connectionText)(const QString& file);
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

class AdoBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    TempDb db;

    QString connectionText() const { return GetParam().connectionText(db.path()); }
    QString connectionText(const QString& file) const { return GetParam().connectionText(file); }

    ado::ConnectionPtr connect() const {
        auto cnn = std::make_shared<ado::Connection>();
        cnn->Open(connectionText());
        return cnn;
    }

    // The chart of accounts the suite works on: a text key (so rows are found by rowid), a join partner.
    void createAccounts() const {
        db.exec(QStringLiteral(
            "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE PRIMARY KEY, NOMBRE VARCHAR(60) COLLATE NOCASE,"
            " NIVEL INTEGER, SALDO REAL, GRUPO INTEGER);"
            "INSERT INTO MA_CUENTAS VALUES ('1101', 'Caja', 1, 10.5, 1), ('1102', 'Bancos', 1, NULL, 1),"
            " ('2101', 'Proveedores', 2, -3.25, 2);"
            "CREATE TABLE MA_GRUPOS (GRUPO INTEGER PRIMARY KEY, DESCRIPCION VARCHAR(40) COLLATE NOCASE);"
            "INSERT INTO MA_GRUPOS VALUES (1, 'Activo'), (2, 'Pasivo');"));
    }
};
