#pragma once
#include <QList>
#include <QPair>
#include <QString>

namespace ado {

// A connection text "Key=value;Key=value;...": keys compare without case and
// without the blanks around them ("Database =" is "Database").
class ConnectionText {
public:
    static ConnectionText parse(const QString& text);

    QString value(const QString& key) const;  // empty when absent
    bool has(const QString& key) const;
    // The first present key of several synonyms ("UId", "User Id", "User ID").
    QString valueOf(std::initializer_list<QString> keys) const;
    const QList<QPair<QString, QString>>& items() const { return items_; }

    // The text with every password value replaced by "****", for anything shown or logged.
    QString masked() const;
    static QString mask(const QString& text) { return parse(text).masked(); }
    static bool isPasswordKey(const QString& key);

private:
    QList<QPair<QString, QString>> items_;
};

}  // namespace ado
