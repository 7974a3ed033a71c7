#pragma once

namespace tamrik {

// Whether Qt's network information may watch this system's network list. Its Windows
// backend walks the connected networks at start, on the UI thread, until a step hands back
// no network; a list that ends without clearing the step's network (Wine 8's does) keeps
// it on the last one for ever, and the window never draws. The walk is tried here first,
// bounded. Elsewhere, and where no list can be had, true.
bool networkListWalkEnds();

} // namespace tamrik
