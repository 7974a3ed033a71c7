#pragma once

namespace tamrik {
// Makes the screens (qrc:/tamrik/pages) and their own QML types loadable from a program
// that links tamrik_pages as a plain static library; the module takes the library whole
// and needs no call.
void initPagesResources();
} // namespace tamrik
