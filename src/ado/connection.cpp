/*
 * Connection keeps its settings until Open builds a Provider from the connection text. From then
 * on it forwards each statement, transaction, schema and text-set call to that provider through
 * guard. On a ProviderError, guard replaces the Errors list with the provider's records and
 * rethrows the first one as a vb::Error; a successful call leaves the list as it was. Whether
 * provider_ is set is what State reports as open or closed, and in this file only Open sets it and
 * only Close clears it. OpenSchema filters table rows itself but leaves column restrictions to the
 * provider.
 */
#include "ado/connection.h"

#include "ado/connection_text.h"
#include "ado/provider.h"
#include "ado/recordset.h"
#include "vb/error.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace ado {

namespace {

// Only ASCII 0-9, a-f and A-F count, in either letter case.
bool isHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

constexpr int32_t kOperationNotAllowedWhenOpen = 3705;
constexpr int32_t kNotSupported = 3251;

// A restriction of OpenSchema: Empty, Null or an empty text mean "any".
QString restriction(const QList<vb::Variant>& r, int i) {
    // An index past the end counts as no restriction, so an empty list leaves every column
    // unconstrained.
    if (i >= r.size() || r[i].isEmpty() || r[i].isNull()) return {};
    return r[i].toText();
}

// Keeps the rows whose named columns equal the given restrictions (ignoring case).
void filterRows(RowSet& rows, const QList<QPair<QString, QString>>& restrictions) {
    // Pairs each non-empty restriction with the index of every column carrying its name; a name
    // that no column has adds nothing and so filters nothing.
    QList<QPair<int, QString>> active;
    for (const auto& [column, value] : restrictions) {
        if (value.isEmpty()) continue;
        for (int c = 0; c < rows.columns.size(); ++c)
            if (rows.columns[c].name == column) active.append({c, value});
    }
    // With no active restriction the rows are left as they are, not copied.
    if (active.isEmpty()) return;
    const int n = static_cast<int>(rows.columns.size());
    // kept is rebuilt with the same n-column layout; a row is appended only when every active
    // restriction matches it.
    Cells kept(n);
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        bool match = true;
        for (const auto& [c, value] : active) {
            const vb::Variant v = rows.cells.at(r, c);
            // A NULL cell never matches a given restriction: TABLE_NAME restricted to "orders"
            // keeps "Orders" but not a NULL name.
            if (v.isNull() || v.toText().compare(value, Qt::CaseInsensitive) != 0) match = false;
        }
        if (match)
            for (int c = 0; c < n; ++c) kept.push_back(rows.cells.at(r, c));
    }
    rows.cells = std::move(kept);
}

}  // namespace

Connection::Connection() = default;
Connection::~Connection() = default;

QString Connection::ConnectionString() const { return connectionString_; }

void Connection::setConnectionString(const QString& text) {
    // The text cannot change while provider_ is set, so Close must come first.
    if (provider_)
        vb::raise(kOperationNotAllowedWhenOpen, u"No se permite esta operación si el objeto está abierto."_s);
    connectionString_ = text;
}

void Connection::setCommandTimeout(int32_t seconds) {
    // Negative timeouts are refused; 0 is stored as given.
    if (seconds < 0) vb::raise(vb::err::InvalidProcedureCall);
    commandTimeout_ = seconds;
    // When open, the new value also reaches the live provider; commandTimeout_ is already updated
    // even if that call fails.
    if (provider_) guard([&] { provider_->setCommandTimeout(seconds); });
}

void Connection::setConnectionTimeout(int32_t seconds) {
    if (seconds < 0) vb::raise(vb::err::InvalidProcedureCall);
    // Open is the only reader of this value, so it cannot change once a provider exists.
    if (provider_)
        vb::raise(kOperationNotAllowedWhenOpen, u"No se permite esta operación si el objeto está abierto."_s);
    connectionTimeout_ = seconds;
}

