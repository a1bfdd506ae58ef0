/*
 * Binds control objects to dialog items by id, and moves window text between string members and
 * controls in the exchange's direction.
 */
#include "ui/framework/data_exchange.h"

void DDX_Control(CDataExchange& exchange, int id, CWindow& control) {
    control.Attach(GetDlgItem(exchange.dialog, id));
}

void DDX_Control(CDataExchange& exchange, int id, CSubclassedWindow& control) {
    control.Subclass(GetDlgItem(exchange.dialog, id));
}

void DDX_Text(CDataExchange& exchange, int id, std::string& value) {
    CWindow control = exchange.dialog.Item(id);
    // An absent id leaves both sides untouched.
    if (control.Handle() == nullptr)
        return;
    if (exchange.saving)
        value = control.GetText();
    else
        control.SetText(value);
}
