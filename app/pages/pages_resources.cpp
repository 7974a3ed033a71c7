#include "pages_resources.h"

#include "line_height.h"

#include <QtGlobal>

static void initPages() {
    Q_INIT_RESOURCE(pages);
}

void tamrik::initPagesResources() {
    initPages();
    registerPagesQml();
}

namespace {
// The module takes the library whole, so this runs when it loads, before any QML.
const bool registered = (tamrik::registerPagesQml(), true);
} // namespace
