#pragma once
#include "ui/operador.h"

// A form for Operador tests; its window (vista) is built only by an Operador that shows it.
class FakeModal : public ui::Modal {
public:
    explicit FakeModal(QString title) : title_(std::move(title)) {}
    QString title() const override { return title_; }
    bool built() const { return vista != nullptr; }

private:
    QString title_;
};
