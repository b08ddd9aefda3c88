#pragma once
// What every fuzz target shares: the input as text, a property check that stops the run with
// its reason, and the sample of inputs that is also run at a large size.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <algorithm>

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Invalid UTF-8 becomes U+FFFD, as every reader of outside text does.
inline QString texto(const uint8_t* data, std::size_t size) { return QString::fromUtf8(bytes(data, size)); }

// A property that must hold: the run ends here with the reason, and libFuzzer keeps the input.
inline void exigir(bool cumple, const char* propiedad) {
    if (cumple) return;
    std::fprintf(stderr, "Propiedad incumplida: %s\n", propiedad);
    std::abort();
}

// Whether this input is one of the ~1 in 64 that are also run at a large size.
inline bool ampliar(const uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return false;
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h % 64 == 0;
}

// The text repeated to at least `hasta` characters, an even number of times: an odd quote or
// an open comment then ends closed (or open) alike at every size, and both sizes take one path.
inline QString repetido(const QString& t, qsizetype hasta) {
    QString r;
    if (t.isEmpty()) return r;
    qsizetype veces = (hasta + t.size() - 1) / t.size();
    veces += veces % 2;
    r.reserve(veces * t.size());
    for (qsizetype i = 0; i < veces; ++i) r += t;
    return r;
}

// The thread's own processor time in seconds: other processes on the machine do not count.
inline double segundosDeProceso() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// For the sampled inputs: the text repeated to 16 K and to 128 K characters (8 times more) must
// not take more than 32 times longer (a linear step takes ~8 times, a quadratic one ~64). Each
// size is timed twice and the best kept; too short a time is not judged.
template <class F>
void exigirLineal(const uint8_t* data, std::size_t size, const QString& t, F funcion) {
    if (!ampliar(data, size) || t.isEmpty()) return;
    auto medir = [&](qsizetype n) {
        const QString x = repetido(t, n);
        double mejor = 1e9;
        for (int vez = 0; vez < 2; ++vez) {
            const double t0 = segundosDeProceso();
            funcion(x);
            mejor = std::min(mejor, segundosDeProceso() - t0);
        }
        return mejor;
    };
    const double chico = medir(16 * 1024), grande = medir(128 * 1024);
    if (grande > 0.05) exigir(grande < 32 * std::max(chico, 1e-4), "tiempo lineal en el tamaño de la entrada");
}

}  // namespace fuzz
