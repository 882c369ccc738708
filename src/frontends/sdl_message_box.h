// frontends/sdl_message_box.h - SDL's message box, for an error that stops a show started where
// no terminal shows its standard error (the desktop menu). The program's entry point calls it;
// it needs no window of the show's and opens SDL's video only for as long as the box is up.
#pragma once

#include <string>

namespace show::frontends {

// Shows `text` under `title` and waits until it is closed; false when no box could be shown
// (no display), the text having gone to standard error only.
bool showErrorBox(const std::string& title, const std::string& text);

} // namespace show::frontends
