#pragma once
#include <functional>

// The one guard around every event handler: an untrapped failure is shown with its number
// and description, and the program ends (FinDelPrograma, code 1). FinDelPrograma passes on.
void ProtegerEvento(const std::function<void()>& manejador);
