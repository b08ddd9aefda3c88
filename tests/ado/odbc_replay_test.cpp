// Drivers' answers replayed through the fetching layer, without the drivers: how FreeTDS hands a
// long value in pieces, SQL_NO_TOTAL, a trigger's count before the UPDATE's own, and what the
// row writer makes of the columns drivers describe.
#include "ado/odbc/fetch.h"
#include "ado/odbc/params.h"
#include "ado/odbc/session.h"
#include "ado/odbc/sqlserver.h"
#include "ado/odbc/update.h"
#include "vb/error.h"

#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <functional>

using namespace Qt::StringLiterals;
using namespace ado;
using namespace ado::odbc;

namespace {

// One result of a statement: either a count (no columns) or rows of raw values.
struct Result {
    SQLLEN count = -1;
    std::vector<Described> columns;
    std::vector<std::vector<std::optional<QByteArray>>> rows;  // nullopt = NULL
};

// How the replayed driver answers SQLGetData on text and binary values.
enum class Pieces {
    Standard,  // fills the buffer, tells the remaining length, 01004 while more is left
    NoTotal,   // the same with SQL_NO_TOTAL instead of the length
    FreeTds,   // text of binary: only an even count of hex digits fits, the rest waits
    Stuck,     // says 01004 but gives nothing more, for ever
};

class ReplayedResults final : public Results {
public:
    std::deque<Result> results;
    Pieces pieces = Pieces::Standard;
    int getDataCalls = 0;

    SQLRETURN columnCount(SQLSMALLINT* n) override {
        *n = results.empty() ? 0 : static_cast<SQLSMALLINT>(results.front().columns.size());
        return SQL_SUCCESS;
    }
    SQLRETURN describe(SQLUSMALLINT column, Described* out) override {
        *out = results.front().columns.at(column - 1);
        return SQL_SUCCESS;
    }
    SQLRETURN setBlock(SQLULEN, SQLULEN*, SQLUSMALLINT*) override { return SQL_ERROR; }  // blocks: not replayed
    SQLRETURN bind(SQLUSMALLINT, SQLSMALLINT, void*, SQLLEN, SQLLEN*) override { return SQL_SUCCESS; }
    SQLRETURN fetch() override {
        Result& r = results.front();
        if (row_ + 1 >= static_cast<int>(r.rows.size())) return SQL_NO_DATA;
        ++row_;
        offset_.assign(r.columns.size(), 0);
        return SQL_SUCCESS;
    }
    SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN bytes, SQLLEN* ind) override {
        ++getDataCalls;
        state_.clear();
        const std::optional<QByteArray>& cell = results.front().rows.at(row_).at(column - 1);
        if (!cell) {
            *ind = SQL_NULL_DATA;
            return SQL_SUCCESS;
        }
        if (cType == SQL_C_SBIGINT) {
            const SQLBIGINT v = cell->toLongLong();
            std::memcpy(buffer, &v, sizeof v);
            *ind = sizeof v;
            return SQL_SUCCESS;
        }
        // Binary read as text comes as hex digits, two per byte.
        const QByteArray whole = cType == SQL_C_CHAR && results.front().columns.at(column - 1).sqlType == SQL_BINARY
                                     ? cell->toHex().toUpper()
                                     : *cell;
        qsizetype& at = offset_.at(column - 1);
        if (at >= whole.size() && at > 0) return SQL_NO_DATA;
        const qsizetype left = whole.size() - at;
        const qsizetype room = cType == SQL_C_CHAR ? bytes - 1 : bytes;
        qsizetype n = std::min(left, room);
        if (pieces == Pieces::FreeTds && cType == SQL_C_CHAR) n -= n % 2;
        if (pieces == Pieces::Stuck && at > 0) n = 0;
        std::memcpy(buffer, whole.constData() + at, static_cast<size_t>(n));
        if (cType == SQL_C_CHAR) static_cast<char*>(buffer)[n] = 0;
        at += n;
        *ind = pieces == Pieces::NoTotal && n < left ? SQL_NO_TOTAL : left;
        if (n < left) {
            state_ = u"01004"_s;
            return SQL_SUCCESS_WITH_INFO;
        }
        return SQL_SUCCESS;
    }
    SQLRETURN rowCount(SQLLEN* n) override {
        *n = results.front().count;
        return SQL_SUCCESS;
    }
    SQLRETURN moreResults() override {
        results.pop_front();
        row_ = -1;
        return results.empty() ? SQL_NO_DATA : SQL_SUCCESS;
    }
    QString lastState() override { return state_; }
    ProviderError failure(SQLRETURN) override {
        return ProviderError{{Error{vb::err::E_FAIL, u"falla"_s, u"HY000"_s, 0, {}}}};
    }

private:
    int row_ = -1;
    std::vector<qsizetype> offset_;
    QString state_;
};

