/*
 * Shows a blocking error box with no parent window, turning SDL's zero result into true.
 */
#include "frontends/sdl_message_box.h"

#include <SDL.h>

namespace show::frontends {

bool showErrorBox(const std::string& title, const std::string& text)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) ==
           0;
}

} // namespace show::frontends
