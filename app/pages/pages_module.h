#pragma once

namespace tamrik {
// Makes the secondary screens' QML module (Tamrik.Pages: the screens, their controllers'
// types and LineHeight) known in a program that links tamrik_pages as a plain static
// library; the module takes the library whole and needs no call.
void initPagesModule();
} // namespace tamrik
