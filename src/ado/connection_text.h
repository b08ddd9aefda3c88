#pragma once
#include <QList>
#include <QPair>
#include <QString>

namespace ado {

// A connection text "Key=value;Key=value;...": keys compare without case and
// without the blanks around them ("Database =" is "Database"). A value may stand
// between double or single quotes (a doubled quote inside stands for one), or between
// ODBC braces (a doubled "}" inside stands for one); either way it may hold ";".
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

    // A value as it is written into a text of this format: unchanged when it reads back as
    // itself, else between quotes, so no value can end its item early or add another key.
    static QString quote(const QString& value);
    // "key=value;" with the value quoted when it needs it.
    static QString item(const QString& key, const QString& value) { return key + u'=' + quote(value) + u';'; }

private:
    QList<QPair<QString, QString>> items_;
};

}  // namespace ado
