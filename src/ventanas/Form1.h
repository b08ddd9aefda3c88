#pragma once
#include "app/arranque.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The main window: two labels that explain the migration and the button "Ejecutar".
class Form1 : public QWidget {
    Q_OBJECT
public:
    // The window of a run on what main read from the command line.
    explicit Form1(Arranque arranque = {}, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Command1;

    // Runs the start-up sequence; throws FinDelPrograma when the program must end.
    void Form_Load();
    // Runs the migration; throws FinDelPrograma when an untrapped failure ends the program.
    void Command1_Click();

    // Set when an event handler ended the program (the window closes itself).
    bool terminado() const { return terminado_; }
    int codigoSalida() const { return codigo_; }

private:
    Arranque arranque_;
    bool terminado_ = false;
    int codigo_ = 0;
};
