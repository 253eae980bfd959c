#pragma once
// Everything of the interface kind.
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_system.h"