Described column(const QString& name, SQLSMALLINT sqlType, SQLULEN size, const QString& typeName = {}) {
    Described d;
    d.name = name;
    d.sqlType = sqlType;
    d.size = size;
    d.typeName = typeName;
    return d;
}

// Fault: a trigger without SET NOCOUNT ON reports its own count first, NOCOUNT hides the UPDATE's,
// and a trigger may return rows of its own; only the batch's own SELECT of @@ROWCOUNT, under its
// own name, is the count that belongs to the UPDATE, and every result is read to the end.
TEST(OdbcReplay, LasFilasActualizadasSonLasDelUpdate) {
    const Result count1{1, {}, {}}, count5{5, {}, {}}, hidden{-1, {}, {}};
    auto selected = [](const char* n) {
        return Result{-1, {column(sqlserver::countColumn(), SQL_INTEGER, 10)}, {{QByteArray(n)}}};
    };
    const Result triggerRows{-1, {column(u""_s, SQL_INTEGER, 10)}, {{QByteArray("1")}}};
    struct Case {
        const char* what;
        std::deque<Result> results;
        int64_t expected;
    };
    const Case cases[] = {
        {"un disparador cuenta primero", {count5, count1, selected("1")}, 1},
        {"SET NOCOUNT ON", {hidden, selected("1")}, 1},
        {"ninguna fila", {count5, selected("0")}, 0},
        {"un disparador devuelve filas", {triggerRows, count1, selected("0")}, 0},
        {"la cuenta no llegó", {triggerRows, count1}, -1},
    };
    for (const Case& c : cases) {
        ReplayedResults r;
        r.results = c.results;
        EXPECT_EQ(sqlserver::readRowUpdate(r), c.expected) << c.what;
        EXPECT_TRUE(r.results.empty()) << c.what;
    }
    // Where the driver's count is the statement's own (Oracle, PostgreSQL), it is read as it comes.
    ReplayedResults r;
    r.results = {count1};
    EXPECT_EQ(driverCounts(r), 1);
    // The batch reads @@ROWCOUNT right after the UPDATE and keeps a caller's transaction.
    const QString batch = sqlserver::rowUpdateBatch(u"UPDATE T SET A = ? WHERE K = ?"_s);
    EXPECT_TRUE(batch.contains(u"UPDATE T SET A = ? WHERE K = ?;\nSET @rubro_n = @@ROWCOUNT;"_s));
    EXPECT_TRUE(batch.contains(u"SAVE TRANSACTION rubro_fila"_s));
    EXPECT_TRUE(batch.endsWith(u"SELECT @rubro_n AS rubro_filas;"_s));
}

