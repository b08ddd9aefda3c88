#pragma once
// Fetching: how each result column is read and turned into a Variant, in blocks of rows or value
// by value, over the Results interface.
#include "ado/odbc/results.h"
#include "ado/provider.h"

#include <vector>

namespace ado::odbc {

// How the values of a column are fetched and turned into Variants.
enum class Kind { Text, Binary, Integer, Double, Bit, Timestamp, Time, Decimal };

struct Column {
    ColumnInfo info;
    Kind kind = Kind::Text;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN width = 0;                 // bytes of one bound element
    std::vector<unsigned char> data;  // block buffers, column-wise
    std::vector<SQLLEN> ind;
};

// The one rule for "long": read in pieces, never compared in a WHERE, never part of a key.
bool isLong(SQLSMALLINT sqlType, SQLULEN size, const QString& typeName);

// The columns of the current result, each with its classic type, flags and fetch plan.
std::vector<Column> describeColumns(Results& results);
Column planColumn(const Described& d);

// A forward-only walk over the rows of a result, fetched in blocks of bound columns: the
// values of the current row are read from the block's buffers.
class BlockReader {
public:
    BlockReader(Results& results, std::vector<Column>& cols);
    ~BlockReader();  // the driver keeps the buffers' addresses: they are taken back here
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;
    // The next row; false at the end. A row whose value is longer than its column claims sets cut().
    bool next();
    bool cut() const { return cut_; }
    vb::Variant value(std::size_t column) const;
    // Appends the current row's values to a store; text goes in as the driver gave it.
    void appendRow(Cells& cells) const;

private:
    Results& results_;
    std::vector<Column>& cols_;
    std::vector<SQLUSMALLINT> status_;
    SQLULEN fetched_ = 0;
    SQLULEN row_ = 0;
    bool started_ = false;
    bool done_ = false;
    bool cut_ = false;
};

// One row fetched and read value by value, long values in pieces; false at the end.
bool readRow(Results& results, const std::vector<Column>& cols, std::vector<vb::Variant>& row);

// Reads every row in blocks of bound columns; false when a value was longer than its column
// claims (then nothing of the result can be trusted and it must be read again value by value).
bool readBlocks(Results& results, std::vector<Column>& cols, Cells& cells);
// Reads every row value by value; long values in pieces.
void readPieces(Results& results, const std::vector<Column>& cols, Cells& cells);

// Values as the classic object model holds them, exact: a decimal as Currency when it fits four
// decimals, else its text; a whole number as a 32-bit Integer, a Double while that is exact
// (to 2^53), else its text; binary as the upper-case hex of its bytes.
vb::Variant decimalValue(const QString& text, int columnScale);
vb::Variant integerValue(int64_t v);
QString hexText(const QByteArray& bytes);

}  // namespace ado::odbc
