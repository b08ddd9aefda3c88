#pragma once
#include <QPointer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace ventanas {

// A modal progress window for long database work, as a progress callback of the engine. It is
// created at the first report, when the work has really started and every question of the run
// has been answered, and it shows itself after half a second: no question ever sits under it.
class Progreso {
public:
    Progreso(QWidget* ventana, QString que);
    ~Progreso();
    Progreso(const Progreso&) = delete;
    Progreso& operator=(const Progreso&) = delete;

    void operator()(long hechas, long total);
    void cerrar();
    // The window, once the first report created it.
    QProgressDialog* dialogo() const { return dialogo_.get(); }

private:
    QPointer<QWidget> ventana_;
    QString que_;
    std::unique_ptr<QProgressDialog> dialogo_;
};

}  // namespace ventanas