// Fault: a long binary value read as text through FreeTDS looped for ever. Binary is read as
// bytes; truncation is told by 01004; a call that brings nothing ends the loop with an error.
TEST(OdbcReplay, ValoresLargosEnTrozos) {
    QByteArray blob(100000, '\0');
    for (int i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
    QByteArray text;
    for (int i = 0; i < 20000; ++i) text += "ñandú ";
    struct Case {
        Pieces pieces;
        SQLSMALLINT sqlType;
        QByteArray value;
    };
    const Case cases[] = {
        {Pieces::Standard, SQL_LONGVARBINARY, blob}, {Pieces::NoTotal, SQL_LONGVARBINARY, blob},
        {Pieces::FreeTds, SQL_LONGVARBINARY, blob},  {Pieces::Standard, SQL_LONGVARCHAR, text},
        {Pieces::NoTotal, SQL_LONGVARCHAR, text},    {Pieces::FreeTds, SQL_LONGVARCHAR, text},
    };
    for (const Case& c : cases) {
        ReplayedResults r;
        r.pieces = c.pieces;
        r.results = {Result{-1, {column(u"V"_s, c.sqlType, 0)}, {{c.value}, {std::nullopt}}}};
        std::vector<Column> cols = describeColumns(r);
        ASSERT_TRUE(cols[0].info.isLong);
        Cells cells;
        readPieces(r, cols, cells);
        ASSERT_EQ(cells.size(), 2u);
        const QString expected = c.sqlType == SQL_LONGVARBINARY ? QString::fromLatin1(c.value.toHex().toUpper())
                                                                : QString::fromUtf8(c.value);
        EXPECT_EQ(cells[0].toText(), expected) << static_cast<int>(c.pieces) << " " << c.sqlType;
        EXPECT_TRUE(cells[1].isNull());
    }
    for (const SQLSMALLINT type : {SQL_LONGVARBINARY, SQL_LONGVARCHAR}) {
        ReplayedResults r;
        r.pieces = Pieces::Stuck;
        r.results = {Result{-1, {column(u"V"_s, type, 0)}, {{blob.toHex()}}}};
        std::vector<Column> cols = describeColumns(r);
        Cells cells;
        EXPECT_THROW(readPieces(r, cols, cells), ProviderError);
        EXPECT_LT(r.getDataCalls, 10);
    }
}

// Fault: decimals past four places or 922·10¹², and bigints past 2³¹, became Doubles.
TEST(OdbcReplay, NumerosExactos) {
    struct Case {
        Described column;
        QByteArray value;
        vb::Variant expected;
    };
    const Case cases[] = {
        {column(u"D"_s, SQL_DECIMAL, 18, u"decimal"_s), "12.5000", vb::Variant(vb::Currency{125000})},
        {column(u"D"_s, SQL_DECIMAL, 30, u"decimal"_s), "12345678901234567890.1234",
         vb::Variant(u"12345678901234567890.1234"_s)},
        {[] {
             auto d = column(u"D"_s, SQL_DECIMAL, 18, u"decimal"_s);
             d.digits = 8;
             return d;
         }(),
         "0.12345678", vb::Variant(u"0.12345678"_s)},
        {column(u"B"_s, SQL_BIGINT, 19, u"bigint"_s), "42", vb::Variant(42)},
        {column(u"B"_s, SQL_BIGINT, 19, u"bigint"_s), "5000000000", vb::Variant(5000000000.0)},
        {column(u"B"_s, SQL_BIGINT, 19, u"bigint"_s), "9007199254740993", vb::Variant(u"9007199254740993"_s)},
        {column(u"Y"_s, SQL_VARBINARY, 4, u"varbinary"_s), QByteArray("\xDE\xAD\x00\x01", 4),
         vb::Variant(u"DEAD0001"_s)},
    };
    for (const Case& c : cases) {
        ReplayedResults r;
        r.results = {Result{-1, {c.column}, {{c.value}}}};
        std::vector<Column> cols = describeColumns(r);
        Cells cells;
        readPieces(r, cols, cells);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0], c.expected) << c.value.toStdString();
    }
}

