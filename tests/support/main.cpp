// Test entry point: one Qt application (offscreen for widget tests) around GoogleTest.
#include "ui/scripted_operador.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A prompt no test asked for fails that test instead of waiting for a click forever.
    ui::ScriptedOperador ninguno;
    ninguno.onFailure = [](const QString& why) { ADD_FAILURE() << "Pregunta inesperada: " << why.toStdString(); };
    ui::setOperador(&ninguno);
    const int result = RUN_ALL_TESTS();
    ui::setOperador(nullptr);
    return result;
}
