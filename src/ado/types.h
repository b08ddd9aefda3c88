#pragma once
#include <cstdint>

// The classic enumerations of the data-access object model.
namespace ado {

enum CursorLocation : int32_t { adUseServer = 2, adUseClient = 3 };
enum CursorType : int32_t {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3
};
enum LockType : int32_t {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4
};
// A bit mask: a recordset whose statement still runs in the background is open and executing.
enum ObjectState : int32_t { adStateClosed = 0, adStateOpen = 1, adStateExecuting = 4 };
enum SchemaEnum : int32_t { adSchemaColumns = 4, adSchemaTables = 20 };
enum CommandOption : int32_t { adCmdUnspecified = -1, adCmdText = 1, adCmdTable = 2 };
// Added to a command option: Open returns before the statement gives its first row.
inline constexpr int32_t adAsyncExecute = 0x10;

enum DataType : int32_t {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adFileTime = 64,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adDBFileTime = 137,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// The character types: those whose size is a length in characters.
constexpr bool isTextType(DataType t) {
    switch (t) {
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar:
    case adBSTR: return true;
    default: return false;
    }
}

}  // namespace ado
