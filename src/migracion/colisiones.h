#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A code that several accounts would share after a change of codes although they did not all
// share one code before it: the code and the codes it comes from (trimmed, in table order).
struct Colision {
    QString nuevo;
    QStringList anteriores;
    // Where the table's unique key keeps them together ("EMPRESA=1"); empty: the whole table.
    QString ambito = {};
};

// A hash of a code trimmed and in capitals: codes equal that way hash alike.
std::size_t HuellaCodigo(QStringView codigo);
// A code's hash within a scope of the table's unique key (TablaCuentas::ambito): equal codes of
// different scopes hash apart; an empty scope leaves the hash as it is.
std::size_t HuellaEnAmbito(std::size_t huellaCodigo, const QString& ambito);
// The hash of the code made of two parts, without making it.
std::size_t HuellaCodigo(QStringView cabeza, QStringView cola);

// Compares the final codes of `cuentas` accounts, trimmed and ignoring letter case as SQL
// Server's usual collation does. `anterior(i)` is the code account i has now and `final(i)` the
// code it would have (callers leave out Null codes). Accounts that already shared a code before
// do not collide. The result follows the table order of each collision's first account.
std::vector<Colision> BuscarColisiones(std::size_t cuentas, const std::function<QString(std::size_t)>& anterior,
                                       const std::function<QString(std::size_t)>& final);
// The accounts (their numbers) whose final codes hash alike, the only ones the check below reads
// as texts: empty, there is no collision.
std::vector<std::uint32_t> CuentasConHuellasIguales(const std::vector<std::size_t>& huellasFinales);
// The same when the caller has already hashed every final code (HuellaCodigo), one per account.
// With `ambito`, codes collide only within the same scope (its text, compared trimmed and
// ignoring case), and the hashes are HuellaEnAmbito's.
std::vector<Colision> BuscarColisiones(std::vector<std::size_t> huellasFinales,
                                       const std::function<QString(std::size_t)>& anterior,
                                       const std::function<QString(std::size_t)>& final,
                                       const std::function<QString(std::size_t)>& ambito = {});

// For a message: one line per collision with the codes it comes from; the first `maximo`, then
// "y N más".
QString DescribirColisiones(const std::vector<Colision>& colisiones, int maximo = 20);

// "1 código nuevo quedaría repetido", "N códigos nuevos quedarían repetidos".
QString CuantasRepetidas(std::size_t n);

// Batch mode's line: "REPETIDO<TAB>nuevo<TAB>anterior1,anterior2,...", and a fourth field with
// the scope where the table's unique key has one ("EMPRESA=1").
QString LineaColision(const Colision& colision);
