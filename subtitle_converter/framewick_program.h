#pragma once

#include "window_program.h"

// Framewick's name, command line and caption (FramewickTitle).
const grave::ui::WindowProgram& framewickProgram();
