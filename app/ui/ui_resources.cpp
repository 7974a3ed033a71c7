/*
 * Registers the `ui` resource from global scope, as Q_INIT_RESOURCE requires.
 */
#include "ui_resources.h"

#include <QtGlobal>

static void initUi() {
    Q_INIT_RESOURCE(ui);
}

void tamrik::initUiResources() {
    initUi();
}