// Faults: an alias or an expression updated the column of the label's name when the driver did
// not report base names (FreeTDS outside browse mode reports the label itself); which columns
// are long was kept per table, and xml never counted.
TEST(OdbcReplay, ColumnasQueSeEscribenYComoSeComparan) {
    struct Case {
        QString sql;
        QStringList labels;    // the result's column names
        QStringList expected;  // base column of each, "-" for read-only
    };
    auto columns = [](const QStringList& labels) {
        QList<ColumnInfo> out;
        for (const QString& l : labels) {
            ColumnInfo c;
            c.name = l;
            c.baseColumn = l;  // the label, as FreeTDS reports it
            out << c;
        }
        return out;
    };
    const Case cases[] = {
        {u"SELECT CODIGO, NOMBRE_CORTO AS NOMBRE FROM T"_s,
         {u"CODIGO"_s, u"NOMBRE"_s},
         {u"CODIGO"_s, u"NOMBRE_CORTO"_s}},
        {u"SELECT t.CODIGO C, [Nombre Largo] AS N FROM dbo.T t"_s, {u"C"_s, u"N"_s}, {u"CODIGO"_s, u"Nombre Largo"_s}},
        {u"SELECT CODIGO, UPPER(NOMBRE) AS NOMBRE FROM T"_s, {u"CODIGO"_s, u"NOMBRE"_s}, {u"CODIGO"_s, u"-"_s}},
        {u"SELECT CODIGO, 'x' AS NOMBRE, 1 AS N, NULL AS Z FROM T"_s,
         {u"CODIGO"_s, u"NOMBRE"_s, u"N"_s, u"Z"_s},
         {u"CODIGO"_s, u"-"_s, u"-"_s, u"-"_s}},
        {u"SELECT TOP 10 *, NIVEL + 1 AS N FROM T"_s,
         {u"CODIGO"_s, u"NOMBRE"_s, u"N"_s},
         {u"CODIGO"_s, u"NOMBRE"_s, u"-"_s}},
        {u"SELECT DISTINCT TOP (5) CODIGO FROM T"_s, {u"CODIGO"_s}, {u"CODIGO"_s}},
        {u"SELECT A, B FROM T"_s, {u"A"_s}, {u"-"_s}},  // the list does not match the result: nothing is guessed
    };
    for (const Case& c : cases) {
        QList<ColumnInfo> cols = columns(c.labels);
        resolveBaseColumns(c.sql, cols);
        QStringList got;
        for (const ColumnInfo& col : cols) got << (col.readOnly ? u"-"_s : col.baseColumn);
        EXPECT_EQ(got, c.expected) << c.sql.toStdString();
    }
    // A driver that names the base table too is believed.
    QList<ColumnInfo> known = columns({u"NOMBRE"_s});
    known[0].baseTable = u"T"_s;
    known[0].baseColumn = u"NOMBRE_CORTO"_s;
    resolveBaseColumns(u"SELECT NOMBRE_CORTO AS NOMBRE FROM T"_s, known);
    EXPECT_EQ(known[0].baseColumn, u"NOMBRE_CORTO"_s);

    // Fault: Oracle's driver reports no base names and folds unquoted names to upper case; a name
    // the list wrote in lower case without quotes was written back quoted ("nombre": ORA-00904).
    // A quoted one keeps its case, and is quoted where it must be.
    QList<ColumnInfo> oracle = columns({u"NOMBRE"_s, u"apellido"_s});
    resolveBaseColumns(u"SELECT nombre, \"apellido\" FROM T"_s, oracle, SQL_IC_UPPER);
    RowUpdate fila;
    fila.table = u"T"_s;
    fila.keyColumns = {u"ID"_s};
    fila.keyValues = {vb::Variant(1)};
    fila.columns = {oracle[0].baseColumn, oracle[1].baseColumn};
    fila.newValues = {vb::Variant(u"Eva"_s), vb::Variant(u"Gil"_s)};
    fila.originalValues = {vb::Variant(u"Ana"_s), vb::Variant(u"Paz"_s)};
    fila.columnInfo = {oracle[0], oracle[1]};
    EXPECT_EQ(buildUpdate(fila, NameRules{u"\""_s, SQL_IC_UPPER, {}}).sql,
              u"UPDATE T SET NOMBRE = ?, \"apellido\" = ? WHERE ID = ? AND NOMBRE = ? AND \"apellido\" = ?"_s);

    // Long columns (text, (max), xml) are never compared; an expression is refused with the classic error.
    EXPECT_TRUE(isLong(-152, 0, u"xml"_s));
    EXPECT_TRUE(isLong(SQL_WVARCHAR, 0, u"nvarchar"_s));
    EXPECT_TRUE(isLong(SQL_LONGVARCHAR, 2147483647, u"text"_s));
    EXPECT_FALSE(isLong(SQL_VARCHAR, 60, u"varchar"_s));
    RowUpdate row;
    row.table = u"T"_s;
    row.keyColumns = {u"K"_s};
    row.keyValues = {vb::Variant(1)};
    row.columns = {u"X"_s, u"N"_s};
    row.newValues = {vb::Variant(u"<a/>"_s), vb::Variant(u"b"_s)};
    row.originalValues = {vb::Variant(u"<b/>"_s), vb::Variant(u"a"_s)};
    ColumnInfo xml;
    xml.name = u"X"_s;
    xml.isLong = true;
    ColumnInfo plain;
    plain.name = u"N"_s;
    row.columnInfo = {xml, plain};
    EXPECT_EQ(buildUpdate(row, {}).sql, u"UPDATE T SET X = ?, N = ? WHERE K = ? AND N = ?"_s);
    row.columnInfo[1].readOnly = true;
    try {
        buildUpdate(row, {});
        ADD_FAILURE() << "una expresión no se escribe";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.records.first().Number, vb::err::E_FAIL);
        EXPECT_TRUE(e.records.first().Description.startsWith(
            u"No hay suficiente información de la tabla base para actualizar o refrescar"_s));
    }
}

