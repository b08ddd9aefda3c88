#pragma once
#include "ui/scripted_operador.h"

// Installs a ScriptedOperador for the scope of a test: every prompt is recorded and gets
// the answer queued for it; an unexpected prompt is a test failure (ADD_FAILURE), and so
// is an answer still queued when the scope ends. The previous Operador is restored.
//
//   ScriptedScope ops;
//   ops.queueAnswer(ui::vbRetry);
//   ... code under test ...
//   EXPECT_EQ(ops.prompts.at(0).title, u"AbrirRecordset"_s);
class ScriptedScope : public ui::ScriptedOperador {
public:
    ScriptedScope();
    ~ScriptedScope() override;
    ScriptedScope(const ScriptedScope&) = delete;
    ScriptedScope& operator=(const ScriptedScope&) = delete;

private:
    ui::Operador* previous_;
};
