#pragma once
// The classic type code and defined size of a column a driver describes.
#include "ado/types.h"

#include <QString>
#include <cstdint>

namespace ado::odbc {

DataType adoType(int sqlType, int64_t columnSize, int decimalDigits, const QString& typeName = {});
int32_t definedSize(DataType type, int64_t columnSize);

}  // namespace ado::odbc
