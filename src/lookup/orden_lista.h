#pragma once
#include <QCollator>
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The order of the list lookup window's own sort (a click on a column header), as a list control
// sorts: a cell that reads wholly as a number (by the locale's rules or with "." as the decimal
// point) by its value, before the texts; a text by the locale's collation, letter case ignored,
// so "Álvarez" sorts with the A and, in Spanish, "Ñandú" after the N. Empty cells come first.
// Any model of the list sorts through it.
class OrdenLista {
public:
    // The collation of the locale in use (QLocale()).
    OrdenLista();

    // A cell's place, computed once: a large column sorts without collating at every comparison.
    class Clave {
    public:
        int comparar(const Clave& otra) const;

    private:
        friend class OrdenLista;
        Clave(int clase, double numero, std::optional<QCollatorSortKey> texto)
            : clase_(clase), numero_(numero), texto_(std::move(texto)) {}
        int clase_;  // 0 empty, 1 number, 2 text
        double numero_;
        std::optional<QCollatorSortKey> texto_;
    };
    Clave clave(const QString& celda) const;

    // Negative, 0 or positive as a sorts before, with or after b.
    int comparar(const QString& a, const QString& b) const;

    // The place of each of n cells in this order, as a rank from 0: equal cells get equal ranks,
    // so rows sort by comparing integers. Each distinct text is placed once, which keeps a large
    // column with repeated values cheap. celda(i) gives cell i.
    std::vector<int> rangos(std::size_t n, const std::function<QString(std::size_t)>& celda) const;

private:
    bool leerNumero(const QString& texto, double& valor) const;

    QCollator collator_;
    QLocale idioma_;
};
