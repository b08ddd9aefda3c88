#include "support/scripted.h"

#include <gtest/gtest.h>

// Installs itself as the operador and, when destroyed, restores the previous one before reporting
// unused answers.
ScriptedScope::ScriptedScope() : previous_(ui::setOperador(this)) {
    onFailure = [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
}

ScriptedScope::~ScriptedScope() {
    ui::setOperador(previous_);
    if (pending() > 0) ADD_FAILURE() << "Respuestas sin usar: " << describePending().toStdString();
}
