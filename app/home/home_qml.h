#pragma once

namespace tamrik {

// Makes the home screen's types known to the screens under URI "Tamrik" 1.0: HomeState
// (handed to Home by the root) and Toasts (its bar). Runs by itself when the module
// loads; a program that links the library plainly calls it once.
void registerHomeQml();

} // namespace tamrik
