#pragma once
#include <QString>
#include <cstdint>

// Position and size of a control in twips, as the lookup windows lay themselves out. The
// widget layer turns them into pixels; the logic never sees a pixel.
struct Control {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// One search box of a lookup window: its text, its tag (the field name of its column) and
// where it stands inside picFields.
struct CajaBusqueda : Control {
    QString Text;
    QString Tag;
    int TabIndex = 0;
    bool Visible = true;
    int32_t BackColor = 0xFFFFFF;  // RGB, red in the low byte
};

// The horizontal scroll bar: its range and position.
struct BarraDesplazamiento : Control {
    int Max = 32767;
    int Value = 0;
};
