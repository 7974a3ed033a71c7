#pragma once

namespace tamrik {
// Makes the shared views (qrc:/tamrik/ui) loadable from a program that links tamrik_ui
// as a plain static library; the module takes the library whole and needs no call.
void initUiResources();
} // namespace tamrik
