#pragma once
#include <QString>
#include <cstdint>
#include <exception>

namespace vb {

// Classic error numbers the library reacts to.
namespace err {
inline constexpr int32_t InvalidProcedureCall = 5;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t InvalidUseOfNull = 94;
inline constexpr int32_t ItemNotFound = 3265;
inline constexpr int32_t ObjectClosed = 3704;
inline constexpr int32_t NoCurrentRecord = 3021;
inline constexpr int32_t AlreadyLoaded = 360;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t DB_E_ERRORSINCOMMAND = static_cast<int32_t>(0x80040E14u);
inline constexpr int32_t DB_E_NOTABLE = static_cast<int32_t>(0x80040E37u);
inline constexpr int32_t DB_E_INTEGRITYVIOLATION = static_cast<int32_t>(0x80040E2Fu);
inline constexpr int32_t DB_E_TIMEOUT = static_cast<int32_t>(0x80040E31u);
inline constexpr int32_t DB_E_CONCURRENCY = static_cast<int32_t>(0x80040E38u);
// The server ended the transaction (a deadlock victim, a trigger's ROLLBACK): none of its work stays.
inline constexpr int32_t XACT_E_ABORTED = static_cast<int32_t>(0x8004D019u);
inline constexpr int32_t XACT_E_NOTRANSACTION = static_cast<int32_t>(0x8004D00Eu);
}  // namespace err

// The error object: what every failure in the library carries.
class Error : public std::exception {
public:
    Error(int32_t number, QString description, QString source = {});
    int32_t number() const { return number_; }
    const QString& description() const { return description_; }
    const QString& source() const { return source_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    int32_t number_;
    QString description_;
    QString source_;
    QByteArray what_;
};

// The classic description for a runtime error number ("Invalid procedure call or argument", ...).
QString describe(int32_t number);

// Raise an error with its classic description.
[[noreturn]] void raise(int32_t number, const QString& description = {});

}  // namespace vb