// Faults: every text parameter went as national text (SQL Server then converts a varchar column
// and scans), and names were never quoted (KEY, ORDER, an Oracle mixed-case column).
TEST(OdbcReplay, ParametrosYNombresSegunLaColumna) {
    ColumnInfo varcharKey;
    varcharKey.sqlType = SQL_VARCHAR;
    varcharKey.columnSize = 20;
    EXPECT_EQ(toParam(vb::Variant(u"1101"_s), &varcharKey).sqlType, SQL_VARCHAR);
    EXPECT_EQ(toParam(vb::Variant(u"1101"_s), &varcharKey).size, 20u);
    ColumnInfo national = varcharKey;
    national.sqlType = SQL_WVARCHAR;
    EXPECT_EQ(toParam(vb::Variant(u"1101"_s), &national).sqlType, SQL_WVARCHAR);
    EXPECT_EQ(toParam(vb::Variant(u"1101"_s)).sqlType, SQL_WVARCHAR);  // no column known: keeps every character
    ColumnInfo binary;
    binary.sqlType = SQL_VARBINARY;
    const Param bytes = toParam(vb::Variant(u"DEAD0001"_s), &binary);
    EXPECT_EQ(bytes.cType, SQL_C_BINARY);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.buf.data()), bytes.ind),
              QByteArray("\xDE\xAD\x00\x01", 4));
    ColumnInfo exact;
    exact.sqlType = SQL_DECIMAL;
    exact.columnSize = 30;
    exact.decimalDigits = 4;
    const Param decimal = toParam(vb::Variant(u"12345678901234567890.1234"_s), &exact);
    EXPECT_EQ(decimal.sqlType, SQL_DECIMAL);
    EXPECT_EQ(decimal.digits, 4);

    struct Case {
        QString name;
        SQLUSMALLINT identifierCase;
        QString expected;
    };
    const Case cases[] = {
        {u"CODIGO"_s, SQL_IC_UPPER, u"CODIGO"_s},
        {u"Codigo"_s, SQL_IC_UPPER, u"\"Codigo\""_s},
        {u"KEY"_s, SQL_IC_MIXED, u"\"KEY\""_s},
        {u"Order"_s, SQL_IC_MIXED, u"\"Order\""_s},
        {u"Nombre Largo"_s, SQL_IC_MIXED, u"\"Nombre Largo\""_s},
        {u"codigo"_s, SQL_IC_LOWER, u"codigo"_s},
        {u"[ya citado]"_s, SQL_IC_MIXED, u"[ya citado]"_s},
        {u"Codigo"_s, SQL_IC_MIXED, u"Codigo"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sqlName(c.name, NameRules{u"\""_s, c.identifierCase, {}}), c.expected) << c.name.toStdString();
    EXPECT_EQ(sqlName(u"ROWGUID"_s, NameRules{u"\""_s, SQL_IC_MIXED, {u"ROWGUID"_s}}), u"\"ROWGUID\""_s);
}

// Fault: Oracle's client kept an installed NLS_LANG character set while every byte is read as
// UTF-8, and a decimal-comma territory sent numbers as "12,5".
TEST(OdbcReplay, SesionDeOracle) {
    const QPair<QString, QString> cases[] = {
        {u""_s, u".AL32UTF8"_s},
        {u"SPANISH_SPAIN.WE8ISO8859P15"_s, u"SPANISH_SPAIN.AL32UTF8"_s},
        {u"SPANISH_SPAIN"_s, u"SPANISH_SPAIN.AL32UTF8"_s},
        {u"AMERICAN_AMERICA.AL32UTF8"_s, u"AMERICAN_AMERICA.AL32UTF8"_s},
    };
    for (const auto& [installed, expected] : cases) EXPECT_EQ(oracleNlsLang(installed), expected);
    EXPECT_TRUE(sessionSettings(u"Oracle"_s).contains(u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'"_s));
    EXPECT_TRUE(sessionSettings(u"Microsoft SQL Server"_s).isEmpty());
}

}  // namespace
