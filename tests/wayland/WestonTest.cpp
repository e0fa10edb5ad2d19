// Under weston, which draws no frame for its clients: the program's own frame, a press, closing.
#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

TEST(OnWeston, Placeholder) {}

}  // namespace
}  // namespace wltest
