// The input a window system reports, in the core's terms.
#pragma once

// The keys the core acts on; every other key is Other.
enum class TKey { Space, Return, Escape, Other };

// The primary pointer button over a control.
enum class TPointerAction {
  Press,    // pressed over the control
  Move,     // moved while held
  Release,  // released, wherever the pointer is
};
