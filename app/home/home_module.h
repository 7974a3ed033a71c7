#pragma once

namespace tamrik {
// Makes the home screen's QML module (Tamrik.Home: HomeState and the screens) known in a
// program that links tamrik_home as a plain static library; the module takes the library
// whole and needs no call.
void initHomeModule();
} // namespace tamrik
