#pragma once
#include <QString>
#include <QTemporaryDir>

// A real SQLite database file in its own temporary folder, removed with the fixture.
class TempDb {
public:
    TempDb();
    // Path of the database file (created by the first exec()).
    const QString& path() const { return path_; }
    QString folder() const { return dir_.path(); }
    // Runs SQL on the file directly through the sqlite3 API; fails the test on error.
    void exec(const QString& sql) const;
    // The first column of the first row as text ("<null>" for Null, "<none>" without rows).
    QString scalar(const QString& sql) const;
    // The embedded provider's connection text for this file.
    QString connectionText(const QString& user = QStringLiteral("admin")) const;

private:
    QTemporaryDir dir_;
    QString path_;
};
