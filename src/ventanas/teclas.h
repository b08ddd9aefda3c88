#pragma once
#include <Qt>

class QKeyEvent;

// The lookup windows' logic speaks in the classic key codes and shift states; this is the one
// table that maps the toolkit's keys onto them.
namespace ventanas {

// The classic code of a key press; 0 for a key without one (accented letters and the like).
int codigoTecla(const QKeyEvent& evento);
// The classic shift state: 1 Shift, 2 Ctrl, 4 Alt, added together.
int estadoShift(Qt::KeyboardModifiers modificadores);

}  // namespace ventanas
