#pragma once
#include "ui/operador.h"

#include <QDialog>
#include <memory>

// A window for Operador tests that remembers whether its widget was ever built.
class FakeModal : public ui::Modal {
public:
    explicit FakeModal(QString title) : title_(std::move(title)) {}
    QString title() const override { return title_; }
    QDialog& dialog() override {
        if (!dialog_) dialog_ = std::make_unique<QDialog>();
        return *dialog_;
    }
    bool built() const { return dialog_ != nullptr; }

private:
    QString title_;
    std::unique_ptr<QDialog> dialog_;
};
