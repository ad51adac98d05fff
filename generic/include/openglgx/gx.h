// The whole gx layer: the only code of the viewer that calls OpenGL.
#pragma once
#include "openglgx/colour_table.h"
#include "openglgx/context.h"
#include "openglgx/lights.h"
#include "openglgx/op_stream.h"
#include "openglgx/renderer.h"
#include "openglgx/transforms.h"