// While open, the provider's answer wins over the stored name.
QString Connection::DefaultDatabase() const { return provider_ ? provider_->defaultDatabase() : defaultDatabase_; }

void Connection::setDefaultDatabase(const QString& name) {
    // The provider call comes first, so a failing change leaves defaultDatabase_ as it was.
    if (provider_) guard([&] { provider_->setDefaultDatabase(name); });
    defaultDatabase_ = name;
}

int32_t Connection::State() const { return provider_ ? adStateOpen : adStateClosed; }

void Connection::Open(const QString& connectionString, const QString& userId, const QString& password, int32_t) {
    if (provider_)
        vb::raise(kOperationNotAllowedWhenOpen, u"No se permite esta operación si el objeto está abierto."_s);
    // An empty argument keeps the text set earlier; a non-empty one replaces it.
    if (!connectionString.isEmpty()) connectionString_ = connectionString;
    QString text = connectionString_;
    // The user and password arguments of Open take the place of those in the text.
    if (!userId.isEmpty() || !password.isEmpty()) {
        // A separator is added only when missing: "Server=a" plus user x becomes "Server=a;User
        // ID=x;".
        if (!text.isEmpty() && !text.trimmed().endsWith(u';')) text += u';';
        if (!userId.isEmpty()) text += ConnectionText::item(u"User ID"_s, userId);
        if (!password.isEmpty()) text += ConnectionText::item(u"Password"_s, password);
    }
    guard([&] {
        // provider_ is assigned only if openProvider returns, so a failed open leaves the
        // connection closed.
        provider_ = openProvider(text, commandTimeout_, connectionTimeout_);
        provider_->setCommandTimeout(commandTimeout_);
    });
    // As a classic connection reports itself after opening: no password (Persist Security Info=False).
    connectionString_ = provider_->connectionString();
}

void Connection::Close() {
    // Closing a connection that is already closed raises instead of doing nothing.
    if (!provider_) vb::raise(vb::err::ObjectClosed);
    provider_.reset();
}

