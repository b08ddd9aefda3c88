#pragma once
#include <QLocale>

// Sets the regional format (the default QLocale) for a scope and puts the previous one back.
//
//   Regional coma(QLocale(QLocale::Spanish, QLocale::Argentina));  // "12,5" is twelve and a half
class Regional {
public:
    explicit Regional(const QLocale& locale) { QLocale::setDefault(locale); }
    ~Regional() { QLocale::setDefault(previous_); }
    Regional(const Regional&) = delete;
    Regional& operator=(const Regional&) = delete;

private:
    QLocale previous_;
};
