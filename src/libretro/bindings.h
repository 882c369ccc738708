// libretro/bindings.h - which RetroPad buttons and keyboard keys work which of the viewer's
// controls in the libretro core.
// Owns: the table, constant. libretro/libretro_api.cpp reads the held buttons and keys through
// it each frame into CoreSession's mask of controls, and tells the front end of the buttons'
// meanings (input descriptors). Its rows follow the window's keys where there is one.
#pragma once

#include "libretro/core_session.h"

#include <libretro.h>

#include <array>

namespace show::libretro {

struct Binding {
    Control control;
    int padButton; // RETRO_DEVICE_ID_JOYPAD_*, or -1
    int key;       // RETROK_*, or -1
    const char* description;
};

constexpr std::array<Binding, 10> kBindings = {{
    {Control::TogglePause, RETRO_DEVICE_ID_JOYPAD_START, RETROK_SPACE, "Pause"},
    {Control::SeekBack, RETRO_DEVICE_ID_JOYPAD_LEFT, RETROK_LEFT, "5 s back"},
    {Control::SeekForward, RETRO_DEVICE_ID_JOYPAD_RIGHT, RETROK_RIGHT, "5 s forward"},
    {Control::SeekBackLong, RETRO_DEVICE_ID_JOYPAD_DOWN, RETROK_DOWN, "30 s back"},
    {Control::SeekForwardLong, RETRO_DEVICE_ID_JOYPAD_UP, RETROK_UP, "30 s forward"},
    {Control::PreviousChapter, RETRO_DEVICE_ID_JOYPAD_L, RETROK_PAGEUP, "Previous chapter"},
    {Control::NextChapter, RETRO_DEVICE_ID_JOYPAD_R, RETROK_PAGEDOWN, "Next chapter"},
    {Control::ToggleCaptions, RETRO_DEVICE_ID_JOYPAD_SELECT, RETROK_c, "Captions"},
    {Control::ToStart, RETRO_DEVICE_ID_JOYPAD_L2, RETROK_HOME, "To the start"},
    {Control::Quit, -1, RETROK_ESCAPE, "End the show"},
}};

} // namespace show::libretro
