#pragma once
// The scene-facing rendering components in one include.
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_system.h"
#include "platform/render/trail_renderer.h"
