#pragma once

#include "window_program.h"

// Glyphane's name, command line and caption (GlyphaneTitle).
const grave::ui::WindowProgram& glyphaneProgram();
