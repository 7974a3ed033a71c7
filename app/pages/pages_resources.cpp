#include "pages_resources.h"

#include <QtGlobal>

static void initPages() {
    Q_INIT_RESOURCE(pages);
}

void tamrik::initPagesResources() {
    initPages();
}
