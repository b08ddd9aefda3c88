#include "ado/connection_text.h"

using namespace Qt::StringLiterals;

namespace ado {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A value that would not read back as itself is written between double quotes.
QString quoteIfNeeded(const QString& value) {
    const bool needs = value.contains(u';') || value.contains(u'"') || value.contains(u'\'') ||
                       (!value.isEmpty() && (isBlank(value.front()) || isBlank(value.back())));
    if (!needs || (value.startsWith(u'{') && value.endsWith(u'}'))) return value;
    QString v = value;
    return u'"' + v.replace(u"\""_s, u"\"\""_s) + u'"';
}

}  // namespace

ConnectionText ConnectionText::parse(const QString& text) {
    ConnectionText out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Key: up to '=' (or ';', which ends an item without a value: ignored).
        const qsizetype keyStart = i;
        while (i < n && text[i] != u'=' && text[i] != u';') ++i;
        const QString key = text.mid(keyStart, i - keyStart).trimmed();
        if (i >= n || text[i] == u';') {
            ++i;
            continue;
        }
        ++i;  // '='
        while (i < n && isBlank(text[i])) ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            // Quoted value: a doubled quote stands for one; the value may hold ';'.
            const QChar q = text[i++];
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < n && text[i] != u';') ++i;
        } else if (i < n && text[i] == u'{') {
            // ODBC braces: kept as written (drivers expect them), may hold ';'.
            const qsizetype start = i;
            while (i < n && text[i] != u'}') ++i;
            if (i < n) ++i;
            value = text.mid(start, i - start);
            while (i < n && text[i] != u';') ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != u';') ++i;
            value = text.mid(start, i - start).trimmed();
        }
        ++i;  // ';'
        if (!key.isEmpty()) out.items_.append({key, value});
    }
    return out;
}

QString ConnectionText::value(const QString& key) const {
    const QString k = key.trimmed();
    for (const auto& item : items_)
        if (item.first.compare(k, Qt::CaseInsensitive) == 0) return item.second;
    return {};
}

bool ConnectionText::has(const QString& key) const {
    const QString k = key.trimmed();
    for (const auto& item : items_)
        if (item.first.compare(k, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString ConnectionText::valueOf(std::initializer_list<QString> keys) const {
    for (const QString& k : keys)
        if (has(k)) return value(k);
    return {};
}

bool ConnectionText::isPasswordKey(const QString& key) {
    const QString k = key.trimmed();
    return k.compare(u"pwd"_s, Qt::CaseInsensitive) == 0 || k.endsWith(u"password"_s, Qt::CaseInsensitive);
}

QString ConnectionText::masked() const {
    QString out;
    for (const auto& item : items_) {
        out += item.first;
        out += u'=';
        out += isPasswordKey(item.first) ? u"****"_s : quoteIfNeeded(item.second);
        out += u';';
    }
    return out;
}

}  // namespace ado
