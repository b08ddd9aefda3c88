#pragma once
#include <QList>
#include <QString>
#include <cstdint>

namespace ado {

// One entry of a connection's error list, as the provider reported it.
struct Error {
    int32_t Number = 0;  // classic result code (E_FAIL, DB_E_NOTABLE, ...)
    QString Description;
    QString SQLState;
    int32_t NativeError = 0;
    QString Source;
};

// The connection's error list. Item(i) counts from 0, as the object model does;
// an index out of range raises error 3265.
class Errors {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const Error& Item(int index) const;
    void Clear() { items_.clear(); }
    void Add(const Error& e) { items_.append(e); }
    const QList<Error>& all() const { return items_; }

private:
    QList<Error> items_;
};

}  // namespace ado
