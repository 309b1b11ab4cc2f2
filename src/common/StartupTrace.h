#pragma once

namespace usws {

// With USWS_STARTUP_TRACE set in the environment, prints to stderr the wall and CPU milliseconds
// spent since the previous mark (and since the first), to see where a start spends its time.
// Without it a mark costs one flag test.
void startupMark(const char* step);

}  // namespace usws
