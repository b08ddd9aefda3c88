// Every widget test sees the program's windows registered and Qt's own texts in Spanish, as the
// program has them, with the scripted Operador of the test entry point still in use.
#include "ventanas/vistas.h"

#include <gtest/gtest.h>

namespace {

class Ventanas : public ::testing::Environment {
public:
    void SetUp() override {
        ventanas::traducirQt();
        ventanas::registrarVistas();
    }
};

[[maybe_unused]] const auto* const entorno = ::testing::AddGlobalTestEnvironment(new Ventanas);

}  // namespace
