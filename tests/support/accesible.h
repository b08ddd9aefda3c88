#pragma once
// What assistive technology (AT-SPI, through Qt's accessibility) reads of a window: the controls
// that show information and have no accessible name (header only: widget tests use it).
#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

// Walks the accessible tree of `ventana` and lists, as "role objectName, ...", every visible control
// of a kind that shows information (text, buttons, pictures, bars, tables, lists, boxes) whose
// accessible name is empty. The rows and cells of tables, trees and lists are named by their
// own texts and are not walked.
inline std::string SinNombreAccesible(QWidget* ventana) {
    static const QList<QAccessible::Role> informan{
        QAccessible::StaticText, QAccessible::PushButton, QAccessible::ProgressBar, QAccessible::Graphic,
        QAccessible::Table,      QAccessible::Tree,       QAccessible::List,        QAccessible::EditableText,
        QAccessible::ComboBox,   QAccessible::CheckBox,   QAccessible::ScrollBar,   QAccessible::Dialog,
        QAccessible::Window,
    };
    QStringList faltan;
    std::function<void(QAccessibleInterface*)> recorrer = [&](QAccessibleInterface* i) {
        if (!i || !i->isValid() || i->state().invisible) return;
        const QAccessible::Role rol = i->role();
        if (informan.contains(rol) && i->text(QAccessible::Name).trimmed().isEmpty())
            faltan << QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(rol)) + QLatin1Char(' ') +
                          (i->object() ? i->object()->objectName() : QString());
        if (rol == QAccessible::Table || rol == QAccessible::Tree || rol == QAccessible::List) return;
        for (int k = 0; k < i->childCount(); ++k) recorrer(i->child(k));
    };
    recorrer(QAccessible::queryAccessibleInterface(ventana));
    return faltan.join(QStringLiteral(", ")).toStdString();
}
