/*
 * Maps a message box style's button bits to the buttons shown and to the answer of a box closed
 * without a choice; both read only buttonsOf(style), so icon and default-button bits never change
 * the result.
 */
#include "ui/operador.h"

using namespace Qt::StringLiterals;

namespace ui {

std::vector<Button> buttonsFor(int style) {
    const Button ok{vbOK, u"Aceptar"_s}, cancel{vbCancel, u"Cancelar"_s}, yes{vbYes, u"Sí"_s}, no{vbNo, u"No"_s},
        abort{vbAbort, u"Anular"_s}, retry{vbRetry, u"Reintentar"_s}, ignore{vbIgnore, u"Omitir"_s};
    switch (buttonsOf(style)) {
    case vbOKCancel: return {ok, cancel};
    case vbAbortRetryIgnore: return {abort, retry, ignore};
    case vbYesNoCancel: return {yes, no, cancel};
    case vbYesNo: return {yes, no};
    case vbRetryCancel: return {retry, cancel};
    default: return {ok};
    }
}

int dismissAnswer(int style) {
    // A Cancel button wins over any other button, so Yes/No/Cancel gives Cancel rather than No.
    for (const Button& b : buttonsFor(style))
        if (b.answer == vbCancel) return vbCancel;
    switch (buttonsOf(style)) {
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNo: return vbNo;
    default: return vbOK;
    }
}

}  // namespace ui