void Connection::Execute(const QString& commandText, int32_t* recordsAffected, int32_t) {
    int64_t n = -1;
    guard([&] { n = provider().execute(commandText); });
    // Counts above INT32_MAX are clamped: 3000000000 reports 2147483647; other values, negatives
    // included, pass through unchanged.
    if (recordsAffected) *recordsAffected = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void Connection::Execute(const QString& commandText, const QList<vb::Variant>& parameters, int32_t* recordsAffected) {
    QList<Parameter> typed;
    typed.reserve(parameters.size());
    // Each value is wrapped as a Parameter of type adEmpty and handed to the typed overload.
    for (const vb::Variant& v : parameters) typed.append({v, adEmpty});
    Execute(commandText, typed, recordsAffected);
}

void Connection::Execute(const QString& commandText, const QList<Parameter>& parameters, int32_t* recordsAffected) {
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const Parameter& p = parameters[i];
        // Only binary parameters that hold a value are checked; Null and Empty go to the provider
        // as they are.
        if (!isBinaryType(p.Type) || p.Value.isNull() || p.Value.isEmpty()) continue;
        const QString* hex = p.Value.text();
        // A binary value must be text of even length made only of hex digits: "0aFF" passes, while
        // "abc" (odd length) and "0g" fail; when text() gives no string, the check fails too.
        const bool ok = hex && hex->size() % 2 == 0 &&
                        std::all_of(hex->cbegin(), hex->cend(), [](QChar c) { return isHexDigit(c); });
        // The error names the parameter counting from 1, and no statement has been sent at this
        // point.
        if (!ok)
            vb::raise(vb::err::TypeMismatch, u"El parámetro "_s + QString::number(i + 1) +
                                                 u" es binario y su valor no es un texto de dígitos hexadecimales."_s);
    }
    int64_t n = -1;
    guard([&] { n = provider().execute(commandText, parameters); });
    if (recordsAffected) *recordsAffected = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void Connection::BeginTrans() {
    guard([&] { provider().beginTrans(); });
}
void Connection::CommitTrans() {
    guard([&] { provider().commitTrans(); });
}
void Connection::RollbackTrans() {
    guard([&] { provider().rollbackTrans(); });
}

namespace {

void checkExtensionName(const QString& name, bool held) {
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    // A malformed name and a missing object raise the same error: "my_set1" passes, while "1set"
    // and "a-b" do not.
    if (!identifier.match(name).hasMatch() || !held) vb::raise(vb::err::InvalidProcedureCall);
}

}  // namespace

bool Connection::DefineTextSet(const QString& name, std::shared_ptr<const TextSet> texts) {
    checkExtensionName(name, texts != nullptr);
    bool defined = false;
    // defined stays false when the provider declines the definition; a provider failure rethrows
    // through guard instead.
    guard([&] { defined = provider().defineTextSet(name, std::move(texts)); });
    return defined;
}

void Connection::DropTextSet(const QString& name) {
    guard([&] { provider().dropTextSet(name); });
}

bool Connection::DefineTextMap(const QString& name, std::shared_ptr<const TextMap> texts) {
    // Unsealed, its lookups would miss rows it holds.
    checkExtensionName(name, texts != nullptr && texts->sealed());
    bool defined = false;
    guard([&] { defined = provider().defineTextMap(name, std::move(texts)); });
    return defined;
}

void Connection::DropTextMap(const QString& name) {
    guard([&] { provider().dropTextMap(name); });
}

std::shared_ptr<Recordset> Connection::OpenSchema(int32_t schema, const QList<vb::Variant>& restrictions) {
    RowSet rows;
    // Table restrictions apply here, in the order catalog, schema, name and type.
    if (schema == adSchemaTables) {
        guard([&] { rows = provider().schemaTables(); });
        filterRows(rows, {{u"TABLE_CATALOG"_s, restriction(restrictions, 0)},
                          {u"TABLE_SCHEMA"_s, restriction(restrictions, 1)},
                          {u"TABLE_NAME"_s, restriction(restrictions, 2)},
                          {u"TABLE_TYPE"_s, restriction(restrictions, 3)}});
    } else if (schema == adSchemaColumns) {
        // The provider applies the restrictions: it knows which catalog names mean its database.
        guard([&] {
            rows = provider().schemaColumns(restriction(restrictions, 0), restriction(restrictions, 1),
                                            restriction(restrictions, 2), restriction(restrictions, 3));
        });
    } else {
        // This call only checks the state, so a closed connection reports itself closed before the
        // schema is reported as unsupported.
        provider();
        vb::raise(kNotSupported, u"El proveedor no admite el esquema %1 en OpenSchema."_s.arg(schema));
    }
    auto rs = std::make_shared<Recordset>();
    // weak_from_this().lock() yields an empty pointer when this Connection is not owned by a
    // shared_ptr, and the recordset then gets no connection.
    rs->attach(std::move(rows), weak_from_this().lock());
    return rs;
}

QString Connection::DbmsName() { return provider().dbmsName(); }

Provider& Connection::provider() {
    if (!provider_) vb::raise(vb::err::ObjectClosed);
    return *provider_;
}

void Connection::guard(const std::function<void()>& f) {
    try {
        f();
    } catch (const ProviderError& e) {
        // The list is replaced only on failure; a successful call leaves earlier records in place.
        errors_.Clear();
        for (const Error& record : e.records) errors_.Add(record);
        // A ProviderError without records still raises, with E_FAIL and a generic message.
        if (e.records.isEmpty()) vb::raise(vb::err::E_FAIL, u"Error no especificado del proveedor."_s);
        const Error& first = e.records.first();
        throw vb::Error(first.Number, first.Description, first.Source);
    }
}

}  // namespace ado
