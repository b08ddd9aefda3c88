#pragma once
#include <QByteArray>
#include <QString>

// Text in the system's ANSI code page, Windows-1252: one byte per character, as the
// fixed-length record files store it.
namespace vb {

// Each character as its byte; a character the code page lacks becomes "?".
QByteArray ToAnsi(QStringView text);
// Each byte as its character (the five bytes the code page leaves unassigned map to U+FFFD).
QString FromAnsi(QByteArrayView bytes);

}  // namespace vb
