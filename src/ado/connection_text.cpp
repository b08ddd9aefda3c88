#include "ado/connection_text.h"

using namespace Qt::StringLiterals;

namespace ado {

namespace {

// The blanks an unquoted value loses at its ends (QString::trimmed's): a value that has one there
// must be quoted to keep it.
bool isBlank(QChar c) { return c.isSpace(); }

}  // namespace

// OLE DB's rule: a value that holds ";", starts with a quote (or, here, a brace) or has blanks
// at its ends goes between double quotes, or single quotes when it holds a double one; with
// both, the double quotes inside are doubled.
QString ConnectionText::quote(const QString& value) {
    const bool needs = value.contains(u';') ||
                       (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\'' || value.front() == u'{' ||
                                             isBlank(value.front()) || isBlank(value.back())));
    if (!needs) return value;
    if (!value.contains(u'"')) return u'"' + value + u'"';
    if (!value.contains(u'\'')) return u'\'' + value + u'\'';
    QString v = value;
    return u'"' + v.replace(u"\""_s, u"\"\""_s) + u'"';
}

ConnectionText ConnectionText::parse(const QString& text) {
    ConnectionText out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // A value between delimiters: the closing one doubled stands for itself.
    auto enclosed = [&](QChar close) {
        QString value;
        ++i;
        while (i < n) {
            if (text[i] == close) {
                if (i + 1 < n && text[i + 1] == close) {
                    value += close;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += text[i++];
        }
        while (i < n && text[i] != u';') ++i;
        return value;
    };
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
            value = enclosed(text[i]);
        } else if (i < n && text[i] == u'{') {
            value = enclosed(u'}');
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
    for (const auto& [key, value] : items_) out += item(key, isPasswordKey(key) ? u"****"_s : value);
    return out;
}

}  // namespace ado
