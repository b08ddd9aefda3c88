#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>

// The text and number functions of the language, with their classic meaning:
// positions count from 1, comparisons ignore letter case, Trim removes blanks only.
namespace vb {

int InStr(const QString& s, const QString& find);             // 0 when absent; "" is found at 1
int InStr(int start, const QString& s, const QString& find);  // start counts from 1; raises 5 when < 1
int InStrRev(const QString& s, const QString& find);          // last occurrence, 0 when absent
QString Left(const QString& s, int n);                        // raises 5 when n < 0
QString Right(const QString& s, int n);
QString Mid(const QString& s, int start, int length = -1);  // start from 1; raises 5 when start < 1
QString Trim(const QString& s);                             // blanks (U+0020) only
QString LTrim(const QString& s);
QString RTrim(const QString& s);
QString UCase(const QString& s);
QString LCase(const QString& s);
int Len(const QString& s);

// Every non-overlapping occurrence of find, scanning from the start and ignoring case,
// replaced by repl exactly as written. An empty find changes nothing.
QString Replace(const QString& s, const QString& find, const QString& repl);

// The leading number of a text ("." as decimal point, blanks skipped, 0 when there is none).
double Val(const QString& s);
// True when the whole text (trimmed) reads as a number.
bool IsNumeric(const QString& s);

// Round halves to even and convert to a 32-bit integer; raises 6 when out of range.
int32_t CLng(double d);
// The same for 16-bit integers.
int16_t CInt(double d);

// A number as text with "." as decimal separator and up to 15 significant digits.
QString NumberText(double d);

// A date and time as text in the regional settings' general date format (QLocale()): the short
// date, then the time with its seconds (the long time format without a time zone); the date
// alone at midnight. Without regional settings (the C locale): "dd/MM/yyyy HH:mm:ss".
QString GeneralDate(const QDateTime& d);

}  // namespace vb
