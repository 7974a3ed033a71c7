#include "ui_module.h"

#include "accessible_state.h"

// Generated with the module's type registrations, which register themselves as the program
// loads once their object file is linked: the reference below links it.
void qml_register_types_Tamrik_Ui();

namespace {
void (*volatile const linked)() = &qml_register_types_Tamrik_Ui;
} // namespace

void tamrik::initUiModule() {
    void (*registration)() = linked; // a volatile read: kept, and with it the link
    (void)registration;
    installAccessibleStates();
}
