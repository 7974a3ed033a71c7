#pragma once

namespace tamrik {
// Makes the companion's QML module (Tamrik.Companion: Companion and the tray) known in a
// program that links tamrik_companion as a plain static library.
void initCompanionModule();
} // namespace tamrik
