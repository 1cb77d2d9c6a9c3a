#pragma once

namespace platform::x11 {

class Connection;

// One game per X display: the keys and the figures are the whole display's, and two games
// would both play on the same keys. Claims the display's `_GOROTTA_GAME` selection for
// `x11`, which holds it until the connection closes (the server drops it when the process
// ends, however it ends). False when another game holds it already.
bool ClaimDisplay(Connection& x11);

}  // namespace platform::x11
