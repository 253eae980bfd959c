#pragma once
// Everything a component or the app needs from the input kind.
#include "platform/input/device_input_source.h"
#include "platform/input/input_names.h"
#include "platform/input/input_script.h"
#include "platform/input/input_source.h"
#include "platform/input/input_system.h"
#include "platform/input/scripted_input_source.h"
